/*
 * Runs the show, key and freeze commands of the scripts against a small built game and checks the
 * state they leave in the World. The show cases follow one path: STARTFLIC opens a show, RUNFLIC
 * arms it, and advance() then stands in for the game tick, so that index, picture and running can
 * be read after each step. The keyboard cases put keys into show.keyQueue or capture the keyboard,
 * and the freeze cases move vm->tick by hand between FREEZE and THAW. The last case uses a
 * FlicPlayer without a game and looks at the pixels it draws.
 */
#include "core/data/CutScenePlayer.hpp"

#include <gtest/gtest.h>

#include "core/data/Framebuffer.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/SessionRecorder.hpp"
#include "core/world/Settings.hpp"
#include "demo/FlicWriter.hpp"
#include "tests/support/WorldFixture.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

// A small show whose frame i is filled with colour i + 1.
Bytes show(int frames, int width = 8, int height = 4) {
    FlicWriter flc;
    flc.width = static_cast<std::uint16_t>(width);
    flc.height = static_cast<std::uint16_t>(height);
    Bytes palette(768);
    for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<std::uint8_t>(i);
    for (int i = 0; i < frames; ++i) {
        // Colours start at 1 so that after n steps both the index and the shown colour are n, and
        // 0 is left for a picture that has not been drawn yet.
        const Bytes pixels(static_cast<std::size_t>(width * height), static_cast<std::uint8_t>(i + 1));
        // The palette travels with the first frame alone and stays in force, because later frames
        // carry pixels and no colour chunk.
        if (i == 0) flc.frame({FlicWriter::color256(palette), FlicWriter::byteRun(pixels, width, height)});
        else flc.frame({FlicWriter::byteRun(pixels, width, height)});
    }
    return flc.build();
}

// A started game plus one script process that serves as the caller of the commands. `world` refers
// into `game`, and members are initialised in the order they are declared, so `game` has to stay
// first.
struct ShowGame {
    RunningGame game;
    World& world;
    std::shared_ptr<ScriptProcess> caller;

    explicit ShowGame(GameBuilder builder = GameBuilder::smallGame())
        : game(RunningGame::start(builder.withInputBlocks())), world(*game.world) {
        // The scripts are loaded before the spawn, so that TITLE_LOAD can be found by its name.
        game.loadScripts();
        caller = game.vm->spawn(ScriptValue("TITLE_LOAD"));
    }
    // A game with one good show of ten frames, stored under a mixed-case name to try the lookup,
    // and one of three bytes, far below the 128 an FLC header takes. SCENE waits 100 ticks and
    // advance() leaves the VM's tick alone, so when the scene ends in a test it is the show's end
    // that did it.
    static GameBuilder withShows() {
        GameBuilder g = GameBuilder::smallGame();
        g.shows["Intro"] = show(10);
        g.shows["BROKEN"] = Bytes{1, 2, 3};
        g.scripts["SCENE.SCP"] = "{SCENE\nWAIT 100\n}\n";
        g.levelScripts["TITLE"].push_back("SCENE.scr");
        return g;
    }
    // What the tick does for an open show.
    void advance() {
        // Works on its own copy of the pointer, so the player passed on below does not depend on
        // world.show.flic staying set during the advance.
        const auto flic = world.show.flic;
        if (!flic) return;
        // The clock gains 2 per call, and frame intervals are measured in these units: an interval
        // of 4 gives one frame every second call. It also runs on while the show is stopped or not
        // yet armed.
        world.show.clock += 2;
        if (flic->running && flic->armed) advanceFlic(world, *flic);
    }
    // One pixel is enough, as every frame is a flat colour. Needs an open show with a frame
    // decoded; at() throws if the picture is empty.
    std::int64_t frameColour() const { return world.show.flic->frame->pixels.at(0); }
};

} // namespace

