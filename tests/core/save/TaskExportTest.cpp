/*
 * Checks how live script processes become the task records of a saved game. Each test starts a
 * TaskGame, spawns processes by block name, runs them, and sets ticks, wake times, locals or
 * handles by hand to reach an exact state. The records are then read back through exportTasks and
 * the world's exportState. Positions are compared with the source offsets of a block's statements,
 * so they follow the script text in the builder.
 */
#include <gtest/gtest.h>

#include <limits>

#include "core/save/StateExport.hpp"
#include "core/script/ScriptFile.hpp"
#include "tests/support/WorldFixture.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

// The small game with the input blocks and "TASKS.scr" on its title level.
struct TaskGame {
    // The two references below point into game, so it must stay declared first: members are
    // initialised in declaration order.
    RunningGame game;
    World& world;
    ScriptVM& vm;

    TaskGame() : game(RunningGame::start(builder())), world(*game.world), vm(*game.vm) { game.loadScripts(); }

    static GameBuilder builder() {
        GameBuilder g = GameBuilder::smallGame().withInputBlocks();
        g.defs.var("_v", "0");
        std::string many = "{MANY\n";
        // Twelve declarations over ten names: i % 10 repeats ~0 and ~1, and the local count
        // expected for MANY further down is 10.
        for (int i = 0; i < 12; ++i) many += "LOCALVAR ~" + std::to_string(i % 10) + "\n";
        many += "WAIT 1\n}\n";
        g.scripts["TASKS.SCP"] = "{WORKER\nLOCALVAR ~0\nWAIT 30\n~2 = 7\nWAIT 1\n}\n"
                                 "{PARENT\n~0 = CALL CHILD\n}\n"
                                 "{CHILD\nWAIT 100\n}\n"
                                 "{RAMP\n~0 = MODIFYVAREVERYNTH _v, 10, 0, 50, 3\nWAIT 100\n}\n" +
                                 many;
        g.levelScripts["TITLE"].push_back("TASKS.scr");
        return g;
    }

    std::shared_ptr<ScriptProcess> spawn(const std::string& block) { return vm.spawn(ScriptValue(block)); }

    // The source offsets of a block's statements, in file order.
    std::vector<std::int64_t> offsets(const std::string& block) const {
        const auto& b = vm.blocks.at(block);
        std::vector<std::int64_t> out;
        // The positions cover the whole file, so statements of other blocks are dropped by
        // comparing block pointers. The lock is not tested, so the block's file must still be
        // loaded.
        for (const auto& position : b->file.lock()->positions()) {
            if (position.block == b.get()) out.push_back(position.offset);
        }
        return out;
    }

    std::vector<SaveWrite::TaskState> tasks() const { return exportTasks(world); }
    // Exports afresh on each call, so a record is a snapshot and must be fetched again after a
    // process changes. A handle with no record marks the test failed but lets it go on with a
    // default record of handle 0.
    SaveWrite::TaskState task(std::int64_t handle) const {
        for (const auto& t : tasks()) {
            if (t.handle == handle) return t;
        }
        ADD_FAILURE() << "no task " << handle;
        return SaveWrite::TaskState(0);
    }
};

} // namespace

