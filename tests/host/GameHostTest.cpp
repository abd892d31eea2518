/*
 * Drives a game host by hand, passing elapsed seconds to advance and reading back what it did. The
 * audio and platform fakes write their calls into one journal, so their order across both can be
 * compared. A call first forwards waiting warnings, then runs as many ticks of 1/30 second as the
 * time allows. In each tick the world steps, the play log observes it, the audio syncs, and
 * requests to quit, start or load are looked at last. A call that is not cut short ends with the
 * pause state, file errors, after-tick work and, when needed, a redraw.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "core/screens/Options.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/GameResources.hpp"
#include "core/world/GameSession.hpp"
#include "core/world/PlayLog.hpp"
#include "core/world/World.hpp"
#include "host/GameHost.hpp"
#include "host/InputRouter.hpp"
#include "demo/GameBuilder.hpp"
#include "tests/support/FileText.hpp"
#include "tests/support/GameWithGamedat.hpp"
#include "tests/support/HostFakes.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

using Calls = std::vector<std::string>;

// A host on the small game with recording fakes around it, all sharing one journal.
struct Loop {
    GameWithGamedat env; // with its start state beside it, so that the game can be saved
    std::shared_ptr<GameResources> resources = std::make_shared<GameResources>(env.game());
    std::shared_ptr<InputRouter> input = std::make_shared<InputRouter>();
    std::shared_ptr<RecordingAudio> audio = std::make_shared<RecordingAudio>();
    std::shared_ptr<PlayLog> playLog = std::make_shared<PlayLog>(std::nullopt, 100);
    std::shared_ptr<RecordingLog> log = std::make_shared<RecordingLog>();
    std::shared_ptr<RecordingPlatform> platform = std::make_shared<RecordingPlatform>();
    std::shared_ptr<GameHost> host = std::make_shared<GameHost>(input, audio, playLog, env.gameFolder.path() / "Autosaves", log);
    // The fakes keep the address of this member, so a copied Loop would still write into the
    // journal of the first one.
    Journal journal;

    Loop() {
        audio->journal = &journal;
        platform->journal = &journal;
        host->platform = platform;
        start();
    }

    // Also called in the middle of a test to replace the session. Automatic difficulty is turned
    // off before the first tick so that the host does not answer a difficulty screen on its own;
    // gameStarted then resets the clock and the warning count.
    std::shared_ptr<GameSession> start() {
        host->session = GameSession::newGame(resources);
        host->session->autoDifficulty = false;
        host->gameStarted();
        return host->session;
    }
    // Looked up through the host on each call, so after a session change this is the new world. A
    // reference taken earlier would still point to the old one.
    World& world() { return *host->session->world; }
    std::int64_t scriptTicks() { return host->session->vm->tick; }
    Calls take() { return std::exchange(journal, {}); }
};

} // namespace

TEST(GameHostTest, NothingWithoutASessionOrAPlatform) {
    Loop loop;
    loop.host->session.reset();
    loop.host->advance(0.2);
    EXPECT_TRUE(loop.take().empty());

    loop.start();
    // Dropping the test's own pointer is enough to silence the host, which shows that the host
    // does not keep its platform alive.
    loop.platform.reset();
    loop.host->advance(0.2);
    EXPECT_TRUE(loop.take().empty());
    EXPECT_EQ(loop.scriptTicks(), 0);
}

TEST(GameHostTest, TicksThenReportsAndRedraws) {
    Loop loop;
    // 0.02 s is less than one tick of about 0.0333 s, so it is only saved up. With the next 0.05
    // it makes 0.07, enough for two ticks, with about 0.0033 left over.
    loop.host->advance(0.02);
    EXPECT_EQ(loop.take(), (Calls{"setPaused 0", "reportFileError", "afterTicks"})) << "no tick, no redraw";

    loop.host->advance(0.05);
    EXPECT_EQ(loop.take(), (Calls{"sync", "sync", "setPaused 0", "reportFileError", "afterTicks", "redrawGame"}));
    EXPECT_EQ(loop.scriptTicks(), 2);
    EXPECT_FALSE(loop.playLog->lines().empty()) << "each tick is observed";

    // A full second is worth 30 ticks, but only 8 run, from 2 to 10. The rest is dropped and the
    // clock set to zero, so a long stall is not caught up later.
    loop.host->advance(1.0);
    EXPECT_EQ(loop.scriptTicks(), 10);
    EXPECT_EQ(loop.host->clock().gameClock, 0.0);
}

TEST(GameHostTest, AudioFollowsTheTicksWorkAndTheSwitchesFollowTheAudio) {
    Loop loop;
    std::vector<std::pair<std::int64_t, std::size_t>> seen;
    // Each sync notes the frame number and the play log's length at that moment, which turns the
    // order inside a tick into numbers. The exit request is made within the second sync: 0.2 s
    // would allow six ticks, so stopping at two proves that requests are checked after the audio.
    loop.audio->onSync = [&](World& world) {
        seen.emplace_back(world.frames, loop.playLog->lines().size());
        world.exitRequested = seen.size() == 2;
    };
    loop.host->advance(0.2);
    ASSERT_EQ(seen.size(), 2u) << "the second tick asked to quit after its audio";
    EXPECT_EQ(seen[0].first, 1) << "the world stepped before the audio";
    EXPECT_EQ(seen[1].first, 2);
    EXPECT_GT(seen[0].second, 0u) << "the play log observed the tick before the audio";
    EXPECT_EQ(loop.scriptTicks(), 2);
    EXPECT_EQ(loop.take().back(), "terminate");
}

TEST(GameHostTest, AudioPausedExactlyWhileTheDialogIsUp) {
    Loop loop;
    auto dialog = std::make_shared<Options>();
    const struct {
        bool present, closed, resumed;
        const char* call;
    } cases[] = {
        {false, false, false, "setPaused 0"},
        {true, false, false, "setPaused 1"},
        {true, true, false, "setPaused 0"},
        {true, false, true, "setPaused 0"},
    };
    // Zero seconds run no tick, yet the pause state is still reported. A dialog that is present
    // but already closed or resumed counts as gone, although the world still holds it.
    for (const auto& c : cases) {
        dialog->closed = c.closed;
        dialog->resumed = c.resumed;
        loop.world().setOptions(c.present ? dialog : nullptr);
        loop.host->advance(0.0);
        EXPECT_EQ(loop.take().front(), c.call) << c.present << c.closed << c.resumed;
    }
}

TEST(GameHostTest, WarningsForwardedOnTheNextCall) {
    Loop loop;
    loop.world().warnings = {"one", "two"};
    // The host remembers how many warnings it has seen and logs only those past that count, which
    // is why the second call adds nothing.
    loop.host->advance(0.0);
    EXPECT_EQ(loop.log->lines, (Calls{"error game: one", "error game: two"}));
    EXPECT_EQ(loop.host->loggedWarnings(), 2);
    loop.host->advance(0.0);
    EXPECT_EQ(loop.log->lines.size(), 2u);

    loop.world().warnings.push_back("three");
    loop.host->advance(0.0);
    EXPECT_EQ(loop.log->lines.back(), "error game: three");

    // A shorter list (a new World without gameStarted) forwards nothing and is taken as counted.
    loop.world().warnings = {"fresh"};
    loop.host->advance(0.0);
    EXPECT_EQ(loop.log->lines.size(), 3u);
    EXPECT_EQ(loop.host->loggedWarnings(), 1);

    // Without a log, warnings are counted all the same.
    loop.host->log.reset();
    loop.world().warnings.push_back("unseen");
    loop.host->advance(0.0);
    EXPECT_EQ(loop.host->loggedWarnings(), 2);
    // The warning counted while there was no log is not made up for once the log is back.
    loop.host->log = loop.log;
    loop.host->advance(0.0);
    EXPECT_EQ(loop.log->lines.size(), 3u);

    loop.host->gameStarted();
    EXPECT_EQ(loop.host->loggedWarnings(), 0);
}

TEST(GameHostTest, WarningsOfThisCallsTicksWaitForTheNextCall) {
    Loop loop;
    // These warnings arise inside the ticks, after the call has done its forwarding. Hence 0.07 s
    // gives two ticks and two warnings but no line until the next call.
    loop.audio->onSync = [&](World& world) { world.warnings.push_back("tick " + std::to_string(world.frames)); };
    loop.host->advance(0.07);
    EXPECT_TRUE(loop.log->lines.empty());
    EXPECT_EQ(loop.host->loggedWarnings(), 0);
    loop.host->advance(0.0);
    EXPECT_EQ(loop.log->lines, (Calls{"error game: tick 1", "error game: tick 2"}));
    EXPECT_EQ(loop.host->loggedWarnings(), 2);

    // Also a held call forwards what the last ticks raised.
    loop.world().shownPicture = "CAM1";
    loop.world().setOptions(std::make_shared<Options>());
    loop.host->advance(0.04);
    loop.world().options()->closed = true;
    // Closing the dialog over a shown picture makes this call start a hold. The one after it is
    // held and runs no tick, but must still forward.
    loop.host->advance(0.04);
    ASSERT_TRUE(loop.host->clock().holding());
    loop.world().warnings.push_back("raised while held");
    loop.host->advance(0.04);
    EXPECT_EQ(loop.log->lines.back(), "error game: raised while held");
}

TEST(GameHostTest, SessionSwitchesStopTheLoop) {
    const struct {
        const char* name;
        bool exit, newGame, load;
        const char* call;
    } cases[] = {
        {"exit", true, false, false, "terminate"},
        {"new game", false, true, false, "startNewGame"},
        {"load", false, false, true, "startPendingLoad"},
        {"exit wins", true, true, true, "terminate"},
        {"new game before load", false, true, true, "startNewGame"},
    };
    for (const auto& c : cases) {
        Loop loop;
        loop.world().exitRequested = c.exit;
        loop.world().newGameRequested = c.newGame;
        if (c.load) loop.world().pendingLoad = GameSession::newGame(loop.resources);
        loop.host->advance(0.2);
        // One tick runs, then the call ends at once, without the pause, report or redraw steps.
        // Only that tick's time is spent: 0.2 less 1/30 leaves about 0.1667 s on the clock for a
        // game that goes on. When several requests are set, exit comes before new game and new
        // game before load.
        EXPECT_EQ(loop.take(), (Calls{"sync", c.call})) << c.name;
        EXPECT_EQ(loop.scriptTicks(), 1) << c.name;
        EXPECT_NEAR(loop.host->clock().gameClock, 0.2 - 1.0 / 30, 1e-12) << c.name;
    }
}

// A switch the platform does not carry out (a new game that cannot start) is not asked for again: the running
// game goes on.
TEST(GameHostTest, EachSessionSwitchIsAskedForOnce) {
    const struct {
        const char* name;
        std::function<void(Loop&)> ask;
        const char* call;
    } cases[] = {
        {"exit", [](Loop& loop) { loop.world().exitRequested = true; }, "terminate"},
        {"new game", [](Loop& loop) { loop.world().newGameRequested = true; }, "startNewGame"},
        {"load", [](Loop& loop) { loop.world().pendingLoad = GameSession::newGame(loop.resources); },
         "startPendingLoad"},
    };
    for (const auto& c : cases) {
        Loop loop;
        c.ask(loop);
        // The first call stops after one tick and keeps about 0.067 s, which later calls catch up:
        // 0.5 s gives 15 ticks in all. The fake platform does not act on the request, so the host
        // itself must have cleared it.
        for (int i = 0; i < 5; ++i) loop.host->advance(0.1);
        const Calls calls = loop.take();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), c.call), 1) << c.name;
        EXPECT_EQ(loop.scriptTicks(), 15) << c.name << ": every tick of the half second ran";
        EXPECT_FALSE(loop.world().exitRequested) << c.name;
        EXPECT_FALSE(loop.world().newGameRequested) << c.name;
        EXPECT_EQ(loop.world().pendingLoad, nullptr) << c.name;
    }
}

TEST(GameHostTest, SessionReplacedInsideTheTick) {
    Loop loop;
    // Weak pointers watch the old session and world without keeping them alive, so expiry shows
    // that nobody else does either.
    std::weak_ptr<GameSession> old = loop.host->session;
    std::weak_ptr<World> oldWorld = loop.host->session->world;
    loop.platform->onStartNewGame = [&] {
        // The front end drops the old session and starts the next.
        loop.host->session.reset();
        loop.start();
        EXPECT_FALSE(old.expired()) << "the running tick still holds it";
    };
    loop.world().newGameRequested = true;
    loop.host->advance(0.2);
    EXPECT_TRUE(old.expired());
    EXPECT_TRUE(oldWorld.expired());
    EXPECT_NE(loop.host->session, nullptr);
    // The interrupted call had about 0.1667 s left. Writing that back after the callback would
    // undo the reset made by gameStarted and give the new game ticks it never earned.
    EXPECT_EQ(loop.host->clock().gameClock, 0.0) << "the new session's clock is not overwritten";
    EXPECT_EQ(loop.take(), (Calls{"sync", "startNewGame"}));

    loop.host->advance(0.04);
    EXPECT_EQ(loop.scriptTicks(), 1);
}

TEST(GameHostTest, PictureHold) {
    Loop loop;
    // The scripts stand still under the dialog: each tick shows as its "sync".
    World& world = loop.world();
    world.shownPicture = "CAM1";
    auto dialog = std::make_shared<Options>();
    world.setOptions(dialog);
    loop.host->advance(0.04);
    EXPECT_EQ(loop.take(), (Calls{"sync", "setPaused 1", "reportFileError", "afterTicks", "redrawGame"}));

    // The dialog closes: the hold starts before the next tick and is drawn.
    dialog->closed = true;
    loop.platform->clock = 10.0;
    loop.host->advance(0.04);
    EXPECT_EQ(loop.take(), (Calls{"setPaused 0", "reportFileError", "afterTicks", "redrawGame"}));
    // The hold lasts two seconds of the platform's clock, from 10 to 12, not of the time passed to
    // advance.
    EXPECT_EQ(loop.host->clock().pictureHoldUntil, 12.0);

    // Held: only redraws, whatever the time given.
    loop.platform->clock = 11.9;
    loop.host->advance(0.25);
    EXPECT_EQ(loop.take(), (Calls{"redrawGame"}));

    // The hold ends at 12.0 itself, not just after it. A single sync shows that the 0.25 s given
    // while held was not saved up, as that alone would bring seven ticks.
    loop.platform->clock = 12.0;
    loop.host->advance(0.04);
    EXPECT_EQ(loop.take(), (Calls{"sync", "setPaused 0", "reportFileError", "afterTicks", "redrawGame"}));
    EXPECT_FALSE(loop.host->clock().holding());
}

TEST(GameHostTest, Suspending) {
    Loop loop;
    loop.input->handleKey(KeyEvent(82), &loop.world());
    loop.input->handlePad(PadTracker::ButtonChange{PadButton::rightTrigger, true}, loop.world());
    ASSERT_FALSE(loop.world().keysHeld.empty());
    ASSERT_EQ(loop.input->padMods(), 12);

    loop.host->setSuspended(true, true);
    // Held input lives in the router and in the world, and both must be emptied, or a key released
    // while suspended would stay down.
    EXPECT_TRUE(loop.input->heldKeys().empty());
    EXPECT_EQ(loop.input->padMods(), 0);
    EXPECT_TRUE(loop.world().keysHeld.empty());
    EXPECT_EQ(loop.take(), (Calls{"setPaused 1"}));

    loop.host->setSuspended(false, true);
    EXPECT_EQ(loop.take(), (Calls{"setPaused 0"}));
    loop.world().setOptions(std::make_shared<Options>());
    // Coming back from suspension does not simply resume the sound: with the dialog up it stays
    // paused.
    loop.host->setSuspended(false, true);
    EXPECT_EQ(loop.take(), (Calls{"setPaused 1"}));
    loop.host->setSuspended(false, false);
    EXPECT_TRUE(loop.take().empty());

    loop.host->session.reset();
    // Without a session the router still records keys, so the host has to release them even when
    // there is no world to tell.
    loop.input->handleKey(KeyEvent(82), nullptr);
    loop.host->setSuspended(false, true);
    EXPECT_TRUE(loop.input->heldKeys().empty());
    EXPECT_EQ(loop.take(), (Calls{"setPaused 0"}));
}

TEST(GameHostTest, GameStartedResetsTheClock) {
    Loop loop;
    // One tick fits into 0.05 s and leaves about 0.0167 s, so the later zero can only come from
    // gameStarted.
    loop.host->advance(0.05);
    EXPECT_GT(loop.host->clock().gameClock, 0.0);
    loop.host->gameStarted();
    EXPECT_EQ(loop.host->clock().gameClock, 0.0);
    EXPECT_FALSE(loop.host->clock().holding());
}

TEST(GameHostTest, AutosaveLinesGoToThePlayLogAndANewSessionWaitsForTheWriter) {
    Loop loop;
    ASSERT_NE(loop.world().makeFigure("PLAYER"), nullptr);
    loop.host->advance(0.04);
    EXPECT_EQ(loop.world().autosavedLevel, loop.world().level);
    const auto noted = [&](const std::string& text) {
        const auto& lines = loop.playLog->lines();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    EXPECT_FALSE(noted("autosave")) << "the writer's line comes at a later tick";

    // The tick only built the bytes; the writer puts the file into the autosave folder.
    loop.host->autosaveWriter().wait();
    const auto written = folderNames(loop.host->autosaves());
    ASSERT_EQ(written.size(), 1u);
    EXPECT_TRUE(written[0].ends_with(" TITLE.IM1")) << written[0];
    // The time stamp changes with each run, so the length is compared with that of a pattern, 29
    // characters.
    EXPECT_EQ(written[0].size(), std::string("yyyy-MM-dd HH.mm.ss TITLE.IM1").size()) << written[0];
    loop.host->advance(0.04);
    EXPECT_TRUE(noted("autosave " + written[0]));
    EXPECT_FALSE(noted("autosave failed"));

    // A write is started by hand right before the session changes. No wait() follows, so the file
    // can only be relied on because gameStarted waits for the writer.
    loop.host->autosaveWriter().start(loop.host->autosaves(), "2025-01-01 10.00.00 TITLE.IM1", {1, 2, 3});
    loop.start();
    EXPECT_TRUE(std::filesystem::exists(loop.host->autosaves() / "2025-01-01 10.00.00 TITLE.IM1"));
    loop.host->advance(0.04);
    EXPECT_NE(loop.playLog->lines().back().find("autosave 2025-01-01 10.00.00 TITLE.IM1"), std::string::npos);
}

TEST(GameHostTest, EachTickChoosesTheDefaultDifficultyOnlyWhileTheSessionAsks) {
    for (const bool automatic : {false, true}) {
        Loop loop;
        loop.host->session->autoDifficulty = automatic;
        loop.world().openOptions(1);
        ASSERT_TRUE(loop.world().isOptionsOpen());
        loop.world().options()->screen = "difficulty";
        loop.host->advance(0.02);
        EXPECT_TRUE(loop.world().optionActions.empty()) << "no tick ran";
        loop.take();
        // Together with the 0.02 s saved before, this makes 0.04 s and thus exactly one tick, the
        // first that could answer the screen.
        loop.host->advance(0.02);
        const Calls calls = loop.take();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "sync"), 1) << "one tick, the scripts standing still";
        if (automatic) {
            ASSERT_EQ(loop.world().optionActions.size(), 1u);
            EXPECT_EQ(loop.world().optionActions[0].text, "difficulty:1");
            EXPECT_TRUE(loop.world().options()->closed);
        } else {
            EXPECT_TRUE(loop.world().optionActions.empty());
            EXPECT_FALSE(loop.world().options()->closed);
        }
    }
}