TEST(CutScenePlayerTest, StartFlicFindsTheShowInAnyCaseAndWarnsOnce) {
    ShowGame t(ShowGame::withShows());
    callShow(t.world, "STARTFLIC", scriptArgs({"intro"}), t.caller);
    ASSERT_TRUE(t.world.flicOpen());
    EXPECT_EQ(t.world.show.flic->name, "INTRO");
    EXPECT_FALSE(t.world.show.flic->armed);

    // Four failing calls leave two warnings, so a message that repeats is kept once. The intro
    // opened above is gone afterwards too: a STARTFLIC that cannot open its file leaves no show
    // behind.
    for (int i = 0; i < 2; ++i) {
        callShow(t.world, "STARTFLIC", scriptArgs({"missing"}), t.caller);
        callShow(t.world, "STARTFLIC", scriptArgs({"Broken"}), t.caller);
    }
    EXPECT_FALSE(t.world.flicOpen());
    // The message quotes the name as the script wrote it, while the path is in capitals.
    EXPECT_EQ(t.world.warnings, (std::vector<std::string>{"STARTFLIC missing: cannot open SHOW/MISSING.SHO",
                                                          "STARTFLIC Broken: cannot open SHOW/BROKEN.SHO"}));
    // Opens a show again so that STOPFLIC has something to close.
    callShow(t.world, "STARTFLIC", scriptArgs({"intro"}), t.caller);
    callShow(t.world, "STOPFLIC", {}, t.caller);
    EXPECT_FALSE(t.world.flicOpen());
}

TEST(CutScenePlayerTest, AShowPlaysAFramePerTickAndEndsAfterItsLast) {
    ShowGame t(ShowGame::withShows());
    callShow(t.world, "STARTFLIC", scriptArgs({"INTRO"}), t.caller);
    // RUNFLIC returns the handle of the process it made for the named block, which vm->process
    // turns back into the process. The name is matched in any case.
    const std::int64_t handle = callShowFunction(t.world, "RUNFLIC", scriptArgs({"scene"}), t.caller);
    const auto scene = t.game.vm->process(handle);
    ASSERT_NE(scene, nullptr);
    EXPECT_TRUE(scene->scene);
    // The scene takes over the current figure of the process that started it.
    EXPECT_EQ(scene->curFig, t.caller->curFig);
    // After tick n the show stands at index n with colour n. The scene is still alive after the
    // tenth tick, although the last frame is already on show.
    for (int tick = 1; tick <= 10; ++tick) {
        t.advance();
        EXPECT_EQ(t.world.show.flic->index, tick);
        EXPECT_EQ(t.frameColour(), tick);
        EXPECT_TRUE(t.world.sceneAlive());
    }
    // The eleventh advance finds no frame left: the index stays at 10, running is cleared and the
    // scene ends with it.
    t.advance();
    EXPECT_EQ(t.world.show.flic->index, 10);
    EXPECT_FALSE(t.world.show.flic->running);
    EXPECT_FALSE(t.world.sceneAlive());
    EXPECT_TRUE(t.world.flicOpen()); // an ended show keeps its last frame
}

