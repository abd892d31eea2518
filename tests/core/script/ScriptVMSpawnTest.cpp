#include <gtest/gtest.h>

#include "tests/core/script/VMHarness.hpp"

using namespace tarnveil;
using namespace tarnveil::vmtest;

namespace {

using Values = std::vector<ScriptValue>;
using Lines = std::vector<std::string>;

// An engine that is not a RecordingEngine.
class PlainEngine : public ScriptEngine {
public:
    ScriptValue call(CallKind, const std::string&, const std::vector<ScriptValue>&,
                     const std::shared_ptr<ScriptProcess>&) override {
        return 0;
    }
};

} // namespace

TEST(ScriptVMSpawnTest, SpawnByName) {
    VMHarness h;
    h.load("{INTRO\nSUSPEND\n{12\nSUSPEND");
    const auto p = h.vm->spawn("intro", {5, "x", 7});
    ASSERT_TRUE(p);
    EXPECT_EQ(p->block->name, "INTRO");
    EXPECT_EQ(p->handle, 1);
    EXPECT_EQ(p->owner, "level");
    EXPECT_EQ(p->wake, 0);
    EXPECT_EQ(Values(p->locals.begin(), p->locals.end()), (Values{5, 0, 7, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(h.vm->spawn(ScriptValue(13)));
    EXPECT_FALSE(h.vm->spawn("nope"));
    EXPECT_EQ(h.vm->spawn(ScriptValue(12))->block->name, "12");
    EXPECT_EQ(h.vm->warnings, (Lines{"tick 0: unknown block 13", "tick 0: unknown block 'nope'"}));
    EXPECT_EQ(h.vm->nextHandle, 3); // a failed spawn uses up no handle

    Values many;
    for (int i = 1; i <= 12; ++i) many.push_back(i);
    EXPECT_EQ(h.vm->spawn("INTRO", many)->locals[9], ScriptValue(10));
}

TEST(ScriptVMSpawnTest, ContextAndOwner) {
    VMHarness h;
    h.load("{B\nSUSPEND");
    const ScriptContext global{"HERO", "KEY", "global"};
    const auto a = h.vm->spawn("B", {}, global, false, std::string());
    EXPECT_EQ(a->owner, "global");
    EXPECT_EQ(a->curFig, "HERO");
    EXPECT_EQ(a->curItem, "KEY");
    EXPECT_EQ(h.vm->spawn("B", {}, global, false, std::string("level"))->owner, "level");
    EXPECT_EQ(h.vm->spawn("B", {}, std::nullopt, false, std::string("camera"))->owner, "camera");
}

TEST(ScriptVMSpawnTest, ProcessFunctionRunsRoutinesAtOnce) {
    VMHarness h;
    h.load("{R\n~0 = PROCESS CHILD 4 \"s\"\n~1 = PROCESS (\"CHILD\", (8, 9))\n~2 = PROCESS GHOST\nDEBUG ~0 ~1 ~2\n"
           "[T\n~0 = PROCESS CHILD 5\nDEBUG \"timeline\"\n"
           "{CHILD\nDEBUG ~0 ~1 ~2");
    h.vm->spawn("R", {}, ScriptContext{"HERO", std::nullopt, "global"}, true);
    h.vm->spawn("T", {}, std::nullopt, true);
    EXPECT_EQ(h.calls(), (Lines{"0 CHILD DEBUG 4 0 0", "0 CHILD DEBUG 8 9 0", "0 R DEBUG 2 3 0", "0 T DEBUG 'timeline'"}));
    EXPECT_EQ(h.vm->process(5)->owner, "level");
    EXPECT_EQ(h.vm->warnings, (Lines{"tick 0: unknown block 'GHOST'"}));
    h.vm->tickOnce();
    EXPECT_EQ(h.calls().back(), "0 CHILD DEBUG 5 0 0");
}

TEST(ScriptVMSpawnTest, SpawnAtLabel) {
    VMHarness h;
    h.load("{B\nDEBUG \"top\"\n:MIDDLE\nDEBUG ~0\nSUSPEND");
    const auto p = h.vm->spawnAt("b", "middle", {3});
    ASSERT_TRUE(p);
    EXPECT_EQ(h.calls(), (Lines{"0 B DEBUG 3"}));
    EXPECT_FALSE(h.vm->spawnAt("B", "NOPE"));
    EXPECT_FALSE(h.vm->spawnAt("NOPE", "MIDDLE"));
    EXPECT_TRUE(h.vm->warnings.empty());
    EXPECT_EQ(h.vm->nextHandle, 2);
}

TEST(ScriptVMSpawnTest, TimersAndNativeProcesses) {
    VMHarness h;
    const std::int64_t t0 = h.vm->timedHandle(0, "level");
    const std::int64_t t1 = h.vm->timedHandle(1, "global");
    const std::int64_t t90 = h.vm->timedHandle(90, "level");
    const std::int64_t forever = h.vm->nativeHandle("MISSILE", "level");
    int calls = 0;
    const std::int64_t custom = h.vm->nativeGenerator("FADE", "level", [&]() -> std::optional<std::int64_t> {
        if (++calls == 3) return std::nullopt;
        return 2;
    });
    EXPECT_EQ(h.handles(), (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(h.vm->process(t1)->owner, "global");
    EXPECT_EQ(h.vm->process(t0)->block->name, "TIMED");
    EXPECT_EQ(h.vm->process(forever)->block->kind, "native");
    EXPECT_EQ(calls, 1);
    h.vm->tickOnce();
    EXPECT_TRUE(h.vm->process(t0) && h.vm->process(t1));
    h.vm->tickOnce();
    EXPECT_FALSE(h.vm->process(t0) || h.vm->process(t1));
    EXPECT_EQ(calls, 1);
    h.vm->runTicks(3);
    EXPECT_FALSE(h.vm->process(custom));
    EXPECT_EQ(calls, 3);
    h.vm->runTicks(85);
    EXPECT_TRUE(h.vm->process(t90));
    h.vm->tickOnce();
    EXPECT_FALSE(h.vm->process(t90));
    EXPECT_EQ(h.vm->process(forever)->wake, 1000000000);
}

TEST(ScriptVMSpawnTest, SavedGameRestores) {
    VMHarness h;
    h.load("{B\nDEBUG 1\n:L\nDEBUG ~0\nSUSPEND");
    const auto block = h.vm->blocks.at("B");
    h.vm->nextHandle = 12;
    const auto p = h.vm->adopt(block, 1, 40, ScriptContext{"HERO", std::nullopt, "global"});
    EXPECT_EQ(h.vm->nextHandle, 41);
    EXPECT_EQ(p->pc, 1);
    EXPECT_EQ(p->owner, "global");
    EXPECT_TRUE(h.engine->log.empty()); // not run
    h.vm->adopt(block, 0, 5, std::nullopt);
    EXPECT_EQ(h.vm->nextHandle, 41);
    h.vm->adopt(block, 0, 40, std::nullopt); // the same handle again keeps its place
    EXPECT_EQ(h.handles(), (std::vector<std::int64_t>{40, 5}));

    const auto timed = h.vm->restoreTimedProcess(7, 3);
    EXPECT_EQ(timed->wake, 3);
    EXPECT_EQ(timed->owner, "level");
    const auto native = h.vm->restoreNativeProcess("MISSILE", 8);
    EXPECT_EQ(native->block->name, "MISSILE");
    EXPECT_EQ(h.vm->nextHandle, 41);
    // A saved handle at the very top: the next handle wraps like every script integer.
    h.vm->adopt(block, 0, INT64_MAX, std::nullopt);
    EXPECT_EQ(h.vm->nextHandle, INT64_MIN);
}

TEST(ScriptVMSpawnTest, ResumedRamp) {
    VMHarness h({{"_v", 0}});
    h.load("{B\nSUSPEND");
    const auto context = h.vm->spawn("B");
    const auto gen = h.vm->resumedRampStep(2, 5, 20, 10, context, ScriptExpr::variable("_v"), 40);
    EXPECT_EQ(gen(), 2);
    EXPECT_EQ(h.global("_v"), ScriptValue(0));
    EXPECT_EQ(gen(), 5);
    EXPECT_EQ(h.global("_v"), ScriptValue(30));
    EXPECT_EQ(gen(), std::nullopt);
    EXPECT_EQ(h.global("_v"), ScriptValue(40));
}

TEST(ScriptVMSpawnTest, RecordingEngineHooks) {
    VMHarness h;
    auto figure = std::make_shared<int>(7);
    h.engine->referent = figure;
    h.load("{B\nSUSPEND");
    const auto p = h.vm->spawn("B");
    EXPECT_EQ(p->referent.lock(), figure);
    h.vm->runTicks(2);
    EXPECT_EQ(h.engine->walks, 2);

    const auto vm = ScriptVM::create(std::make_shared<PlainEngine>(), nullptr);
    vm->load(fixtures::decodeScriptText("{B\nSUSPEND", ScriptSymbols()));
    const auto q = vm->spawn("B", {}, std::nullopt, true);
    EXPECT_TRUE(q->referent.expired());
    vm->tickOnce();
    EXPECT_EQ(vm->tick, 1);
}

// Each OTHER starts another and then calls a third: the chains put off past the run depth start their own
// chains the next tick, so without a bound the table grows a hundredfold a tick.
TEST(ScriptVMSpawnTest, RunawaySpawningStopsAtTheTableBound) {
    VMHarness h;
    h.load("{MAIN\nCALL OTHER\n[OTHER\nPROCESS OTHER\nCALL OTHER\n");
    ASSERT_TRUE(h.vm->fire("MAIN"));
    std::size_t most = 0;
    for (int i = 0; i < 10; ++i) {
        h.vm->tickOnce();
        most = std::max(most, h.vm->processes().size());
        EXPECT_LE(h.vm->processes().size(), ScriptVM::maxProcesses);
    }
    // The walks end with a slot or so freed by the last process to finish.
    EXPECT_GE(most, ScriptVM::maxProcesses - 10);
    EXPECT_EQ(h.vm->warnings, (Lines{"tick 0: OTHER: started more than 100 levels deep; it runs in the next tick",
                                     "tick 0: OTHER: process table full"}));
}

TEST(ScriptVMSpawnTest, FullTableRefusesEveryKindOfStart) {
    VMHarness h;
    h.load("{IDLE\nSUSPEND\n");
    for (std::size_t i = 0; i < ScriptVM::maxProcesses; ++i) ASSERT_TRUE(h.vm->spawn("IDLE"));
    const std::int64_t next = h.vm->nextHandle;
    EXPECT_FALSE(h.vm->spawn("IDLE"));
    EXPECT_FALSE(h.vm->fire("IDLE"));
    EXPECT_EQ(h.vm->nextHandle, next); // a refused spawn uses up no handle
    // A native activity still gets a handle, but it names no process, so waiting on it ends at once.
    const std::int64_t timer = h.vm->timedHandle(30, "level");
    EXPECT_FALSE(h.vm->process(timer));
    EXPECT_FALSE(h.vm->process(h.vm->nativeHandle("Fade", "level")));
    EXPECT_EQ(h.vm->processes().size(), ScriptVM::maxProcesses);
    EXPECT_EQ(h.vm->warnings, (Lines{"tick 0: IDLE: process table full", "tick 0: TIMED: process table full",
                                     "tick 0: Fade: process table full"}));

    // Room again once processes finish; the order of the rest is kept.
    for (std::int64_t handle = 1; handle <= 6000; ++handle) h.vm->stop(h.vm->process(handle));
    const auto again = h.vm->spawn("IDLE");
    ASSERT_TRUE(again);
    const auto order = h.handles();
    ASSERT_EQ(order.size(), ScriptVM::maxProcesses - 6000 + 1);
    EXPECT_EQ(order.front(), 6001);
    EXPECT_EQ(order.back(), again->handle);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
}

// Scripts that start processes while the table is full go on with 0 for each refused start, and each refusal
// is warned once however often it happens.
TEST(ScriptVMSpawnTest, ScriptStartsIntoAFullTableGiveZeroAndWarnOnce) {
    VMHarness h({{"_v", 9}});
    h.load("{FULL\n:TOP\n~0 = CALL LEAF\n~1 = PROCESS LEAF\n~2 = MODIFYVAREVERYNTH _V, 1, 0, 5, 1\n"
           "DEBUG ~0 ~1 ~2\nLOOP TOP 3\n{LEAF\nRETURN 7\n{IDLE\nSUSPEND\n");
    const auto full = h.vm->spawn("FULL");
    ASSERT_TRUE(full);
    while (h.vm->processes().size() < ScriptVM::maxProcesses) ASSERT_TRUE(h.vm->spawn("IDLE"));
    h.vm->run(full);
    EXPECT_TRUE(full->done);
    EXPECT_EQ(h.argsOf("DEBUG"), (std::vector<Values>(3, Values{0, 0, 0})));
    EXPECT_EQ(h.global("_v"), ScriptValue(9));
    EXPECT_EQ(h.vm->warnings,
              (Lines{"tick 0: LEAF: process table full", "tick 0: MODIFYVAREVERYNTH: process table full"}));

    // With room again the same starts work.
    for (int i = 0; i < 10; ++i) h.vm->stop(h.vm->processes().back());
    const auto again = h.vm->spawn("FULL", {}, std::nullopt, true);
    ASSERT_TRUE(again);
    ASSERT_EQ(h.argsOf("DEBUG").size(), 6u);
    const Values last = h.argsOf("DEBUG")[3];
    ASSERT_EQ(last.size(), 3u);
    EXPECT_EQ(last[0], ScriptValue(7));
    EXPECT_TRUE(last[1].isInt() && last[1].asInt() > 0);
    EXPECT_TRUE(last[2].isInt() && last[2].asInt() > 0);
}

TEST(ScriptVMSpawnTest, StartsRunAtOnceAreBoundedPerTick) {
    // Every LEAF start is run at once and each one calls another at once: past the per-tick bound the rest
    // wait for the next tick instead of nesting the work of whole statement budgets.
    VMHarness h;
    h.load("{LOOP\n:TOP\nCALL LEAF\nJUMP TOP\n{LEAF\nRETURN 1\n");
    ASSERT_TRUE(h.vm->fire("LOOP"));
    const std::string warning = "tick 0: LEAF: more than " + std::to_string(ScriptVM::maxStartsPerTick) +
                                " processes started in one tick; it runs in the next tick";
    EXPECT_EQ(std::count(h.vm->warnings.begin(), h.vm->warnings.end(), warning), 1);
    EXPECT_LE(h.vm->processes().size(), 2u);
}

// The bound counts the starts of one tick: the start put off runs in the walk, and the next tick has the whole
// bound again.
TEST(ScriptVMSpawnTest, StartBoundIsCountedAfreshEachTick) {
    VMHarness h({{"_n", 0}});
    h.load("{LOOP\n:TOP\nCALL LEAF\nJUMP TOP\n{LEAF\n_n += 1\nRETURN 1\n");
    constexpr std::int64_t bound = ScriptVM::maxStartsPerTick;
    ASSERT_TRUE(h.vm->fire("LOOP")); // LOOP's own start is the first of tick 0
    EXPECT_EQ(h.global("_n"), ScriptValue(bound - 1));
    h.vm->tickOnce(); // tick 0: its bound is spent; the LEAF put off runs in the walk
    EXPECT_EQ(h.global("_n"), ScriptValue(bound));
    h.vm->tickOnce(); // tick 1: LOOP goes on with a fresh bound
    EXPECT_EQ(h.global("_n"), ScriptValue(2 * bound));
    EXPECT_EQ(h.vm->warnings.size(), 1u); // the same warning is not repeated
}
