// The shell's game: finding and checking the game folder, loading it, starting sessions, the one-time notice
// about unknown data files and the saved game named at start.
#include <SDL.h>
#include <stdlib.h>

#include <system_error>

#include "core/data/FormatError.hpp"
#include "core/data/GameText.hpp"
#include "core/world/GameResources.hpp"
#include "core/world/GameSession.hpp"
#include "core/world/PlayLog.hpp"
#include "core/world/SessionRecorder.hpp"
#include "core/world/SettingsStore.hpp"
#include "core/world/Settings.hpp"
#include "core/world/World.hpp"
#include "host/GameHost.hpp"
#include "host/HostLog.hpp"
#include "host/HostText.hpp"
#include "sdl/SDLAudio.hpp"
#include "sdl/SDLShell.hpp"

#include "host/SettingsScreen.hpp"

namespace fs = std::filesystem;

namespace tarnveil {

namespace {

// Gives the folder name shown in alerts. A path with a trailing slash has no filename part, so
// "/games/TARNVEIL/" first becomes "/games/TARNVEIL" and then yields "TARNVEIL"; without that step
// the name would be empty.
std::string lastComponent(const fs::path& path) {
    fs::path p = path;
    if (!p.has_filename() && p.has_parent_path()) p = p.parent_path();
    return p.filename().string();
}

} // namespace

// Asks for the folder, with message replacing the standard question when given. An opened dialog
// does not answer here: its result comes later as the folderEvent user event, which handle()
// passes to folderChosen(). A smoke run returns at once, since nobody is there to choose.
void SDLShell::chooseGameFolder(const std::optional<std::string>& message, const std::string& detail) {
    if (smokeFrames()) return;
    const auto answer = askMessageBox(message.value_or(question), detail, {chooseFolderButton, quitButton}, false);
    // Zero is the index of the Choose Folder button. Quit (1), a closed box (-1) and a box that
    // could not be shown (none) all differ from 0 and end the program.
    if (answer != 0) {
        quitAfterQuestion(answer);
        return;
    }
    if (!dialog_->open()) {
        // Without a dialog the player can only name the folder by hand; the question comes back with Quit.
        showMessageBox("No folder dialog is available.",
                       "Set TARNVEIL_DATA to the game folder, or \u201CGameFolderPath\u201D in " +
                           paths.settingsFile().string() + ".",
                       {okButton}, true);
        folderChosen(std::nullopt);
    }
}

// Takes the dialog's answer, none meaning that no folder was picked. Then the question returns, so
// the player can try again or quit; a folder that cannot be used leads back to chooseGameFolder().
void SDLShell::folderChosen(const std::optional<std::string>& path) {
    if (!path) {
        if (smokeFrames()) return;
        const auto answer = askMessageBox(question, "", {chooseFolderButton, quitButton}, false);
        if (answer == 0) {
            // A dialog that fails to open here ends the program instead of calling
            // chooseGameFolder(), which would come straight back with no path.
            if (!dialog_->open()) quit = true;
        } else {
            quitAfterQuestion(answer);
        }
        return;
    }
    if (const auto found = GameFolder::find(*path)) {
        // The path is stored only after the folder has loaded, so one with missing or unreadable
        // data is not remembered.
        if (loadGame(*found))
            store->set(found->url().string(), "GameFolderPath");
        else
            chooseGameFolder(std::nullopt);
        return;
    }
    const HostText::Alert alert = HostText::notAGameFolder(lastComponent(*path));
    showMessageBox(alert.message, alert.info, {okButton}, true);
    chooseGameFolder(std::nullopt);
}

// Checks the folder, loads its resources and starts a session. Missing files or an exception while
// loading return false before any member changes, so a game already loaded stays in place. True
// means that the data was loaded; a new game that fails to start has shown its own message and
// does not change the result.
bool SDLShell::loadGame(const GameFolder& folder) {
    const GameDataReport report = GameData::check(folder, releaseTable);
    playLog->note(report.summary());
    // Only missing files stop the load. Unknown ones are merely reported at the end, by
    // showUnknownDataNotice().
    if (!report.missing.empty()) {
        const HostText::Alert alert = HostText::incompleteAlert(lastComponent(folder.url()), report.missing);
        showMessageBox(alert.message, alert.info, {okButton}, true);
        return false;
    }
    std::shared_ptr<GameResources> loaded;
    try {
        loaded = std::make_shared<GameResources>(folder);
    } catch (const std::exception& e) {
        const std::string error = GameText::latin1ToUtf8(e.what());
        log->error("game", "game data: " + error);
        const HostText::Alert alert = HostText::unreadableAlert(error, folder.url().string());
        showMessageBox(alert.message, alert.info, {okButton}, true);
        return false;
    }
    dataReport = report;
    game = folder;

    auto chosen = std::make_shared<Settings>(Settings::load(folder));
    // The folder's own settings come first and the store is applied to them. The change handler is
    // attached afterwards, so it does not run for this step.
    chosen->apply(*store);
    // The handler belongs to the settings object, which the shell holds. Capturing either one
    // strongly would form a cycle that keeps them alive, so both are weak and a change after
    // either is gone does nothing.
    std::weak_ptr<SDLShell> weak = weak_from_this();
    std::weak_ptr<Settings> weakSettings = chosen;
    chosen->onChange = [weak, weakSettings] {
        const auto shell = weak.lock();
        const auto current = weakSettings.lock();
        if (shell && current) current->save(*shell->store);
    };
    settings = chosen;
    resources = loaded;
    try {
        // The font serves the settings overlay alone, so failing to read it leaves font empty and
        // the game still starts.
        font = CaptionFont(folder.read(SettingsScreen::fontFile));
    } catch (const std::exception&) {
        font.reset();
    }

    // An unset or empty variable starts a new game. startSession() needs resources and settings,
    // which is why this comes after both are assigned.
    const auto load = environmentValue("TARNVEIL_LOAD");
    if (load && !load->empty())
        restore(*load);
    else
        startNewGame();
    showUnknownDataNotice(report.unknown, folder);
    return true;
}

void SDLShell::quitAfterQuestion(const std::optional<int>& answer) {
    quit = true;
    // Nobody could choose: the game did not run, and whoever started it must hear so.
    if (!answer) exitStatus = 1;
}

// Creates the folder on demand. The error_code overload keeps a failed creation from throwing; the
// caller gets none and must do without a saves folder.
std::optional<fs::path> SDLShell::savesFolder() {
    const fs::path folder = paths.saves();
    std::error_code error;
    fs::create_directories(folder, error);
    if (error || !fs::is_directory(folder)) return std::nullopt;
    return folder;
}

// Makes the given session the running one. Without resources or a session it returns early and the
// current game goes on. The world is configured before the host receives it, and the first picture
// is drawn last, once audio and host know the new game.
void SDLShell::startSession(const std::shared_ptr<GameSession>& started) {
    if (!resources || !started) return;
    World& world = *started->world;
    world.recordLog = false;
    world.configureSettings(settings);
    world.savesDir = savesFolder();
    world.setReadableText(store->boolean("ReadableText"));
    started->autoDifficulty = false;
    // endRecording() works on the current world, so it must run before host->session is replaced;
    // otherwise the old recording would get no final checkpoint.
    endRecording();
    try {
        world.recorder = SessionRecorder::start(paths.sessions(), *started);
        // The state the session starts from: a replay tells at once whether it began where the game did.
        world.recorder->checkpoint(world);
    } catch (const std::exception& e) {
        // The checkpoint can throw after the recorder was assigned, so the pointer is cleared here
        // as well. The game then runs without a recording.
        world.recorder = nullptr;
        log->error("game", std::string("no session recording: ") + e.what());
    }
    host->session = started;
    world.autosavedLevel = world.level;
    playLog->restart();
    playLog->note("game started: level " + world.level);
    audio->newGame(resources->game(), world.musicInitial, settings->musicDevice);
    host->gameStarted();
    // An empty titleShown matches no title, so the redraw that follows sets the window title
    // again.
    titleShown.clear();
    redrawGame();
}

void SDLShell::endRecording() {
    World* world = currentWorld();
    if (!world || !world->recorder) return;
    world->recorder->checkpoint(*world);
    world->recorder->close();
}

void SDLShell::startNewGame() {
    if (!resources) return;
    std::shared_ptr<GameSession> fresh;
    try {
        fresh = GameSession::newGame(resources);
    } catch (const std::exception& e) {
        const std::string error = GameText::latin1ToUtf8(e.what());
        log->error("game", "new game: " + error);
        showMessageBox(newGameFailed, error, {okButton}, true);
        return;
    }
    startSession(fresh);
}

void SDLShell::startPendingLoad() {
    const auto current = session();
    if (!current || !current->world->pendingLoad) return;
    // This copy owns the loaded session while startSession(), which takes a reference, replaces
    // the session whose world held it.
    const auto pending = current->world->pendingLoad;
    startSession(pending);
}

// Shows the notice once for a folder and its list of unknown files. Only the latest fingerprint is
// kept, so going from one such folder to another and back shows it again.
void SDLShell::showUnknownDataNotice(const std::vector<std::string>& unknown, const GameFolder& folder) {
    if (unknown.empty() || smokeFrames()) return;
    const std::string fingerprint = HostText::unknownDataFingerprint(folder.url().string(), unknown);
    if (store->string("DataNoticeShown") == fingerprint) return;
    store->set(fingerprint, "DataNoticeShown");
    const HostText::Alert alert = HostText::unknownDataNotice(unknown);
    showMessageBox(alert.message, alert.info, {okButton}, false);
}

namespace {

// "Debug" in the data folder; when that cannot be made, a private folder of this user's own in the system's
// temporary folder (the folder beside it is shared by every user).
std::optional<fs::path> debugFolder(const std::optional<fs::path>& saves, std::string& error) {
    if (saves) {
        // The folder sits beside the saves folder: saves in "data/Saves" give "data/Debug".
        const fs::path folder = saves->parent_path() / "Debug";
        std::error_code failed;
        fs::create_directories(folder, failed);
        if (!failed) return folder;
    }
    std::error_code failed;
    std::string pattern = (fs::temp_directory_path(failed) / "Tarnveil-Debug-XXXXXX").string();
    if (failed) {
        error = failed.message();
        return std::nullopt;
    }
    // mkdtemp replaces the six X characters in place, so pattern holds the real folder name
    // afterwards. It creates the folder with access for its owner only.
    if (!::mkdtemp(pattern.data())) {
        error = std::generic_category().message(errno);
        return std::nullopt;
    }
    return fs::path(pattern);
}

} // namespace

// Starts from a saved state: a directory is read directly, while a file is unpacked into a debug
// folder first. Any standard exception on the way is logged and a new game starts instead, so a
// bad path still leaves something to play.
void SDLShell::restore(const std::string& path) {
    if (!resources) return;
    std::shared_ptr<GameSession> restored;
    try {
        const fs::path folder = path;
        // A trailing slash marks a folder even if none exists there, so the failure is then
        // reported for a folder and not for an unreadable file.
        const bool isFolder = (!path.empty() && path.back() == '/') || fs::is_directory(folder);
        if (isFolder) {
            restored = GameSession::fromNativeState(resources, folder);
        } else {
            std::string error;
            const auto debug = debugFolder(savesFolder(), error);
            if (!debug) throw std::runtime_error("no folder to unpack into: " + error);
            // The unpacking folder is named after the file: "game1.sav" goes to "game1.d" inside
            // the debug folder.
            restored = GameSession::restoreSaved(resources, readWholeFile(path),
                                                 *debug / (fs::path(path).stem().string() + ".d"), folder);
        }
    } catch (const std::exception& e) {
        log->error("game", "TARNVEIL_LOAD " + path + ": " + GameText::latin1ToUtf8(e.what()));
        startNewGame();
        return;
    }
    startSession(restored);
    log->info("game", "loaded " + path);
}

} // namespace tarnveil