TEST(CutScenePlayerTest, FrameRatesAndLimits) {
    struct Case {
        std::vector<ScriptValue> rate; // SETFLICRATE arguments; none: not called
        // Second argument of RUNFLIC: 0 sets no limit, while 5 stops the show at its fifth frame.
        std::int64_t limit;
        int ticks;
        std::int64_t index;
        bool running;
    };
    // Six ticks move the clock by 12, so an interval of 4 gives 12 / 4 = 3 frames and 3 gives 4. A
    // rate of 65537 is kept as 65537 - 65536 = 1, less than the 2 units of a tick, and still
    // yields one frame per tick. With limit 5 the ticks after the fifth change nothing.
    const std::vector<Case> cases{
        {{}, 0, 6, 6, true},
        {{4}, 0, 6, 3, true},
        {{3}, 0, 6, 4, true},
        {{65537}, 0, 6, 6, true},
        {{ScriptValue("fast")}, 0, 6, 6, true},
        {{}, 5, 7, 5, false},
    };
    for (const Case& c : cases) {
        ShowGame t(ShowGame::withShows());
        callShow(t.world, "STARTFLIC", scriptArgs({"INTRO"}), t.caller);
        callShowFunction(t.world, "RUNFLIC", scriptArgs({"NONE", c.limit}), t.caller);
        // A string in the rate marks the case where SETFLICRATE is called without arguments, which
        // is not the same as leaving the call out. The word itself is not passed on.
        if (!c.rate.empty()) callShow(t.world, "SETFLICRATE", c.rate[0].isStr() ? std::vector<ScriptValue>{} : c.rate, t.caller);
        for (int i = 0; i < c.ticks; ++i) t.advance();
        EXPECT_EQ(t.world.show.flic->index, c.index);
        EXPECT_EQ(t.world.show.flic->running, c.running);
    }
    // Intervals of 1 and 0 both show a frame per tick, so the index above cannot tell them apart
    // and the stored interval is read here.
    ShowGame rate(ShowGame::withShows());
    callShow(rate.world, "STARTFLIC", scriptArgs({"INTRO"}), rate.caller);
    callShow(rate.world, "SETFLICRATE", scriptArgs({65537}), rate.caller);
    EXPECT_EQ(rate.world.show.flic->interval, 1);
    callShow(rate.world, "SETFLICRATE", {}, rate.caller);
    EXPECT_EQ(rate.world.show.flic->interval, 0);
}

// The second argument of RUNFLIC may also name a global variable. Its value counts frames from
// zero, so 7 asks for the eighth frame, which is index 8.
TEST(CutScenePlayerTest, AVariableDrivesTheFrameForwardOnly) {
    ShowGame t(ShowGame::withShows());
    t.game.vm->setGlobal("_frame", 7);
    callShow(t.world, "STARTFLIC", scriptArgs({"INTRO"}), t.caller);
    callShowFunction(t.world, "RUNFLIC", scriptArgs({"NONE", "_FRAME"}), t.caller);
    // The name is stored in lower case, so _FRAME reaches the global set as _frame.
    EXPECT_EQ(t.world.show.flic->variable, "_frame");
    // A single advance goes from index 0 straight to 8; the rate of one frame per tick does not
    // hold it back.
    t.advance();
    EXPECT_EQ(t.world.show.flic->index, 8);
    EXPECT_EQ(t.frameColour(), 8);
    // 3 asks for index 4, which lies behind the 8 already shown, so the picture stays and the show
    // goes on running.
    t.game.vm->setGlobal("_frame", 3);
    t.advance();
    EXPECT_EQ(t.world.show.flic->index, 8);
    EXPECT_TRUE(t.world.show.flic->running);
    // A value past the end stops at the last frame. Unlike a show that plays by itself, this one
    // keeps running there, since the variable decides when it is done.
    t.game.vm->setGlobal("_frame", 400);
    t.advance();
    EXPECT_EQ(t.world.show.flic->index, 10);
    EXPECT_TRUE(t.world.show.flic->running);
}

TEST(CutScenePlayerTest, FlicLoopReturnsToTheMark) {
    ShowGame t(ShowGame::withShows());
    callShow(t.world, "FLICLOOP", scriptArgs({"MARK"}), t.caller); // no show: nothing
    callShow(t.world, "STARTFLIC", scriptArgs({"INTRO"}), t.caller);
    callShow(t.world, "FLICLOOP", {}, t.caller); // no mark yet: nothing
    callShowFunction(t.world, "RUNFLIC", scriptArgs({"NONE"}), t.caller);
    for (int i = 0; i < 4; ++i) t.advance();
    // Marks index 4. The three advances that follow lead to 7, so the loop has somewhere to return
    // from.
    callShow(t.world, "FLICLOOP", scriptArgs({"MARK"}), t.caller);
    for (int i = 0; i < 3; ++i) t.advance();
    EXPECT_EQ(t.world.show.flic->index, 7);
    // Going back takes effect inside the call: index and picture are those of the mark before the
    // next advance, which then continues with frame 5.
    callShow(t.world, "FLICLOOP", {}, t.caller);
    EXPECT_EQ(t.world.show.flic->index, 4);
    EXPECT_EQ(t.frameColour(), 4);
    t.advance();
    EXPECT_EQ(t.frameColour(), 5);
}