TEST(TaskExportTest, ScriptProcessesGiveSourceOffsetsWaitsAndLocals) {
    TaskGame t;
    const auto o = t.offsets("WORKER"); // LOCALVAR, WAIT 30, ~2 = 7, WAIT 1
    ASSERT_EQ(o.size(), 4u);
    const auto worker = t.spawn("WORKER");
    // With curItem empty, cur comes from curFig in upper case; once curItem is set further down,
    // it wins.
    worker->curItem = "";
    worker->curFig = "guard";
    worker->cameras = {"cam1"};
    worker->figIndex = 3;

    // At the routine's first statement: no statement before it.
    SaveWrite::TaskState task = t.task(worker->handle);
    EXPECT_EQ(task.pc, o[0]);
    EXPECT_EQ(task.pc0, o[0]);
    EXPECT_EQ(task.script, "TASKS.SCP");
    EXPECT_EQ(task.block, *t.vm.blocks.at("WORKER")->defid + 1);
    EXPECT_EQ(task.cur, "GUARD");
    EXPECT_EQ(task.cameras, std::vector<std::string>{"CAM1"});
    EXPECT_EQ(task.figIndex, 3);
    EXPECT_EQ(task.nlocals, 1);
    EXPECT_EQ(task.locals, std::vector<std::int64_t>(10, 0));

    // Asleep in WAIT 30 until tick 130 at tick 100.
    t.vm.run(worker);
    t.vm.tick = 100;
    worker->wake = 130;
    worker->locals[2] = ScriptValue(7);
    // A text local exports as 0 and does not raise nlocals, which is 3 because the last non-zero
    // number sits at index 2.
    worker->locals[4] = ScriptValue(std::string("text"));
    worker->curItem = "sword";
    worker->suspended = true;
    task = t.task(worker->handle);
    EXPECT_EQ(task.pc, o[2]);
    EXPECT_EQ(task.pc0, o[1]);
    EXPECT_EQ(task.wait, 30);
    EXPECT_EQ(task.locals, (std::vector<std::int64_t>{0, 0, 7, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(task.nlocals, 3);
    EXPECT_EQ(task.cur, "SWORD");
    EXPECT_TRUE(task.suspended);
    // A wake time 10 ticks in the past gives 0, not -10.
    worker->wake = 90;
    EXPECT_EQ(t.task(worker->handle).wait, 0);

    // A pointer past the last instruction: one past the last statement.
    worker->pc = static_cast<std::int64_t>(worker->code->ins.size()) + 4;
    task = t.task(worker->handle);
    EXPECT_EQ(task.pc, o[3] + 1);
    EXPECT_EQ(task.pc0, o[3]);

    // A wait predicate keeps pc0 at pc.
    worker->pc = 0;
    t.vm.run(worker);
    worker->waitPred = [] { return false; };
    task = t.task(worker->handle);
    EXPECT_EQ(task.pc0, task.pc);
}

TEST(TaskExportTest, ChildrenAndWaitsGiveCallsAndBlockers) {
    TaskGame t;
    const auto parent = t.spawn("PARENT");
    t.vm.run(parent);
    ASSERT_EQ(parent->pending.size(), 1u);
    const std::int64_t child = parent->pending.begin()->second->handle;
    ASSERT_EQ(parent->waitOn, parent->pending.begin()->second);
    t.vm.tick = 100;
    // This wake time would leave 30 ticks, but a process that waits on another exports no timed
    // wait, and its pc0 stays at pc.
    parent->wake = 130;
    SaveWrite::TaskState task = t.task(parent->handle);
    EXPECT_EQ(task.wait, 0);
    EXPECT_EQ(task.calls, std::vector<std::int64_t>{child});
    EXPECT_EQ(task.blockers, std::vector<std::int64_t>{child});
    EXPECT_EQ(task.pc0, task.pc);

    // Waiting on a process that is not its child.
    const auto other = t.spawn("CHILD");
    const auto waiter = t.spawn("WORKER");
    // Blockers come from waitOn and calls from the pending children, so this waiter has a blocker
    // but no call.
    waiter->waitOn = other;
    task = t.task(waiter->handle);
    EXPECT_TRUE(task.calls.empty());
    EXPECT_EQ(task.blockers, std::vector<std::int64_t>{other->handle});
    EXPECT_EQ(task.wait, 0);
}

TEST(TaskExportTest, TimedWaitsAndRampsAreTheOnlyNativeTasks) {
    TaskGame t;
    const std::int64_t timed = t.vm.timedHandle(5, "level");
    // A wait that is due at this very tick still counts as 1; four ticks ahead counts as 4.
    t.vm.process(timed)->wake = t.vm.tick;
    EXPECT_EQ(t.task(timed).timed, 1);
    t.vm.process(timed)->wake = t.vm.tick + 4;
    EXPECT_EQ(t.task(timed).timed, 4);

    const auto rampOwner = t.spawn("RAMP");
    t.vm.run(rampOwner);
    // The statement in RAMP stores the handle of its native process in ~0, which is how the test
    // finds it.
    const std::int64_t rampHandle = rampOwner->locals[0].asInt();
    const auto ramp = t.vm.process(rampHandle);
    ASSERT_NE(ramp, nullptr);
    ramp->wake = t.vm.tick + 2;
    const SaveWrite::TaskState task = t.task(rampHandle);
    // 10, 50 and 3 are numbers from the RAMP block, and the last field is the time left until
    // wake, here 2.
    EXPECT_EQ(task.ramp, (SaveWrite::RampState{0, 10, 50, 0, 3, 2}));
    EXPECT_TRUE(task.script.empty());
    // Reading the ramp's value does not step it.
    EXPECT_EQ(t.task(rampHandle).ramp->cur, 0);
    EXPECT_EQ(t.vm.globals.at("_v").asInt(), 0);

    // A TIMED wait on another process, another native block: no task.
    t.vm.process(timed)->waitOn = rampOwner;
    const std::int64_t other = t.vm.nativeHandle("SOMETHING", "level");
    const auto tasks = t.tasks();
    for (const auto& each : tasks) {
        EXPECT_NE(each.handle, timed);
        EXPECT_NE(each.handle, other);
    }
}

TEST(TaskExportTest, BlocksTheSavedGameCannotNameAreLeftOut) {
    TaskGame t;
    const auto worker = t.spawn("WORKER");
    const auto block = t.vm.blocks.at("WORKER");
    const std::int64_t defid = *block->defid;
    // One record to begin with shows that each empty list below is due to the change just made.
    // Each change is undone or replaced before the next.
    EXPECT_EQ(t.tasks().size(), 1u);

    block->defid.reset();
    EXPECT_TRUE(t.tasks().empty());
    block->defid = defid + 1; // the file maps that number to another block
    EXPECT_TRUE(t.tasks().empty());
    block->defid = defid;
    const auto file = block->file.lock();
    const auto source = file->source;
    file->source.reset();
    EXPECT_TRUE(t.tasks().empty());
    file->source = source;
    worker->done = true;
    EXPECT_TRUE(t.tasks().empty());
}

TEST(TaskExportTest, TheKeyHookComesLastWithAHandleAboveAllOthers) {
    TaskGame t;
    t.vm.nextHandle = 4;
    const auto first = t.spawn("WORKER");
    t.vm.nextHandle = 9;
    const auto second = t.spawn("WORKER");
    t.vm.nextHandle = 12;
    ASSERT_EQ(first->handle, 4);
    ASSERT_EQ(second->handle, 9);
    // The hook needs both the capture flag and the name of an existing block; the lower-case name
    // still finds KEYHOOK.
    t.world.keyboardCaptured = true;
    t.world.show.keyHook = "keyhook";

    auto tasks = t.tasks();
    ASSERT_EQ(tasks.size(), 3u);
    EXPECT_EQ(tasks[0].handle, 4);
    EXPECT_EQ(tasks[1].handle, 9);
    const SaveWrite::TaskState& hook = tasks[2];
    // One above nextHandle, which is 12, and so above both workers.
    EXPECT_EQ(hook.handle, 13);
    EXPECT_TRUE(hook.hook);
    EXPECT_EQ(hook.script, "INPUT.SCP");
    EXPECT_EQ(hook.block, *t.vm.blocks.at("KEYHOOK")->defid + 1);
    EXPECT_EQ(hook.pc, t.offsets("KEYHOOK").front());
    EXPECT_EQ(hook.pc0, hook.pc);
    EXPECT_EQ(hook.locals, (std::vector<std::int64_t>{0, 0, 0}));
    EXPECT_EQ(hook.nlocals, 0);

    // At the top of the handle range the hook takes the smallest free handle instead of wrapping.
    t.vm.nextHandle = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(t.tasks().back().handle, 1);
    // 1 was free while the workers held 4 and 9; with 1 taken the hook moves on to 2.
    first->handle = 1;
    EXPECT_EQ(t.tasks().back().handle, 2);

    // No capture, or no such block: no hook.
    t.world.show.keyHook = "NOSUCH";
    EXPECT_EQ(t.tasks().size(), 2u);
    t.world.show.keyHook = "KEYHOOK";
    t.world.keyboardCaptured = false;
    EXPECT_EQ(t.tasks().size(), 2u);
}

TEST(TaskExportTest, LocalCountsFollowDeclarationsAndTheLastUsedLocal) {
    TaskGame t;
    const ScriptBlock& worker = *t.vm.blocks.at("WORKER");
    const ScriptBlock& many = *t.vm.blocks.at("MANY");
    const ScriptBlock& child = *t.vm.blocks.at("CHILD");
    struct Case {
        const ScriptBlock& block;
        std::vector<std::int64_t> locals;
        std::int64_t expected;
    };
    // The count is the larger of the declared locals and the last non-zero index plus one. WORKER
    // declares one but uses index 2, giving 3; CHILD declares none but uses index 9, giving 10. A
    // negative value counts as used.
    const std::vector<Case> cases{
        {worker, {0, 0, 7, 0, 0, 0, 0, 0, 0, 0}, 3}, {many, std::vector<std::int64_t>(10, 0), 10},
        {child, {}, 0},   {child, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 10},
        {worker, {}, 1},  {child, {-1}, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(exportLocalCount(c.block, c.locals), c.expected);
}

TEST(TaskExportTest, TheExportOnlyReads) {
    TaskGame t;
    t.world.setPlayerName("GUARD1");
    const auto worker = t.spawn("WORKER");
    t.vm.run(worker);
    const auto rampOwner = t.spawn("RAMP");
    t.vm.run(rampOwner);
    t.world.addItem(std::make_shared<Item>("LOOSE", "ROPE", std::nullopt));
    t.world.keyboardCaptured = true;
    t.world.show.keyHook = "KEYHOOK";
    const auto objects = t.vm.objects;
    const auto globals = t.vm.globals;
    const std::string digest = t.world.stateDigest();
    const std::int64_t next = t.vm.nextHandle;

    const ExportedState first = t.world.exportState();
    // A second export must match the first, which would fail if the first had used up a handle or
    // moved the ramp.
    EXPECT_EQ(t.world.exportState(), first);
    EXPECT_EQ(t.vm.objects, objects); // no record made for LOOSE
    EXPECT_EQ(t.vm.globals, globals);
    EXPECT_EQ(t.world.stateDigest(), digest);
    EXPECT_EQ(t.vm.nextHandle, next);
    EXPECT_EQ(first.tasks.size(), 4u); // worker, ramp owner, ramp, hook
}
