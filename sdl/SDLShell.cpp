/*
 * Runs the SDL front end from assembly to shutdown. create() builds the router, settings, play
 * log, audio and host and connects them; start() then makes the window, renderer and texture and
 * finds the game folder. run() repeats one cycle until `quit` is set: drain SDL's events, measure
 * the elapsed time, and let frame() sample the gamepad, advance the host and redraw. Gamepad
 * samples go to the settings overlay while it is open, otherwise to the input router and the
 * world. shutdown() ends recording, logs and audio before it destroys the SDL objects.
 */
#include "sdl/SDLShell.hpp"

#include <SDL.h>

#include <algorithm>
#include <ctime>

#include "core/world/GameSession.hpp"
#include "core/world/PlayLog.hpp"
#include "core/world/Settings.hpp"
#include "core/world/SettingsStore.hpp"
#include "core/world/World.hpp"
#include "host/AudioScheduler.hpp"
#include "host/BindingsMigration.hpp"
#include "host/GameHost.hpp"
#include "host/HostLog.hpp"
#include "host/InputRouter.hpp"
#include "host/BugReport.hpp"
#include "host/HostText.hpp"
#include "host/PadBindings.hpp"
#include "sdl/GMStream.hpp"
#include "sdl/SDLAudio.hpp"
#include "sdl/SDLLog.hpp"

namespace tarnveil {

namespace {

// Seconds since 1970 for the play log's stamps.
std::int64_t wallClock() { return static_cast<std::int64_t>(std::time(nullptr)); }

} // namespace

SDLShell::SDLShell(HostPaths paths_, std::shared_ptr<SettingsStore> store_, Environment environment_,
                   std::string buildStamp_)
    : paths(std::move(paths_)), store(std::move(store_)), environment(std::move(environment_)),
      log(std::make_shared<SDLLog>()), buildStamp(std::move(buildStamp_)), releaseTable(GameData::releaseTable()) {}

// The shell is built in two steps because the host's platform is set to the shell itself, which
// needs a finished shared pointer.
std::shared_ptr<SDLShell> SDLShell::create(HostPaths paths, std::shared_ptr<SettingsStore> store,
                                           Environment environment, std::string buildStamp,
                                           std::vector<std::filesystem::path> soundFontFolders,
                                           std::vector<std::filesystem::path> soundFontFiles) {
    std::shared_ptr<SDLShell> shell(
        new SDLShell(std::move(paths), std::move(store), std::move(environment), std::move(buildStamp)));
    SDLShell& s = *shell;
    s.input = std::make_shared<InputRouter>();
    s.settings = std::make_shared<Settings>(100, 100, 30, true, MusicArrangement::generalMIDI, "E");
    s.playLog = std::make_shared<PlayLog>(s.paths.logFile(), 2000, wallClock);

    // The audio note holds the play log weakly: it does not keep the log alive, and a note
    // arriving after the log has gone is dropped.
    std::weak_ptr<PlayLog> playLog = s.playLog;
    // The support folder comes first, so a SoundFont put where soundFontHelp() tells the player to
    // put it wins over those in the other folders.
    std::vector<std::filesystem::path> folders = {s.paths.support};
    folders.insert(folders.end(), soundFontFolders.begin(), soundFontFolders.end());
    SDLAudio::Setup audio;
    audio.log = s.log;
    audio.gm = std::make_shared<GMStream>();
    audio.scheduler = std::make_shared<AudioScheduler>(audio.gm, std::make_shared<ErrorsOnly>(s.log));
    audio.soundFont = SDLAudio::chooseSoundFont(s.store->string("SoundFont"), folders, soundFontFiles);
    audio.soundFontHelp = SDLAudio::soundFontHelp(s.paths);
    audio.note = [playLog](const std::string& text) {
        if (auto log = playLog.lock()) log->note(text);
    };
    s.audio = std::make_shared<SDLAudio>(std::move(audio));

    s.host = std::make_shared<GameHost>(s.input, s.audio, s.playLog, s.paths.autosaves(), s.log);
    s.host->platform = shell;
    return shell;
}

SDLShell::~SDLShell() {
    if (dialog_) dialog_->close();
}

// None means the variable is not set; one set to nothing comes back as an empty string, which
// callers test for themselves.
std::optional<std::string> SDLShell::environmentValue(const std::string& name) const {
    const auto it = environment.find(name);
    if (it == environment.end()) return std::nullopt;
    return it->second;
}

std::shared_ptr<GameSession> SDLShell::session() const { return host ? host->session : nullptr; }

World* SDLShell::currentWorld() const {
    const auto s = session();
    return s ? s->world.get() : nullptr;
}

void SDLShell::start() {
    playLog->note("Tarnveil SDL " + buildStamp);
    if (playLog->previousEndedUnexpectedly()) BugReport::keepCrashedRecording(paths.logs);
    input->setBindings(BindingsMigration::load(*store), nullptr);
    // Without stored pad bindings the router keeps the ones it already has.
    if (const auto bindings = PadBindings::stored(*store)) {
        input->setPadBindings(*bindings, nullptr);
    }

    // The event type is reserved first because the dialog is constructed with its number.
    folderEvent = SDL_RegisterEvents(1);
    dialog_ = std::make_unique<FolderDialog>(folderEvent);
    window = SDL_CreateWindow("Tarnveil", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 960, 720,
                              SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window) {
        // Index -1 lets SDL choose a driver. If that fails, the drivers are searched by name for
        // the software renderer.
        renderer = SDL_CreateRenderer(window, -1, 0);
        if (!renderer) {
            const int count = SDL_GetNumRenderDrivers();
            for (int i = 0; i < count && !renderer; ++i) {
                SDL_RendererInfo info;
                if (SDL_GetRenderDriverInfo(i, &info) == 0 && std::string(info.name) == "software")
                    renderer = SDL_CreateRenderer(window, i, 0);
            }
        }
    }
    if (!window || !renderer) {
        // The error is logged before shutdown(), whose own SDL calls could replace the text
        // SDL_GetError() returns.
        log->error("sdl", std::string("no window: ") + SDL_GetError());
        shutdown();
        quit = true;
        exitStatus = 1;
        return;
    }
    applyWindowLimits();
    // Remembered because run() chooses its delay by it.
    vsync = SDL_RenderSetVSync(renderer, 1) == 0;
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING, 320, 200);
    if (texture) SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
    // Puts black on the window right away, before a game is loaded or a folder chosen.
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
    SDL_StopTextInput();
    pad.openFirstGamepad();