// The comparison is exact, so other case or a trailing blank makes the word an ordinary argument,
// and the call loops back as it does without one.
TEST(CutScenePlayerTest, FlicLoopMarksOnlyOnTheWordInCapitals) {
    // The mark is set at index 2; at index 5 the word given either marks anew (stays 5) or loops back to 2.
    const struct {
        const char* word;
        std::int64_t index;
    } cases[] = {{"MARK", 5}, {"mark", 2}, {"Mark", 2}, {"MARK ", 2}, {"", 2}, {"LOOP", 2}};
    for (const auto& c : cases) {
        ShowGame t(ShowGame::withShows());
        callShow(t.world, "STARTFLIC", scriptArgs({"INTRO"}), t.caller);
        callShowFunction(t.world, "RUNFLIC", scriptArgs({"NONE"}), t.caller);
        for (int i = 0; i < 2; ++i) t.advance();
        callShow(t.world, "FLICLOOP", scriptArgs({"MARK"}), t.caller);
        for (int i = 0; i < 3; ++i) t.advance();
        ASSERT_EQ(t.world.show.flic->index, 5);
        callShow(t.world, "FLICLOOP", scriptArgs({c.word}), t.caller);
        EXPECT_EQ(t.world.show.flic->index, c.index) << '"' << c.word << '"';
        // Marking anew moves the mark to 5 and looping back leaves it at 2, so one expected number
        // serves for both index and mark.
        EXPECT_EQ(t.world.show.flic->mark, c.index) << '"' << c.word << '"';
    }
}

// The first argument is the scan code and the ones after it are combined into one set of flags, as
// in 64 + 128 = 192.
TEST(CutScenePlayerTest, AddKeyQueuesOneKeystroke) {
    ShowGame t;
    callShow(t.world, "ADDKEY", scriptArgs({31, 64, 128}), t.caller);
    callShow(t.world, "ADDKEY", {}, t.caller);
    // The scan code keeps its low byte: 256 + 31 becomes 31. The list counts as one argument worth
    // 1 + 2, so the flags are 3 + 4 + 8 + 16 = 31, and the 32 in sixth place does not get in.
    callShow(t.world, "ADDKEY", scriptArgs({256 + 31, ScriptValue::list({1, 2}), 4, 8, 16, 32}), t.caller);
    using Keys = std::vector<std::pair<std::int64_t, std::int64_t>>;
    EXPECT_EQ(t.world.show.keyQueue, (Keys{{31, 192}, {0, 0}, {31, 31}}));
    // Both commands leave the queue as it was.
    callShow(t.world, "MENU", {}, t.caller);
    callShow(t.world, "UNMENU", {}, t.caller);
    EXPECT_EQ(t.world.show.keyQueue.size(), 3u);
}

