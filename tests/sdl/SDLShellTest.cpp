/*
 * Feeds hand-built SDL events, elapsed times and settings into one shell and checks the flags, the
 * window, the pixels and the settings store that result. A test either calls `make` and then
 * `start` itself, which leaves room to act in between, or calls `startOn`, which first writes a
 * game folder and then does both. Events go straight to `handle`, not through SDL's queue, so each
 * reaction can be checked on the next line. The table-driven tests reuse one fixture for all their
 * rows, so state that outlives a row is either reset or part of the expectation.
 */
#include "sdl/SDLShell.hpp"

#include <SDL.h>

#include <cmath>

#include "core/world/GameSession.hpp"
#include "core/world/World.hpp"
#include "host/GameHost.hpp"
#include "tests/sdl/ShellFixture.hpp"

namespace tarnveil {
namespace {

using shelltest::ShellTest;

// The event is zeroed first, so the window id stays 0 and is not that of the shell's window.
SDL_Event windowEvent(std::uint8_t kind) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = kind;
    return event;
}

// `mods` takes KMOD bits, and `repeat` marks the auto-repeat of a key that is already down.
SDL_Event keyEvent(bool down, SDL_Scancode code, std::uint16_t mods = 0, bool repeat = false) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.keysym.scancode = code;
    event.key.keysym.mod = mods;
    event.key.repeat = repeat ? 1 : 0;
    return event;
}

TEST_F(ShellTest, StartOpensTheWindowAndStartsTheGameFromTheEnvironment) {
    startOn(fixtures::demoGame());
    ASSERT_NE(shell->window, nullptr);
    ASSERT_NE(shell->renderer, nullptr);
    ASSERT_NE(shell->texture, nullptr);
    int w = 0, h = 0;
    SDL_GetWindowSize(shell->window, &w, &h);
    // Three times the 320 by 200 picture, with the height stretched to 4:3: 320 * 3 = 960 and 960
    // * 3 / 4 = 720.
    EXPECT_EQ(w, 960);
    EXPECT_EQ(h, 720);
    ASSERT_NE(shell->session(), nullptr);
    EXPECT_EQ(shell->session()->world->level, "TITLE");
    EXPECT_FALSE(shell->session()->autoDifficulty);
    EXPECT_FALSE(shell->session()->world->recordLog);
    // 320 * 200 pixels of four bytes each.
    EXPECT_EQ(shell->rgba().size(), 256000u);
    EXPECT_EQ(shell->titleShown, "Tarnveil \u2014 CAM1");
    EXPECT_FALSE(store->object("GameFolderPath")) << "a folder from TARNVEIL_DATA is not stored";
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ShellTest, GamepadStepSamplesEveryDuePeriodButAtMostFourPerIteration) {
    make();
    struct Case {
        double owed;
        int samples;
    };
    // A period is 1/60 s with a small tolerance: a step 1 ns short still samples once, one 2 ns
    // short does not. A whole second owes sixty periods but gives four samples.
    const Case cases[] = {
        {1.0 / 60.0 - 1e-9, 1}, {1.0 / 60.0 - 2e-9, 0}, {1.0, 4}, {2.0 / 60.0, 2}, {0.0, 0},
    };
    for (const Case& c : cases) {
        // Unused time stays in the shell between calls, so without this reset the rest of one row
        // would count towards the next.
        shell->pad.owed = 0;
        EXPECT_EQ(shell->pollGamepad(c.owed), c.samples) << c.owed;
    }
    // After a long stall the backlog must be dropped. If only the four sampled periods were taken
    // off, 56 would remain and the following calls would keep sampling old time.
    shell->pad.owed = 0;
    shell->pollGamepad(1.0);
    EXPECT_LT(shell->pad.owed, 1.0 / 60.0) << "sixty periods are consumed, four of them sampled";
}