    audio->setMuted(store->boolean("Muted"));
    // object() tells whether a choice was stored at all, so a stored "off" still wins on a Steam
    // Deck; the environment decides when there is none.
    const bool wantFullScreen =
        store->object("FullScreen") ? store->boolean("FullScreen") : environmentValue("SteamDeck") == "1";
    if (wantFullScreen) fullScreen = SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0;

    // The game folder: the environment, else the stored path, else the player's choice.
    const auto stored = store->string("GameFolderPath");
    const auto named = environmentValue("TARNVEIL_DATA");
    // An empty TARNVEIL_DATA counts as not set. A filled one shuts out the stored path even when
    // its folder turns out to be invalid.
    const bool fromEnvironment = named && !named->empty();
    const std::optional<std::string> candidate = fromEnvironment ? named : stored;
    if (candidate && !candidate->empty() && GameFolder(*candidate).isValid()) {
        // The folder passed the validity check but the game did not load, so the player is asked
        // to choose.
        if (!loadGame(GameFolder(*candidate))) chooseGameFolder(std::nullopt);
    } else if (fromEnvironment) {
        // The stored folder was not even tried: the player learns which folder was refused.
        chooseGameFolder(std::nullopt, rejectedDataFolder(*named));
    } else if (stored) {
        chooseGameFolder(HostText::folderGone(*stored));
    } else {
        chooseGameFolder(std::nullopt);
    }
}