TEST(CutScenePlayerTest, FeedingTheQueueIsUnrecordedAndLaterKeysWait) {
    ShowGame t;
    auto recorder = std::make_shared<SessionRecorder>("rec");
    t.world.recorder = recorder;
    std::vector<std::int64_t> depths;
    // The gamma key's settings callback stands in for a hook that queues another key while the queue is fed.
    t.world.settings->onChange = [&] {
        depths.push_back(recorder->depth);
        // This append happens while feedKeyQueue is at work. A feed that walked the live vector
        // would risk invalid iterators, or would handle the new key in the same tick.
        t.world.show.keyQueue.emplace_back(57, 0);
    };
    t.world.show.keyQueue = {{52, 12}, {0, 0}};
    feedKeyQueue(t.world);
    // One entry shows that the callback ran once, for key 52 and not for the zero key. A depth
    // above 0 marks input that comes from inside the game, and it must be back at 0 after the
    // feed.
    EXPECT_EQ(depths, (std::vector<std::int64_t>{3})); // the feed, keyEvent and keyDown
    EXPECT_EQ(recorder->depth, 0);
    using Keys = std::vector<std::pair<std::int64_t, std::int64_t>>;
    EXPECT_EQ(t.world.show.keyQueue, (Keys{{57, 0}}));
    EXPECT_TRUE(t.world.keyPending.empty());
    // Key 57 now goes to keyPending. It changes no setting, so the callback adds nothing and the
    // queue ends up empty.
    feedKeyQueue(t.world);
    EXPECT_EQ(t.world.keyPending.size(), 1u);
    EXPECT_TRUE(t.world.show.keyQueue.empty());
}

TEST(CutScenePlayerTest, AKeyHookThatAddsKeysGetsThemTheNextTick) {
    GameBuilder g = GameBuilder::smallGame();
    // The block queues key 32 each time it runs, so a feed that went on until the queue was empty
    // would not end. ~0 is its first argument, the scan code.
    g.scripts["HOOK.SCP"] = "{QUEUEHOOK\n_hook_runs += 1\n_hook_scan = ~0\nADDKEY 32 0\n}\n";
    g.levelScripts["TITLE"].push_back("HOOK.scr");
    ShowGame t(g);
    captureKeyboard(t.world, t.caller, scriptArgs({"QUEUEHOOK"}));
    ASSERT_EQ(t.world.show.keyHook, "QUEUEHOOK");
    using Keys = std::vector<std::pair<std::int64_t, std::int64_t>>;
    t.world.show.keyQueue = {{30, 0}};

    feedKeyQueue(t.world);
    EXPECT_EQ(t.game.vm->globals.at("_hook_runs"), ScriptValue(1));
    EXPECT_EQ(t.game.vm->globals.at("_hook_scan"), ScriptValue(30));
    EXPECT_EQ(t.world.show.keyQueue, (Keys{{32, 0}})) << "queued for the next tick";
    EXPECT_EQ(t.world.keysCaptured, (std::vector<std::int64_t>{30}));

    // The second feed handles the 32 left by the first run, and that run queues another, so the
    // queue looks the same again while the count and keysCaptured have grown.
    feedKeyQueue(t.world);
    EXPECT_EQ(t.game.vm->globals.at("_hook_runs"), ScriptValue(2));
    EXPECT_EQ(t.game.vm->globals.at("_hook_scan"), ScriptValue(32));
    EXPECT_EQ(t.world.keysCaptured, (std::vector<std::int64_t>{30, 32}));
    EXPECT_EQ(t.world.show.keyQueue, (Keys{{32, 0}}));
}