TEST_F(ShellTest, FrameCapsTheStepAndRunsNothingWhileSuspended) {
    startOn(fixtures::GameBuilder::smallGame());
    const auto vmTick = [&] { return shell->session()->world->vmTick(); };
    const std::int64_t before = vmTick();
    shell->frame(1.0); // capped at 0.25 s: 7 ticks
    EXPECT_EQ(vmTick(), before + 7);

    // Losing focus is enough to suspend, and the second passed to the next `frame` then runs no
    // tick.
    shell->handle(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    EXPECT_TRUE(shell->suspended);
    shell->frame(1.0);
    EXPECT_EQ(vmTick(), before + 7);

    shell->handle(windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
    EXPECT_FALSE(shell->suspended);
    shell->handle(windowEvent(SDL_WINDOWEVENT_MINIMIZED));
    EXPECT_TRUE(shell->suspended);
    shell->handle(windowEvent(SDL_WINDOWEVENT_RESTORED));
    EXPECT_FALSE(shell->suspended);
    EXPECT_TRUE(shell->needsRedraw);
    // No time passes here, so the frame draws only because the restored window asked for it.
    shell->frame(0.0);
    EXPECT_FALSE(shell->needsRedraw);
}

TEST_F(ShellTest, WindowEventsSetTheirFlags) {
    make();
    shell->start();
    struct Case {
        std::uint8_t kind;
        bool hidden, focused, redraw;
    };
    // `hidden` and `focused` carry over from row to row, so the order matters: SHOWN undoes the
    // HIDDEN before it, and FOCUS_GAINED undoes FOCUS_LOST. Only `needsRedraw` is cleared for each
    // row.
    const Case cases[] = {
        {SDL_WINDOWEVENT_HIDDEN, true, true, false},   {SDL_WINDOWEVENT_SHOWN, false, true, true},
        {SDL_WINDOWEVENT_EXPOSED, false, true, true},  {SDL_WINDOWEVENT_RESIZED, false, true, true},
        {SDL_WINDOWEVENT_SIZE_CHANGED, false, true, true}, {SDL_WINDOWEVENT_FOCUS_LOST, false, false, false},
        {SDL_WINDOWEVENT_FOCUS_GAINED, false, true, false}, {SDL_WINDOWEVENT_MOVED, false, true, false},
    };
    for (const Case& c : cases) {
        shell->needsRedraw = false;
        shell->handle(windowEvent(c.kind));
        // The cast makes a failure print a number, since a stream shows a `uint8_t` as a
        // character.
        EXPECT_EQ(shell->hidden, c.hidden) << int(c.kind);
        EXPECT_EQ(shell->focused, c.focused) << int(c.kind);
        EXPECT_EQ(shell->needsRedraw, c.redraw) << int(c.kind);
        // Either flag alone suspends: the first row does it by hiding, the sixth by losing focus.
        EXPECT_EQ(shell->suspended, c.hidden || !c.focused) << int(c.kind);
    }
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    shell->handle(quit);
    EXPECT_TRUE(shell->quit);
}

TEST_F(ShellTest, FullScreenKeysToggleOnceAndAreStored) {
    startOn(fixtures::GameBuilder::smallGame());
    shell->handle(keyEvent(true, SDL_SCANCODE_F11));
    EXPECT_TRUE(shell->fullScreen);
    EXPECT_EQ(store->object("FullScreen"), nlohmann::json(true));
    shell->handle(keyEvent(true, SDL_SCANCODE_F11, 0, true)); // a repeat goes to the game
    EXPECT_TRUE(shell->fullScreen);
    shell->handle(keyEvent(false, SDL_SCANCODE_F11));
    // Alt+Return works on the same state as F11, so it turns off what F11 turned on.
    shell->handle(keyEvent(true, SDL_SCANCODE_RETURN, KMOD_LALT));
    EXPECT_FALSE(shell->fullScreen);
    EXPECT_EQ(store->object("FullScreen"), nlohmann::json(false));
    shell->handle(keyEvent(true, SDL_SCANCODE_RETURN));
    EXPECT_FALSE(shell->fullScreen) << "Return alone goes to the game";
}

TEST_F(ShellTest, KeysHideTheCursorUnlessAGuiModifierIsHeld) {
    startOn(fixtures::GameBuilder::smallGame());
    // A chord with the GUI key leaves the cursor visible, while the same key alone hides it.
    shell->handle(keyEvent(true, SDL_SCANCODE_A, KMOD_LGUI));
    EXPECT_FALSE(shell->cursorHidden);
    shell->handle(keyEvent(true, SDL_SCANCODE_A));
    EXPECT_TRUE(shell->keyHidden);
    EXPECT_TRUE(shell->cursorHidden);
    // Any motion brings the cursor back.
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.x = 5;
    move.motion.y = 5;
    shell->handle(move);
    EXPECT_FALSE(shell->keyHidden);
    EXPECT_FALSE(shell->cursorHidden);
    EXPECT_TRUE(shell->mouseSeen);
}

TEST_F(ShellTest, StoredFullScreenWinsOverTheDeviceDefault) {
    struct Case {
        std::optional<bool> stored;
        std::string steamDeck;
        bool fullScreen;
    };
    // `nullopt` stores nothing, so the device decides; a stored false beats "1" for the Steam
    // Deck.
    const Case cases[] = {{false, "1", false}, {std::nullopt, "1", true}, {std::nullopt, "0", false}, {true, "", true}};
    for (const Case& c : cases) {
        // A fresh store for each row, set before `make` hands it to the shell. Otherwise the false
        // stored by the first row would also decide the second.
        store = std::make_shared<MemoryStore>();
        if (c.stored) store->set(*c.stored, "FullScreen");
        make({{"SteamDeck", c.steamDeck}, {"TARNVEIL_SDL_SMOKE", "0"}});
        shell->start();
        EXPECT_EQ(shell->fullScreen, c.fullScreen) << c.steamDeck;
        // `make` replaces the shell and `TearDown` shuts down only the last one, so each row ends
        // its own.
        shell->shutdown();
    }
}

TEST_F(ShellTest, ShutdownReleasesOnce) {
    make();
    shell->start();
    shell->shutdown();
    EXPECT_EQ(shell->window, nullptr);
    EXPECT_EQ(shell->renderer, nullptr);
    EXPECT_EQ(shell->texture, nullptr);
    // A second call must do nothing, and the fixture's `TearDown` makes yet another.
    shell->shutdown();
}

TEST_F(ShellTest, TitleFollowsTheCameraAndIsSetOnlyWhenItChanges) {
    startOn(fixtures::GameBuilder::smallGame());
    World& world = *shell->session()->world;
    // This title is set behind the shell's back. It survives the next call only if `updateTitle`
    // compares with the text it last set and leaves SDL alone.
    SDL_SetWindowTitle(shell->window, "elsewhere");
    shell->updateTitle(world); // unchanged text: SDL is not asked
    EXPECT_STREQ(SDL_GetWindowTitle(shell->window), "elsewhere");
    world.camera = "CAM2";
    shell->updateTitle(world);
    EXPECT_STREQ(SDL_GetWindowTitle(shell->window), "Tarnveil \u2014 CAM2");
}

// The texture drawn letterboxed: each game pixel's centre in the window shows that pixel's colour.
TEST_F(ShellTest, PictureIsLetterboxedUnroundedAndUnshifted) {
    startOn(fixtures::demoGame());
    struct Case {
        int w, h;
        std::optional<bool> correct;
    };
    // At 1280x720 with 4:3 the picture is 960 wide, leaving bars of 160 on each side. At 1000x700
    // with square pixels it is 1000x625, leaving 37.5 above and below, so rounding or shifting the
    // picture could show up as wrong colours.
    const Case cases[] = {{960, 720, std::nullopt}, {1280, 720, true}, {1000, 700, false}, {700, 560, true}};
    for (const Case& c : cases) {
        if (c.correct) store->set(*c.correct, "CorrectAspect");
        SDL_SetWindowSize(shell->window, c.w, c.h);
        SDL_PumpEvents();
        shell->drawPicture();
        const PictureLayout layout = shell->layout();
        // Stops here if the layout still has the old size, as the comparison below would then mean
        // nothing.
        ASSERT_EQ(layout.width, c.w);
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(shell->renderer, &w, &h);
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * 4);
        // On a little-endian machine ABGR8888 lies in memory as R, G, B, A, the byte order of
        // `rgba()`.
        ASSERT_EQ(SDL_RenderReadPixels(shell->renderer, nullptr, SDL_PIXELFORMAT_ABGR8888, pixels.data(), w * 4), 0);
        // Mismatches are counted, so a bad size gives one failure instead of thousands.
        int wrong = 0;
        for (int gy = 0; gy < 200; ++gy)
            for (int gx = 0; gx < 320; ++gx) {
                const auto p = layout.windowPoint(gx, gy);
                ASSERT_TRUE(p);
                const auto at = (static_cast<std::size_t>(std::floor(p->y)) * w + static_cast<std::size_t>(std::floor(p->x))) * 4;
                const auto from = (static_cast<std::size_t>(gy) * 320 + gx) * 4;
                // Alpha is left out of the comparison.
                for (int k = 0; k < 3; ++k) wrong += pixels[at + k] != shell->rgba()[from + k];
            }
        EXPECT_EQ(wrong, 0) << c.w << "x" << c.h;
        const auto rect = layout.rect();
        // Only a bar at least one pixel wide can be read; the sample is the leftmost pixel of the
        // middle row.
        if (rect.x >= 1) {
            EXPECT_EQ(pixels[(static_cast<std::size_t>(h / 2) * w) * 4], 0) << "left bar is black";
        }
    }
}

} // namespace
} // namespace tarnveil