int SDLShell::run() {
    // A smoke run takes the place of the interactive loop and supplies its own exit status.
    if (const auto frames = smokeFrames()) {
        const int status = runSmoke(*frames);
        shutdown();
        return status;
    }
    const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
    std::uint64_t last = SDL_GetPerformanceCounter();
    while (!quit) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) handle(event);
        const std::uint64_t reading = SDL_GetPerformanceCounter();
        const double dt = static_cast<double>(reading - last) / frequency;
        last = reading;
        frame(dt);
        // A frame without a redraw presents nothing and so does not wait for the display; this
        // delay keeps such iterations from spinning. Without vsync, or while suspended, it is 8 ms
        // instead of 1.
        SDL_Delay(vsync && !suspended ? 1 : 8);
    }
    shutdown();
    return exitStatus;
}

// The pad is sampled even while suspended or under the overlay, so the tracker stays in step with
// the buttons. Capping dt at longestStep means a long stall moves the game on by one limited step
// instead of the whole gap.
void SDLShell::frame(double dt) {
    pollGamepad(dt);
    if (!suspended && !overlayOpen()) host->advance(std::min(dt, longestStep));
    if (needsRedraw) redrawGame();
}

// Turns elapsed time into evenly spaced samples and returns how many were taken. Periods beyond
// the limit are paid off without a poll: were the limit 2 with five periods owed, two samples
// would be taken and all five subtracted, so no backlog follows a stall.
int SDLShell::pollGamepad(double dt) {
    pad.owed += dt;
    int taken = 0;
    while (pad.owed >= padPeriodDue) {
        pad.owed -= padPeriod;
        if (taken < padSamplesPerIteration) {
            ++taken;
            applyPadSample(pad.poll());
        }
    }
    return taken;
}

void SDLShell::applyPadSample(const SDLGamepad::Sample& sample) {
    const auto s = session();
    // The tracker has taken the state already: presses made meanwhile only ever show as their releases.
    if (suspended || !focused || !s) return;
    if (overlayOpen()) {
        // The overlay takes the sample's events until it closes; the stick moves no pointer meanwhile.
        for (const PadTracker::Event& padEvent : sample.events) {
            // An event may close the overlay; the rest of the sample is then dropped, not passed
            // to the game.
            if (!overlayOpen()) break;
            settingsPad(padEvent);
        }
        return;
    }
    World& world = *s->world;
    for (const PadTracker::Event& padEvent : sample.events) {
        const auto* change = std::get_if<PadTracker::ButtonChange>(&padEvent);
        // Pressing the options button while the game's own options are open brings up the
        // settings. The remaining events and the pointer movement of this sample are skipped.
        if (change && change->down && change->button == PadButton::options && world.isOptionsOpen()) {
            openSettings();
            return;
        }
        input->handlePad(padEvent, world);
    }
    input->movePointerWithPad(sample.x, sample.y, world);
}

void SDLShell::gamepadRemoved(std::int32_t instanceId) {
    if (!pad.gamepadRemoved(instanceId)) return;
    // A neutral sample releases whatever the game still holds.
    applyPadSample(pad.poll());
    // Comes after the neutral sample: with the next pad already open, poll() would read that pad's
    // buttons instead of a state at rest.
    pad.openFirstGamepad();
}

// Seconds from an arbitrary start, so just differences between two readings mean anything. A set
// virtualNow replaces the clock.
double SDLShell::now() {
    if (virtualNow) return *virtualNow;
    return static_cast<double>(SDL_GetPerformanceCounter()) / static_cast<double>(SDL_GetPerformanceFrequency());
}

void SDLShell::shutdown() {
    // Makes a repeated call do nothing, as when start() has already shut down after a failure and
    // run() does so again.
    if (!window && !renderer) return;
    endRecording();
    // An autosave still being written gets its play-log line before the log ends.
    host->autosaveWriter().wait();
    // The lines are taken after the wait, when the writer has finished, and before quit() ends the
    // log.
    for (const auto& line : host->autosaveWriter().takeLines()) playLog->note(line);
    playLog->quit();
    // stop() acts on an open device, so it has to come before close().
    if (audio->isOpen()) audio->stop();
    audio->close();
    pad.close();
    if (dialog_) dialog_->close();
    // Destroyed in reverse order of creation, since the texture belongs to the renderer and the
    // renderer to the window.
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    texture = nullptr;
    renderer = nullptr;
    window = nullptr;
}

} // namespace tarnveil