TEST(CutScenePlayerTest, ThawShiftsLaterWakesByTheFrozenTicks) {
    ShowGame t;
    const auto sleeper = t.game.vm->spawn(ScriptValue("TITLE_LOAD"));
    const auto early = t.game.vm->spawn(ScriptValue("TITLE_LOAD"));
    const std::int64_t timer = t.game.vm->timedHandle(50, "level");
    // The freeze lasts from tick 100 to 110. The sleeper has 5 ticks to go when it starts and must
    // have 5 left after it: 105 + 10 = 115, seen from 110.
    t.game.vm->tick = 100;
    sleeper->wake = 105;
    // The origin moves along with the wake, to 100, although it lies before the freeze.
    sleeper->origin = 90;
    // Already due when the freeze begins, so THAW must not push it back.
    early->wake = 99;
    callShow(t.world, "FREEZE", {}, t.caller);
    EXPECT_TRUE(sleeper->suspended);
    // The process that froze the rest goes on, as it has to be able to reach THAW.
    EXPECT_FALSE(t.caller->suspended);
    EXPECT_FALSE(t.game.vm->process(timer)->suspended); // native timers keep running
    EXPECT_TRUE(t.world.isFrozen());
    EXPECT_EQ(t.world.show.frozenSince, 100);

    t.game.vm->tick = 110;
    // During a freeze the world clock stands at the tick the freeze began. After THAW it is the
    // tick less all frozen ticks, 110 - 10 = 100, so it continues without a jump.
    EXPECT_EQ(t.world.show.worldClock(t.game.vm->tick), 100);
    callShow(t.world, "THAW", {}, t.caller);
    EXPECT_FALSE(sleeper->suspended);
    EXPECT_EQ(sleeper->wake, 115);
    EXPECT_EQ(sleeper->origin, 100);
    EXPECT_EQ(early->wake, 99);
    EXPECT_EQ(t.world.show.frozenTicks, 10);
    EXPECT_EQ(t.world.show.worldClock(t.game.vm->tick), 100);
    EXPECT_FALSE(t.world.isFrozen());
    EXPECT_TRUE(t.world.show.freezeMarks.empty());

    callShow(t.world, "THAW", {}, t.caller); // without FREEZE only the flag
    EXPECT_EQ(t.world.show.frozenTicks, 10);
}

// The second process is spawned between the two FREEZE calls, so the second call has to suspend it
// without losing what was noted for the first.
TEST(CutScenePlayerTest, ANestedFreezeKeepsTheEarlierMarks) {
    ShowGame t;
    const auto first = t.game.vm->spawn(ScriptValue("TITLE_LOAD"));
    callShow(t.world, "FREEZE", {}, t.caller);
    const auto second = t.game.vm->spawn(ScriptValue("TITLE_LOAD"));
    t.game.vm->tick = 5;
    callShow(t.world, "FREEZE", {}, t.caller);
    // frozenSince keeps the tick of the outermost freeze, while freezeTick takes that of the
    // latest one.
    EXPECT_EQ(t.world.show.frozenSince, 0);
    EXPECT_EQ(t.world.show.freezeTick, 5);
    t.game.vm->tick = 9;
    // One THAW ends both freezes. The time counted is 9 - 0 = 9, from the first FREEZE, and not 9
    // - 5 = 4.
    callShow(t.world, "THAW", {}, t.caller);
    EXPECT_FALSE(first->suspended);
    EXPECT_FALSE(second->suspended);
    EXPECT_EQ(t.world.show.frozenTicks, 9);
}

// Adding the 10 frozen ticks to the largest value would overflow, which is undefined for signed
// integers, and a wrapped negative wake would count as long past. The shift has to stop at the
// limit.
TEST(CutScenePlayerTest, AFrozenWakeNearTheLargestTickStaysThere) {
    ShowGame t;
    const auto sleeper = t.game.vm->spawn(ScriptValue("TITLE_LOAD"));
    sleeper->wake = std::numeric_limits<std::int64_t>::max();
    callShow(t.world, "FREEZE", {}, t.caller);
    t.game.vm->tick = 10;
    callShow(t.world, "THAW", {}, t.caller);
    EXPECT_EQ(sleeper->wake, std::numeric_limits<std::int64_t>::max());
}

