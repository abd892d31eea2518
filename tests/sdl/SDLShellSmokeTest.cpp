/*
 * Checks the smoke mode, in which TARNVEIL_SDL_SMOKE gives a number of frames to run without a
 * player and one line on standard output then describes the result. Most tests start a game, run
 * runSmoke under outputOf, which captures a file descriptor, and compare the line with one
 * computed from the session and its picture. Time comes from the shell's virtual clock, so ticks
 * can be checked exactly. Problems go to the log rather than to message boxes, so that nothing
 * waits for an answer.
 */
#include "sdl/SDLShell.hpp"

#include <SDL.h>

#include <fstream>
#include <iterator>

#include "core/script/ScriptVM.hpp"
#include "core/world/GameSession.hpp"
#include "core/world/World.hpp"
#include "host/FrameRGBA.hpp"
#include "sdl/SmokeTest.hpp"
#include "tests/sdl/ShellFixture.hpp"

namespace tarnveil {
namespace {

namespace fs = std::filesystem;
using shelltest::outputOf;
using shelltest::ShellTest;

TEST_F(ShellTest, SmokeModeIsOnlyForASignedDecimalCount) {
    struct Case {
        std::optional<std::string> value;
        std::optional<std::int64_t> frames;
    };
    // The whole text must be a number that fits in 64 bits: 9223372036854775808 is one more than
    // the largest and gives no value instead of wrapping round. A sign is accepted, and a negative
    // count still switches the mode on.
    const Case cases[] = {{std::nullopt, std::nullopt}, {"", std::nullopt}, {"x", std::nullopt},
                          {"1.5", std::nullopt},        {"9223372036854775808", std::nullopt},
                          {"+3", 3},                    {"-2", -2}};
    for (const Case& c : cases) {
        SDLShell::Environment env;
        if (c.value) env["TARNVEIL_SDL_SMOKE"] = *c.value;
        make(env);
        EXPECT_EQ(shell->smokeFrames(), c.frames) << c.value.value_or("(absent)");
    }
}

TEST_F(ShellTest, SmokeWithoutAGameFailsWithoutAsking) {
    make({{"TARNVEIL_SDL_SMOKE", "5"}});
    shell->start();
    EXPECT_TRUE(boxes.empty());
    int status = 0;
    const std::string out = outputOf(1, [&] { status = shell->run(); });
    EXPECT_EQ(status, 1);
    // Standard output stays empty on failure, so a reader never mistakes a failed run for a
    // result; the reason goes to the log.
    EXPECT_EQ(out, "");
    EXPECT_EQ(log->lines, (std::vector<std::string>{"error smoke: no game started"}));
}

TEST_F(ShellTest, SmokeLineDescribesTheGameAfterTheFrames) {
    struct Case {
        std::string frames;
        std::int64_t ticks;
    };
    // A count of zero or less runs no frame, but still succeeds and prints its line: "-4" leaves
    // the tick where it started.
    const Case cases[] = {{"0", 0}, {"300", 300}, {"-4", 0}};
    for (const Case& c : cases) {
        startOn(fixtures::demoGame(), {{"TARNVEIL_SDL_SMOKE", c.frames}});
        const auto session = shell->session();
        ASSERT_NE(session, nullptr);
        const std::int64_t start = session->vm->tick;
        int status = -1;
        const std::string out = outputOf(1, [&] { status = shell->runSmoke(*shell->smokeFrames()); });
        EXPECT_EQ(status, 0);
        EXPECT_EQ(session->vm->tick, start + c.ticks) << c.frames;
        if (c.frames == "300") {
            // The clock is advanced by adding about a thirtieth of a second 300 times, and the
            // rounding errors add up to a value just under 10. The exact comparison would notice a
            // change in how the time is summed.
            EXPECT_EQ(*shell->virtualNow, 9.999999999999975);
        }
        // The line is what the game and the picture give, computed apart from the shell.
        Framebuffer picture;
        // Both calls work on the same buffer and their order matters: the picture is drawn first,
        // then the presentation is applied to it, and only the finished picture is converted to
        // RGBA.
        session->world->renderPresentation(picture);
        session->world->applyPresentation(picture);
        std::vector<std::uint8_t> rgba;
        FrameRGBA::convert(picture, rgba);
        EXPECT_EQ(rgba, shell->rgba());
        EXPECT_EQ(out, SmokeTest::line("TITLE", start + c.ticks, session->world->currentCamera(),
                                       SmokeTest::digest(rgba)));
        shell->shutdown();
    }
}

TEST_F(ShellTest, SmokeRunEndsAtAQuitAndStillPrintsItsLine) {
    // The largest 64-bit count could never be run to its end, so only the quit can finish this
    // test.
    startOn(fixtures::GameBuilder::smallGame(), {{"TARNVEIL_SDL_SMOKE", "9223372036854775807"}});
    const auto session = shell->session();
    const std::int64_t start = session->vm->tick;
    // The extra nanosecond keeps rounding from leaving the frame just short of one game step.
    shell->frame(1.0 / 30.0 + 1e-9);
    session->world->exitRequested = true;
    int status = -1;
    const std::string out = outputOf(1, [&] { status = shell->runSmoke(*shell->smokeFrames()); });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(shell->quit);
    EXPECT_EQ(out.rfind("smoke: level TITLE tick ", 0), 0u) << out;
    // A few ticks of slack are allowed, counting the frame run by hand above; more would mean that
    // the run went on after the request.
    EXPECT_LE(session->vm->tick, start + 3);
}

// The picture belongs to the session running at the end, so the line names that one too.
TEST_F(ShellTest, SmokeLineFollowsASessionReplacedDuringTheFrames) {
    startOn(fixtures::GameBuilder::smallGame(), {{"TARNVEIL_SDL_SMOKE", "3"}});
    const auto first = shell->session();
    // Five ticks put the first session ahead of what a new one can reach in the three frames
    // below, so the tick in the line shows which session it names.
    for (int i = 0; i < 5; ++i) first->tick();
    first->world->newGameRequested = true;
    const std::string out = outputOf(1, [&] { EXPECT_EQ(shell->runSmoke(3), 0); });
    const auto ended = shell->session();
    ASSERT_NE(ended, first);
    EXPECT_LT(ended->vm->tick, first->vm->tick);
    EXPECT_EQ(out, SmokeTest::line(ended->world->level, ended->vm->tick, ended->world->currentCamera(),
                                   SmokeTest::digest(shell->rgba())));
}

TEST_F(ShellTest, SmokeMessageBoxesGoToTheLog) {
    gameFolder = fixtures::GameBuilder::smallGame().build();
    fs::remove(gameFolder->path() / "INITGAME/TITLE.IFF");
    make({{"TARNVEIL_DATA", gameFolder->path().string()}, {"TARNVEIL_SDL_SMOKE", "3"}});
    // Clearing the test's own handler leaves the shell to deal with boxes itself, which in smoke
    // mode means writing them to the log.
    shell->messageBoxes = nullptr;
    shell->start();
    ASSERT_EQ(log->lines.size(), 2u);
    EXPECT_EQ(log->lines[0].rfind("error game: new game: ", 0), 0u);
    EXPECT_EQ(log->lines[1].rfind(std::string("error smoke: ") + SDLShell::newGameFailed, 0), 0u);
}

// However short the run, a SoundFont that cannot be used is reported by the time the game has started.
TEST_F(ShellTest, SmokeRunOfNoFrameStillReportsAnUnusableSoundFont) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    fs::create_directories(home.path() / "data");
    const fs::path font = home.path() / "data" / "broken.sf2";
    // Four bytes are only the opening tag of a RIFF file, with no size or form type after it. The
    // temporary stream is closed at the end of this statement, so the bytes are on disk before the
    // shell looks.
    std::ofstream(font) << "RIFF";
    // The inner capture takes the smoke line from standard output, the outer one standard error.
    // shutdown is inside too, so the play log is read only after the shell has finished with it.
    const std::string err = outputOf(2, [&] {
        startOn(fixtures::demoGame(), {{"TARNVEIL_SDL_SMOKE", "0"}});
        outputOf(1, [&] { EXPECT_EQ(shell->runSmoke(0), 0); });
        shell->shutdown();
    });
    const std::string text = "General MIDI: " + font.string() + " is not a SoundFont 2 file, playing AdLib";
    EXPECT_NE(err.find("audio: " + text + "\n"), std::string::npos) << err;
    std::ifstream in(home.path() / "logs" / "Tarnveil.log");
    const std::string playLog{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(playLog.find(text), std::string::npos) << playLog;
}

TEST_F(ShellTest, ScreenshotHoldsTheLetterboxedPicture) {
    startOn(fixtures::demoGame(), {{"TARNVEIL_SDL_SMOKE", "2"}});
    const fs::path shot = home.path() / "shot.bmp";
    shell->saveScreenshot(shot.string());
    SDL_Surface* loaded = SDL_LoadBMP(shot.string().c_str());
    ASSERT_NE(loaded, nullptr) << SDL_GetError();
    // On a little-endian machine ABGR8888 lies in memory as the bytes R, G, B, A, the order of
    // shell->rgba(), so the two can be compared byte by byte.
    SDL_Surface* surface = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ABGR8888, 0);
    SDL_FreeSurface(loaded);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->w, 960);
    EXPECT_EQ(surface->h, 720);
    const PictureLayout layout = shell->layout();
    int wrong = 0;
    const auto* pixels = static_cast<const std::uint8_t*>(surface->pixels);
    for (int gy = 0; gy < 200; ++gy)
        for (int gx = 0; gx < 320; ++gx) {
            // Each game pixel is looked up at one point of the window. Window rows are stepped by
            // pitch, which may include padding, while the game's picture has none: pixel (5, 2)
            // starts at (2 * 320 + 5) * 4 = 2580.
            const auto p = layout.windowPoint(gx, gy);
            const auto at = static_cast<std::size_t>(p->y) * surface->pitch + static_cast<std::size_t>(p->x) * 4;
            const auto from = (static_cast<std::size_t>(gy) * 320 + gx) * 4;
            // Only red, green and blue are compared; alpha is left out. Mismatches are counted, so
            // a wrong picture gives one failure instead of thousands.
            for (int k = 0; k < 3; ++k) wrong += pixels[at + k] != shell->rgba()[from + k];
        }
    SDL_FreeSurface(surface);
    EXPECT_EQ(wrong, 0);

    // The parent folder does not exist, so the file cannot be created; the shell has to log that
    // and carry on.
    shell->saveScreenshot((home.path() / "no such folder" / "shot.bmp").string());
    ASSERT_FALSE(log->lines.empty());
    EXPECT_EQ(log->lines.back().rfind("error shot: could not save ", 0), 0u);
}

} // namespace
} // namespace tarnveil
