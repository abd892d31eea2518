/*
 * Follows a settings change along its whole path: a key or pad event enters the shell, moves the
 * settings screen, passes through the adapter to the game, window or audio, and ends in a settings
 * file that is read back from disk. `launch` must come first, because it creates the shell that
 * the other helpers use, and the screen takes input after `openSettings`. Keys are given as USB
 * HID usage numbers, which SDL scancodes share: 79 to 82 are Right, Left, Down and Up, 40 is
 * Return and 41 Escape. `settingsKey` and `settingsPad` address the overlay directly, while `key`
 * goes through the shell's own routing between overlay and game.
 */
#include "sdl/SettingsAdapter.hpp"

#include <SDL.h>

#include <gtest/gtest.h>

#include "core/data/Framebuffer.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/GameSession.hpp"
#include "core/world/PlayLog.hpp"
#include "core/world/Settings.hpp"
#include "core/world/World.hpp"
#include "host/AudioScheduler.hpp"
#include "host/FileSettingsStore.hpp"
#include "host/FrameRGBA.hpp"
#include "host/InputRouter.hpp"
#include "host/SettingsScreen.hpp"
#include "sdl/SDLAudio.hpp"
#include "tests/sdl/ShellFixture.hpp"

namespace tarnveil {
namespace {

using shelltest::ShellTest;
using Action = SettingsScreen::Action;
using Page = SettingsScreen::Page;
using nlohmann::json;

// A shell on the small game whose settings live in a real settings file.
class SettingsAdapterTest : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The file lies in the same config folder that `launch` passes to the shell, under the
        // fixture's temporary home.
        fileStore = std::make_shared<FileSettingsStore>(settingsFile(), log);
    }

    std::filesystem::path settingsFile() const { return home.path() / "config" / "settings.json"; }

    // The shell without a game when `withGame` is false.
    void launch(bool withGame = true) {
        if (withGame) gameFolder = fixtures::GameBuilder::smallGame().build();
        const HostPaths paths(home.path() / "data", home.path() / "logs", home.path() / "config");
        SDLShell::Environment env;
        // Without this variable the shell starts with no session, which the tests without a game
        // rely on.
        if (withGame) env["TARNVEIL_DATA"] = gameFolder->path().string();
        shell = SDLShell::create(paths, fileStore, env, "dev", {}, {});
        shell->log = log;
        // Set before `start`, so a message box raised while starting is answered at once.
        shell->messageBoxes = [](const SDLShell::MessageBox&) { return -1; };
        shell->start();
        // A failed ASSERT leaves only this function, not the test that called it.
        ASSERT_EQ(shell->session() != nullptr, withGame);
    }

    // What the file holds under `key`, read afresh.
    std::optional<json> written(const std::string& key) const {
        // A new store object reads the file itself, so a value that reached only the memory of
        // `fileStore` would not be found. A key that was never written gives `nullopt`.
        return FileSettingsStore(settingsFile(), log).object(key);
    }

    SettingsScreenHost& adapter() { return *shell->settingsScreen().host(); }
    SettingsScreen& screen() { return shell->settingsScreen(); }
    // Needs a session, so it must not be used after `launch(false)`.
    World& world() { return *shell->session()->world; }

    // The usage is cast straight to a scancode, since both use the same numbers for keys.
    void key(std::uint16_t usage, bool down = true, bool repeat = false) {
        SDL_KeyboardEvent event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.keysym.scancode = static_cast<SDL_Scancode>(usage);
        event.repeat = repeat ? 1 : 0;
        shell->handleKey(event, down);
    }
    // Whether `step` redrew the picture.
    template <typename Step> bool redraws(Step&& step) {
        // The flag is raised first and drawing clears it, so a flag still raised afterwards means
        // that the step drew nothing.
        shell->needsRedraw = true;
        step();
        return !shell->needsRedraw;
    }
    // Presses Down only and relies on the cursor wrapping round. On the main page, with rows 0 to
    // 8, going from 5 to 4 takes eight presses. A row that the page does not have would never end
    // the loop.
    void moveTo(std::int64_t row) {
        while (screen().cursor() != row) shell->settingsKey(KeyEvent(81));
    }