TEST(CutScenePlayerTest, InstallOptionsAndFunctions) {
    GameBuilder g = GameBuilder::smallGame();
    // Covers blanks around the equals sign, a second value after a comma, quotes, a number too big
    // for 64 bits, an empty value and plain words.
    g.installOpt = "Volume = 220,5\nMOUSE=Y\nquoted=\"12 x\"\nhuge=99999999999999999999\nblank= , \nword = ab\n";
    ShowGame t(g);
    struct Case {
        const char* key;
        std::int64_t value;
    };
    // A value starting with digits gives that number, otherwise the code of its first character
    // counts: Y is 89 and ab gives 97. The file has no language line, so 69, the letter E, comes
    // from the settings, as the change to G below confirms.
    for (const Case& c : std::vector<Case>{{"Language", 69},
                                           {"volume", 220},
                                           {"mouse", 89},
                                           {"QUOTED", 12},
                                           {"huge", 0},
                                           {"blank", 0},
                                           {"word", 97},
                                           {"missing", 0}}) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(callShowFunction(t.world, "GETOPTDATA", scriptArgs({c.key}), t.caller), c.value);
    }
    t.world.settings->language = "G";
    EXPECT_EQ(callShowFunction(t.world, "GETOPTDATA", scriptArgs({"language"}), t.caller), 71);
    // Read once per World.
    t.game.folder->writeText("INSTALL.OPT", "volume=7\n");
    EXPECT_EQ(callShowFunction(t.world, "GETOPTDATA", scriptArgs({"volume"}), t.caller), 220);
    EXPECT_EQ(callShowFunction(t.world, "GETOPTDATA", {}, t.caller), 0);

    // Either of the bits 64 and 128 counts as pressed. Other bits such as 256 do not disturb the
    // test, and 12 has neither.
    EXPECT_EQ(callShowFunction(t.world, "WASALTPRESSED", scriptArgs({64}), t.caller), 1);
    EXPECT_EQ(callShowFunction(t.world, "WASALTPRESSED", scriptArgs({128 + 256}), t.caller), 1);
    EXPECT_EQ(callShowFunction(t.world, "WASALTPRESSED", scriptArgs({12}), t.caller), 0);
    EXPECT_EQ(callShowFunction(t.world, "WASALTPRESSED", {}, t.caller), 0);
    EXPECT_EQ(callShowFunction(t.world, "PLAYFLIC", scriptArgs({"INTRO"}), t.caller), 0);
    EXPECT_EQ(callShowFunction(t.world, "CREDITSSTATE", {}, t.caller), 0);

    ShowGame noFile;
    EXPECT_EQ(callShowFunction(noFile.world, "GETOPTDATA", scriptArgs({"volume"}), noFile.caller), 0);
}

// RUNFLIC hands back a process in both cases, so a script can wait on the handle. An unknown block
// gives one that is not a scene; a known block without an open show gives a scene that has not
// started.
TEST(CutScenePlayerTest, RunFlicWithoutAShowOrHandler) {
    ShowGame t(ShowGame::withShows());
    const std::int64_t timed = callShowFunction(t.world, "RUNFLIC", scriptArgs({"NO_SUCH"}), t.caller);
    ASSERT_NE(t.game.vm->process(timed), nullptr);
    EXPECT_FALSE(t.game.vm->process(timed)->scene);
    const std::int64_t waiting = callShowFunction(t.world, "RUNFLIC", scriptArgs({"SCENE"}), t.caller);
    const auto scene = t.game.vm->process(waiting);
    ASSERT_NE(scene, nullptr);
    EXPECT_TRUE(scene->scene);
    EXPECT_EQ(scene->pc, 0); // not run without a show

    // Started without a script VM there is no process to return, so the handle is 0, and a null
    // caller is accepted.
    const auto noVM = RunningGame::start(ShowGame::withShows(), "TITLE", false);
    EXPECT_EQ(callShowFunction(*noVM.world, "RUNFLIC", scriptArgs({"SCENE"}), nullptr), 0);
}

TEST(CutScenePlayerTest, CapturingTheKeyboard) {
    ShowGame t;
    // Sets an owner to look for later: the capture must remember it and pass it on to the hook's
    // process.
    t.caller->owner = "global";
    captureKeyboard(t.world, t.caller, scriptArgs({"keyhook"}));
    EXPECT_TRUE(t.world.keyboardCaptured);
    EXPECT_EQ(t.world.show.keyHook, "KEYHOOK");
    EXPECT_EQ(t.world.show.keyHookOwner, "global");
    // A second capture is refused and the first hook stays. Two refusals give one warning.
    captureKeyboard(t.world, t.caller, scriptArgs({"OTHER"}));
    captureKeyboard(t.world, t.caller, scriptArgs({"OTHER"}));
    EXPECT_EQ(t.world.show.keyHook, "KEYHOOK");
    EXPECT_EQ(t.world.warnings, (std::vector<std::string>{"CAPTUREKEYBOARD: the keyboard is already captured (error 0xd1)"}));

    t.world.setPlayerName("GUARD1");
    runKeyHook(t.world, 30, 1);
    const auto hook = t.world.show.keyHookProc;
    ASSERT_NE(hook, nullptr);
    // The hook runs for the player's figure at the time of the key press, not for the figure of
    // the process that captured the keyboard.
    EXPECT_EQ(hook->curFig, "GUARD1");
    EXPECT_EQ(hook->owner, "global");
    EXPECT_EQ(t.game.vm->globals.at("_hook_scan"), ScriptValue(30));

    releaseKeyboard(t.world);
    EXPECT_FALSE(t.world.keyboardCaptured);
    EXPECT_EQ(t.world.show.keyHook, std::nullopt);
    EXPECT_EQ(t.world.show.keyHookProc, nullptr);

    // An unknown block still captures the keyboard but leaves no hook, and a key press then starts
    // no process.
    captureKeyboard(t.world, t.caller, scriptArgs({"NOT_A_BLOCK"}));
    EXPECT_TRUE(t.world.keyboardCaptured);
    EXPECT_EQ(t.world.show.keyHook, std::nullopt);
    runKeyHook(t.world, 30, 0);
    EXPECT_EQ(t.world.show.keyHookProc, nullptr);
}

TEST(CutScenePlayerTest, DrawFrameCopiesTheTopLeftWithSixBitLevels) {
    FlicWriter flc;
    flc.width = 640;
    flc.height = 480;
    // Three levels show the rounding to six bits: 255 stays 255, 128 becomes level 32 and then 32
    // * 255 / 63 = 129 rounded down, and 3 falls to 0.
    Bytes palette(768, 0);
    palette[0] = 255;
    palette[1] = 128;
    palette[2] = 3;
    Bytes pixels(640 * 480);
    for (std::size_t y = 0; y < 480; ++y)
        for (std::size_t x = 0; x < 640; ++x) pixels[y * 640 + x] = static_cast<std::uint8_t>((x + y) % 251);
    flc.frame({FlicWriter::color256(palette), FlicWriter::byteRun(pixels, 640, 480)});
    FlicPlayer player("BIG", std::make_shared<const Bytes>(flc.build()));

    Framebuffer fb;
    // Filled with 9 so that the zeros below are seen to be written by drawFrame, which draws a
    // black picture before the first step.
    fb.pixels.fill(9);
    fb.palette.fill(9);
    player.drawFrame(fb);
    EXPECT_TRUE(std::all_of(fb.pixels.begin(), fb.pixels.end(), [](std::uint8_t p) { return p == 0; }));
    EXPECT_TRUE(std::all_of(fb.palette.begin(), fb.palette.end(), [](std::uint8_t p) { return p == 0; }));

    player.step();
    player.drawFrame(fb);
    EXPECT_EQ(fb.palette[0], 255);
    EXPECT_EQ(fb.palette[1], 129);
    EXPECT_EQ(fb.palette[2], 0);
    // Samples the edges and the middle of the 320x200 area. Its last pixel is (319 + 199) % 251 =
    // 16.
    for (std::size_t y : {0u, 100u, 199u})
        for (std::size_t x : {0u, 160u, 319u}) EXPECT_EQ(fb.pixels[y * 320 + x], (x + y) % 251);
}