    std::shared_ptr<FileSettingsStore> fileStore;
};

TEST_F(SettingsAdapterTest, FullScreenAndAspectAreAppliedAndWritten) {
    launch();
    shell->openSettings();
    ASSERT_TRUE(shell->overlayOpen());
    EXPECT_EQ(screen().mainValue(0), "Off");
    shell->settingsKey(KeyEvent(40)); // Return on "Full Screen"
    EXPECT_TRUE(shell->fullScreen);
    // The desktop flag includes the plain full-screen bit, so the later comparison with 0 rules
    // out both modes.
    EXPECT_NE(SDL_GetWindowFlags(shell->window) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
    EXPECT_EQ(written("FullScreen"), json(true));
    // Right changes the value just as Return did.
    shell->settingsKey(KeyEvent(79));
    EXPECT_FALSE(shell->fullScreen);
    EXPECT_EQ(SDL_GetWindowFlags(shell->window) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
    EXPECT_EQ(written("FullScreen"), json(false));

    // The screen shows the default although nothing is stored: a default is not written until the
    // player changes it.
    ASSERT_FALSE(written("CorrectAspect"));
    EXPECT_EQ(screen().mainValue(1), "4:3");
    moveTo(1);
    EXPECT_TRUE(redraws([&] { shell->settingsKey(KeyEvent(80)); }));
    EXPECT_EQ(written("CorrectAspect"), json(false));
    EXPECT_EQ(screen().mainValue(1), "Square Pixels");
    int w = 0, h = 0;
    SDL_GetWindowMinimumSize(shell->window, &w, &h);
    // Twice the game's 320 by 200 with square pixels; with 4:3 the same width needs 640 * 3 / 4 =
    // 480 lines.
    EXPECT_EQ(std::pair(w, h), std::pair(640, 400));
    // The setter is called without the screen here, so the redraw has to come from the adapter's
    // side.
    EXPECT_TRUE(redraws([&] { adapter().setCorrectAspect(true); }));
    SDL_GetWindowMinimumSize(shell->window, &w, &h);
    EXPECT_EQ(std::pair(w, h), std::pair(640, 480));
}

TEST_F(SettingsAdapterTest, MusicKeepsThePlayersChoiceAndTellsWhenAdLibPlays) {
    launch();
    shell->openSettings();
    moveTo(2);
    ASSERT_EQ(shell->settings->musicDevice, MusicArrangement::generalMIDI);
    // No SoundFont was found: the choice stands, with the notice while the cursor is on "Music".
    EXPECT_EQ(adapter().soundFontNotice(), SettingsAdapter::noSoundFontNotice);
    EXPECT_EQ(screen().mainValue(2), "General MIDI");
    // The steps run in order from General MIDI. Right goes to AdLib, off and round to General MIDI
    // again, and Left then goes back to off. Off is `nullopt` in memory but the word "off" in the
    // file, so it differs from a setting that was never stored. The notice shows only for General
    // MIDI.
    const struct {
        std::uint16_t usage;
        std::optional<MusicArrangement> device;
        const char* stored;
        bool notice;
    } steps[] = {{79, MusicArrangement::adlib, "adlib", false},
                 {79, std::nullopt, "off", false},
                 {79, MusicArrangement::generalMIDI, "generalMIDI", true},
                 {80, std::nullopt, "off", false}};
    for (const auto& s : steps) {
        shell->settingsKey(KeyEvent(s.usage));
        EXPECT_EQ(shell->settings->musicDevice, s.device);
        EXPECT_EQ(adapter().musicDevice(), s.device);
        EXPECT_EQ(written("MusicDevice"), json(s.stored));
        EXPECT_EQ(adapter().soundFontNotice().has_value(), s.notice) << s.stored;
    }
    // The modify access writes through the same path.
    adapter().modifyMusicDevice([](auto& device) { device = MusicArrangement::adlib; });
    EXPECT_EQ(written("MusicDevice"), json("adlib"));
}

TEST_F(SettingsAdapterTest, WithAnOpenDeviceAdLibPlaysForGeneralMIDIAndTheOverlayPausesIt) {
    // The fixture starts only video and events, so audio is started here before the shell is
    // launched.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    launch();
    ASSERT_TRUE(shell->audio->isOpen());
    // Asks SDL for the state of the device itself, not for what the shell believes.
    const auto status = [&] { return SDL_GetAudioDeviceStatus(shell->audio->device()); };
    EXPECT_EQ(status(), SDL_AUDIO_PLAYING);
    shell->openSettings();
    EXPECT_EQ(status(), SDL_AUDIO_PAUSED);
    adapter().setMusicDevice(std::nullopt);
    EXPECT_EQ(shell->audio->scheduler()->device(), std::nullopt);
    adapter().setMusicDevice(MusicArrangement::generalMIDI);
    // The player's choice and the device that plays part ways here: the settings keep General MIDI
    // while the scheduler uses AdLib, because no SoundFont was found.
    EXPECT_EQ(shell->settings->musicDevice, MusicArrangement::generalMIDI);
    EXPECT_EQ(shell->audio->scheduler()->device(), MusicArrangement::adlib);
    EXPECT_EQ(adapter().soundFontNotice(), SettingsAdapter::noSoundFontNotice);
    adapter().setMuted(true);
    EXPECT_TRUE(shell->audio->muted());
    shell->closeSettings();
    // The sound is still muted at this point, so muting does not keep the device paused; only the
    // open overlay did.
    EXPECT_EQ(status(), SDL_AUDIO_PLAYING);
}

TEST_F(SettingsAdapterTest, MuteReadableTextAndLanguageReachTheGame) {
    launch();
    shell->openSettings();
    moveTo(3);
    // Space switches the value, as Return does two rows further down.
    shell->settingsKey(KeyEvent(44));
    EXPECT_TRUE(shell->audio->muted());
    EXPECT_EQ(written("Muted"), json(true));
    EXPECT_EQ(screen().mainValue(3), "On");

    moveTo(5);
    // Ensures the text starts out unreadable, so that the later check proves a change.
    ASSERT_FALSE(world().readableText());
    shell->settingsKey(KeyEvent(40));
    EXPECT_EQ(written("ReadableText"), json(true));
    EXPECT_TRUE(world().readableText());
    EXPECT_TRUE(adapter().readableText());

    moveTo(4);
    shell->settingsKey(KeyEvent(79));
    // Settings and file hold the one-letter code, while the screen shows the language's own name.
    EXPECT_EQ(world().settings->language, "G");
    EXPECT_EQ(screen().mainValue(4), "Deutsch");
    EXPECT_EQ(written("Language"), json("G"));
    EXPECT_NE(shell->playLog->lines().back().find("language G"), std::string::npos);
    // A code the game does not know changes nothing but is noted.
    adapter().setLanguage("X");
    EXPECT_EQ(world().settings->language, "G");
    EXPECT_NE(shell->playLog->lines().back().find("language X"), std::string::npos);
}

TEST_F(SettingsAdapterTest, LanguageWithoutAGameChangesTheSettings) {
    launch(false);
    bool changed = false;
    // With no session to carry the change, it has to land in the shell's own settings and still
    // call their listener.
    shell->settings->onChange = [&] { changed = true; };
    adapter().setLanguage("F");
    EXPECT_EQ(shell->settings->language, "F");
    EXPECT_TRUE(changed);
    EXPECT_NE(shell->playLog->lines().back().find("language F"), std::string::npos);
    // And no overlay without a game.
    shell->openSettings();
    EXPECT_FALSE(shell->overlayOpen());
}

TEST_F(SettingsAdapterTest, BindingsAreInstalledAndWrittenWhole) {
    launch();
    shell->openSettings();
    moveTo(6);
    shell->settingsKey(KeyEvent(40));
    ASSERT_EQ(screen().page(), Page::keys);
    shell->settingsKey(KeyEvent(79)); // slot 1 of "Walk Forward"
    // Return starts a capture for the selected slot, and the next key pressed is bound to it.
    shell->settingsKey(KeyEvent(40));
    shell->settingsKey(KeyEvent(26)); // W
    EXPECT_EQ(shell->input->bindings().key("forward", 1), 26);
    const auto keys = written("KeyBindingsHID");
    ASSERT_TRUE(keys);
    // The file gets every control, not just the changed one.
    EXPECT_EQ(keys->size(), KeyBindings::controls().size());
    // Each control is a pair of usages, one for each slot: 82 is Up and 26 is W. An empty slot is
    // written as -1, as for "combat" below.
    EXPECT_EQ((*keys)["forward"], json({82, 26}));
    EXPECT_EQ((*keys)["combat"], json({6, -1}));
    shell->settingsKey(KeyEvent(42)); // Backspace clears the slot
    EXPECT_EQ((*written("KeyBindingsHID"))["forward"], json({82, -1}));
    // Row 27 of the keys page brings back the defaults, which also refills the slot just cleared:
    // 96 is keypad 8.
    moveTo(27);
    shell->settingsKey(KeyEvent(40));
    EXPECT_EQ(shell->input->bindings(), KeyBindings());
    EXPECT_EQ((*written("KeyBindingsHID"))["forward"], json({82, 96}));

    // Pad bindings: a B press during a capture binds B; the pad's titles come from the pad.
    shell->settingsKey(KeyEvent(41));
    moveTo(7);
    shell->settingsKey(KeyEvent(40));
    ASSERT_EQ(screen().page(), Page::pad);
    shell->settingsKey(KeyEvent(40)); // capture for "Run (Shift)"
    shell->settingsPad(PadTracker::ButtonChange{PadButton::b, true});
    EXPECT_EQ(shell->input->padBindings().button("run"), PadButton::b);
    const auto pads = written("PadBindings");
    ASSERT_TRUE(pads);
    EXPECT_EQ((*pads)["run"], json("b"));
    // "pickup" has no entry at all here, whereas an empty key slot is written as -1.
    EXPECT_FALSE(pads->contains("pickup"));
    EXPECT_EQ(adapter().padButtonTitle(PadButton::leftShoulder), "Left Shoulder");
    EXPECT_EQ(adapter().padButtonTitle(PadButton::a), "A");
}

TEST_F(SettingsAdapterTest, KeyNames) {
    launch(false);
    // Where SDL has no name the usage is shown in hex: 250 is 0xfa. The values 511 and 512 lie on
    // either side of the end of SDL's scancode table, so both an unnamed entry and a number beyond
    // the table are covered.
    const struct {
        std::uint16_t usage;
        const char* name;
    } cases[] = {{4, "A"},          {41, "Escape"},     {82, "Up"},         {200, "Keypad &&"},
                 {250, "Key 0xfa"}, {511, "Key 0x1ff"}, {512, "Key 0x200"}, {65535, "Key 0xffff"}};
    for (const auto& c : cases) EXPECT_EQ(adapter().keyName(c.usage), c.name) << c.usage;
}

TEST_F(SettingsAdapterTest, OpeningReleasesTheGameAndHoldsIt) {
    launch();
    key(82); // Up: the game holds "forward"
    ASSERT_FALSE(world().keysHeld.empty());
    // Kept so that the font can be put back after the attempt without one.
    const auto font = shell->font;
    shell->font.reset();
    shell->openSettings();
    EXPECT_FALSE(shell->overlayOpen()) << "no font, no overlay";
    shell->font = font;

    key(58); // F1
    ASSERT_TRUE(shell->overlayOpen());
    // The release of Up will go to the overlay, so "forward" would stay held in the game if
    // opening did not let go of it.
    EXPECT_TRUE(world().keysHeld.empty());
    const std::int64_t tick = shell->session()->vm->tick;
    shell->frame(0.2);
    EXPECT_EQ(shell->session()->vm->tick, tick) << "the game waits";
    // Keys go to the overlay, never to the game; the mouse is ignored.
    key(81);
    EXPECT_EQ(screen().cursor(), 1);
    EXPECT_TRUE(world().keysHeld.empty());
    // Focus lost and regained keeps the game waiting.
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    shell->handle(focus);
    focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    shell->handle(focus);
    // Regaining focus ends the suspension, but the open overlay must hold the game on its own.
    shell->frame(0.2);
    EXPECT_EQ(shell->session()->vm->tick, tick);

    key(58); // F1 again closes
    EXPECT_FALSE(shell->overlayOpen());
    shell->frame(0.2);
    EXPECT_GT(shell->session()->vm->tick, tick);

    key(58);
    key(41); // Escape on the main page
    EXPECT_FALSE(shell->overlayOpen());
}

TEST_F(SettingsAdapterTest, KeysByTheirTable) {
    launch();
    shell->openSettings();
    // Releases, repeats outside a capture, and keys without an action.
    EXPECT_FALSE(redraws([&] { key(81, false); }));
    EXPECT_EQ(screen().cursor(), 0);
    // A held Down key keeps moving the cursor, since repeats are ignored only during a capture.
    EXPECT_TRUE(redraws([&] { key(81, true, true); }));
    EXPECT_EQ(screen().cursor(), 1);
    EXPECT_FALSE(redraws([&] { key(4); }));
    // Starts from row 1 and crosses the edge both ways: Up from 0 wraps to 8, and Down from 8
    // wraps to 0.
    const struct {
        std::uint16_t usage;
        std::int64_t cursor;
    } moves[] = {{82, 0}, {82, 8}, {81, 0}, {81, 1}};
    for (const auto& m : moves) {
        key(m.usage);
        EXPECT_EQ(screen().cursor(), m.cursor);
    }
    // Enter keys and Space activate: each opens the keys page from row 6.
    for (std::uint16_t usage : {40, 44, 88}) {
        moveTo(6);
        key(usage);
        EXPECT_EQ(screen().page(), Page::keys) << usage;
        key(41);
    }
    EXPECT_EQ(screen().page(), Page::main);
    // Going back puts the cursor on the row that opened the page.
    EXPECT_EQ(screen().cursor(), 6);
    key(88);
    // Key capture: F1 is refused, a repeat is ignored, Escape cancels.
    key(40);
    ASSERT_TRUE(screen().capturing());
    key(58);
    EXPECT_TRUE(shell->overlayOpen());
    // The refusal leaves a message and the capture goes on, so another key can still be chosen.
    EXPECT_EQ(screen().message(), SettingsScreen::refusedKey);
    // Without this rule, holding the key that started the capture would bind that same key.
    key(6, true, true);
    EXPECT_TRUE(screen().capturing());
    key(41);
    EXPECT_FALSE(screen().capturing());
    // Delete clears the slot.
    key(76);
    EXPECT_EQ(shell->input->bindings().key("forward", 0), std::nullopt);
    // A pad capture: F1 is a key without an action there.
    key(41);
    moveTo(7);
    key(40);
    // The first Return opened the pad page; this one starts the capture.
    key(40);
    ASSERT_TRUE(screen().capturing());
    EXPECT_FALSE(redraws([&] { key(58); }));
    EXPECT_TRUE(shell->overlayOpen());
    key(41);
    EXPECT_FALSE(screen().capturing());
    EXPECT_FALSE(screen().lastInputWasPad());
}

TEST_F(SettingsAdapterTest, PadEventsByTheirTable) {
    launch();
    shell->openSettings();
    using Direction = PadTracker::DirectionChange;
    using Button = PadTracker::ButtonChange;
    // The rows run in order on one screen, and each expected cursor builds on the row before. Back
    // and forward act as Down and Up, and turning acts as Right and Left on the selected value. A
    // diagonal, a sidestep, a return to the centre, a button release and X do nothing.
    const struct {
        PadTracker::Event event;
        std::int64_t cursor;
        bool redraw;
    } steps[] = {
        {Direction{std::nullopt, "back"}, 1, true},
        {Direction{"back", "forward"}, 0, true},
        {Direction{"forward", "forwardRight"}, 0, false},
        {Direction{"forwardRight", "sidestepLeft"}, 0, false},
        {Direction{"sidestepLeft", std::nullopt}, 0, false},
        {Button{PadButton::a, false}, 0, false},
        {Button{PadButton::x, true}, 0, false},
        {Direction{std::nullopt, "turnRight"}, 0, true}, // full screen on
        {Direction{"turnRight", "turnLeft"}, 0, true},   // and off
    };
    for (const auto& s : steps) {
        EXPECT_EQ(redraws([&] { shell->settingsPad(s.event); }), s.redraw);
        EXPECT_EQ(screen().cursor(), s.cursor);
        // Holds for the rows without an action too: any pad event marks the pad as the last input.
        EXPECT_TRUE(screen().lastInputWasPad());
    }
    // The last two rows switched full screen on and off again.
    EXPECT_FALSE(shell->fullScreen);
    // A goes in, B comes back, options closes from any page.
    moveTo(7);
    shell->settingsPad(Button{PadButton::a, true});
    EXPECT_EQ(screen().page(), Page::pad);
    // On the pad page the same button starts a capture instead of opening a page.
    shell->settingsPad(Button{PadButton::a, true});
    ASSERT_TRUE(screen().capturing());
    shell->settingsPad(Button{PadButton::options, true}); // bound, not closing
    EXPECT_TRUE(shell->overlayOpen());
    EXPECT_EQ(shell->input->padBindings().button("run"), PadButton::options);
    // The capture ended when options was bound, so B is a command again and leaves the page.
    shell->settingsPad(Button{PadButton::b, true});
    EXPECT_EQ(screen().page(), Page::main);
    moveTo(6);
    shell->settingsPad(Button{PadButton::a, true});
    shell->settingsPad(Button{PadButton::options, true});
    EXPECT_FALSE(shell->overlayOpen());
    // B on the main page closes as well.
    shell->openSettings();
    shell->settingsPad(Button{PadButton::b, true});
    EXPECT_FALSE(shell->overlayOpen());
}

TEST_F(SettingsAdapterTest, PadSamplesGoToTheOverlayUntilItCloses) {
    launch();
    shell->openSettings();
    SDLGamepad::Sample sample;
    // The events are handled in order, and where each one goes is decided as it comes: the first
    // moves the cursor, the second closes the overlay, and the third arrives after the close.
    sample.events = {PadTracker::DirectionChange{std::nullopt, "back"},
                     PadTracker::ButtonChange{PadButton::options, true},
                     PadTracker::ButtonChange{PadButton::a, true}};
    sample.y = -1;
    shell->applyPadSample(sample);
    EXPECT_FALSE(shell->overlayOpen());
    EXPECT_EQ(screen().cursor(), 1);
    EXPECT_TRUE(world().keysHeld.empty()) << "the A press after the close reaches nothing";
}

TEST_F(SettingsAdapterTest, TheOverlayIsDrawnOverTheGamePicture) {
    launch();
    shell->redrawGame();
    // A copy is needed, because opening the overlay changes the shell's picture.
    const std::vector<std::uint8_t> game = shell->rgba();
    ASSERT_EQ(game.size(), FrameRGBA::byteCount);
    shell->openSettings();
    std::vector<std::uint8_t> expected = game;
    // A second screen on the same shell reads the same settings. Freshly opened, it has the same
    // page and cursor as the shell's own, so rendering it over the saved picture must give
    // identical bytes.
    SettingsScreen copy(std::make_shared<SettingsAdapter>(*shell), SDLShell::shellKeys);
    copy.open();
    copy.render(expected, *shell->font);
    EXPECT_EQ(shell->rgba(), expected);
    EXPECT_NE(shell->rgba(), game);
    shell->closeSettings();
    // The game did not run under the overlay, so closing must bring back exactly the earlier
    // picture.
    EXPECT_EQ(shell->rgba(), game);
}

} // namespace
} // namespace tarnveil
