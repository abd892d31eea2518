/*
 * Checks how task records are laid out as kernel slots in the script data of a saved game. The
 * fixture holds a game with a shipped GAMEDAT, a start state and a table of object numbers; build
 * hands these and the tasks to buildTaskTable, and parsed reads the bytes back for comparison.
 * Slots 0 to 5 stay the kernel's. Tasks follow from slot 6 in list order, a process's timed wait
 * takes the slot right after it, and motion processes come last.
 */
#include <gtest/gtest.h>

#include "core/data/GameText.hpp"
#include "core/save/SaveBytes.hpp"
#include "core/save/ScriptDat.hpp"
#include "core/save/TaskTable.hpp"
#include "tests/support/ErrorText.hpp"
#include "tests/support/GameWithGamedat.hpp"
#include "demo/KernelSlotWriter.hpp"

using namespace tarnveil;

namespace task_table_test {

using namespace tarnveil::fixtures;
using SaveWrite::TaskState;

// A script with a "{" block, a "[" block holding nested braces, and braces hidden in a string and a comment.
const std::string kScript = "{ GREET\n  SAY \"{ not a block\"\n}\n"
                            "[ PATROL\n  // } not a close\n  IF x { WAIT 5 }\n  IF y {\n    WAIT 1\n  }\n]\n";

struct TaskTableFixture : ::testing::Test {
    GameWithGamedat env;
    SaveState start = SaveGameBuilder::startState().state();
    // Names missing here, such as NOBODY or CAMX, have no object number; the tests below expect
    // them to be dropped or written as 0.
    std::map<std::string, std::int64_t> numbers{{"GUARD1", 8}, {"SWORD", 10}, {"CAM1", 1}, {"CAM2", 2}};

    TaskTableFixture() { env.gameFolder.writeText("SCRIPT/PATROL.SCR", kScript); }

    SaveWrite::TaskTable build(const std::vector<TaskState>& tasks,
                               const std::map<std::string, std::string>& motions = {}) {
        return SaveWrite::buildTaskTable(start.script, env.game(), tasks, numbers, motions);
    }
    static ScriptDat parsed(const SaveWrite::TaskTable& t) { return ScriptDat::parse(t.scriptDat); }
    static std::int64_t u16(const Bytes& b, std::int64_t at) { return readU16LE(at, b); }
    static std::int64_t u32(const Bytes& b, std::int64_t at) { return readU32LE(at, b); }
};

// The default pc 10 lies inside block 1, and pc0 is two below pc so that the two fields can be
// told apart. The lower-case script name comes out as PATROL.SCR in the record.
TaskState process(std::int64_t handle, std::int64_t block = 1, std::int64_t pc = 10) {
    TaskState t(handle);
    t.script = "patrol.scr";
    t.block = block;
    t.pc = pc;
    t.pc0 = pc - 2;
    return t;
}

std::vector<std::int64_t> slotIndices(const ScriptDat& s) {
    std::vector<std::int64_t> out;
    for (const Slot& slot : s.slots) out.push_back(slot.index);
    return out;
}

TEST_F(TaskTableFixture, NoTasksKeepsKernelSlotsAndAddsMotionProcesses) {
    // GUARD1 has a number and gets slot 6 and handle 1, which leaves 2 as the next handle. NOBODY
    // has none, so it gets no slot.
    const auto table = build({}, {{"GUARD1", "Walk_Fast"}, {"NOBODY", "STAND"}});
    const ScriptDat s = parsed(table);
    EXPECT_EQ(slotIndices(s), (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5, 6}));
    for (int j = 0; j < 6; ++j) EXPECT_EQ(*s.slot(j), *start.script.slot(j));
    EXPECT_EQ(table.nextHandle, 2);
    EXPECT_EQ(table.motionSlots, (std::map<std::string, std::int64_t>{{"GUARD1", 6}}));
    EXPECT_EQ(table.serials, (std::map<std::int64_t, std::int64_t>{{6, 1}}));
    const Slot& motion = *s.slot(6);
    EXPECT_EQ(motion.vtable(), 0x46F5);
    EXPECT_EQ(u16(motion.a, 2), 6);
    // The motion name, which the restore reads, lies over the serial field of this class.
    EXPECT_EQ(cString(50, 75, motion.a), "walk_fast");
    EXPECT_EQ(motion.a[75], 1);
    EXPECT_EQ(motion.a[76], 0);
    EXPECT_EQ(motion.b, leBytes(8, 2));
}

TEST_F(TaskTableFixture, HandlesAndWaitObjects) {
    TaskState sleeper = process(9);
    sleeper.wait = 30;
    // Handles 4, 9 and 7 are in use. New ones start above the highest, so the sleeper's wait
    // object gets 10 and the motion 11, leaving 12 as the next. Slots follow list order instead: 6
    // is process 4, 7 the sleeper, 8 its wait object, 9 process 7 and 10 the motion.
    const auto table = build({process(4), sleeper, process(7)}, {{"GUARD1", "WALK"}});
    EXPECT_EQ(table.serials, (std::map<std::int64_t, std::int64_t>{{6, 4}, {7, 9}, {8, 10}, {9, 7}, {10, 11}}));
    EXPECT_EQ(table.nextHandle, 12);
    EXPECT_EQ(table.motionSlots.at("GUARD1"), 10);

    const ScriptDat s = parsed(table);
    const Slot& proc = *s.slot(7);
    EXPECT_EQ(proc.vtable(), 0x3031); // block 1 opens with "{"
    const Slot& wait = *s.slot(8);
    EXPECT_EQ(wait.vtable(), 0x6677);
    EXPECT_EQ(wait.serial(), 10u);
    EXPECT_EQ(u16(wait.a, 64), 30);
    EXPECT_EQ(u16(wait.a, 66), 30);
    EXPECT_EQ(u16(wait.a, 60), 0);
    EXPECT_EQ(u16(wait.a, 62), 1);
    const Slot::Task waitTask = wait.task();
    EXPECT_EQ(waitTask.owner, 7);
    EXPECT_TRUE(waitTask.l1.empty());
    // A link is 0x408 followed by a slot number, which in l2 also carries a direction flag: 0x4000
    // on the side waited for, 0x2000 on the side that waits. The wait object therefore names slot
    // 7 as 0x4007, and the process names slot 8 as 0x2008. The process also lists the plain slot
    // number in l1.
    EXPECT_EQ(waitTask.l2, (std::vector<std::uint16_t>{0x408, 7 | 0x4000}));
    EXPECT_EQ(proc.proc()->l1, (std::vector<std::uint16_t>{0x408, 8}));
    EXPECT_EQ(proc.proc()->l2, (std::vector<std::uint16_t>{0x408, 8 | 0x2000}));
}

TEST_F(TaskTableFixture, BracketBlockGivesTheSubclassAndItsDepth) {
    struct Case {
        std::int64_t block, pc;
        std::uint16_t cls;
        std::int64_t depth;
    };
    // Both offsets are searched for in the script text, so they move with it when it is edited.
    const std::size_t patrol = kScript.find('[');
    const std::size_t inner = kScript.find("WAIT 1");
    const Case cases[] = {
        {1, 5, 0x3031, 1},                        // "{ GREET": the brace of the opener itself
        {2, std::int64_t(patrol) + 3, 0x307F, 1}, // just inside "["
        {2, std::int64_t(inner), 0x307F, 2},      // inside "IF y {" (the closed braces and the ones in a comment do not count)
        {9, 0, 0x3031, 1},                        // no such block
    };
    for (const Case& c : cases) {
        // Each case is checked twice: directly, and through the class and the byte at 65 of a
        // built record. A block number that does not exist falls back to class 0x3031 and depth 1.
        const SaveWrite::BlockDepth depth = SaveWrite::blockDepth(env.game(), "PATROL.SCR", c.block, c.pc);
        EXPECT_EQ(depth.depth, c.depth) << c.block << "@" << c.pc;
        const ScriptDat s = parsed(build({process(1, c.block, c.pc)}));
        EXPECT_EQ(s.slot(6)->vtable(), c.cls) << c.block << "@" << c.pc;
        EXPECT_EQ(s.slot(6)->a[65], c.depth);
    }
    EXPECT_EQ(SaveWrite::blockDepth(env.game(), "MISSING.SCR", 1, 10).depth, 1);
    EXPECT_FALSE(SaveWrite::blockDepth(env.game(), "MISSING.SCR", 1, 10).bracket);
}

TEST_F(TaskTableFixture, ScriptProcessRecords) {
    TaskState caller = process(3);
    // Calls name tasks by handle. The called process, handle 5 in slot 7, is expected to carry its
    // caller's slot, 6, as waitSlot.
    caller.calls = {5};
    TaskState t = process(5, 1, 44);
    // Eleven values with nlocals 4: the first four are written as unsigned 32-bit words, so -2
    // becomes 0xFFFFFFFE.
    t.locals = {1, -2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    t.nlocals = 4;
    t.cur = "GUARD1";
    // CAMX has no object number and is left out; the others keep their order, giving 2 and then 1.
    t.cameras = {"CAM2", "CAMX", "CAM1"};
    t.figIndex = 3;
    t.suspended = true;
    const ScriptDat s = parsed(build({caller, t}));
    const Slot& slot = *s.slot(7);
    EXPECT_EQ(slot.a.size(), 3746u);
    EXPECT_EQ(u16(slot.a, 14) & 1, 1);
    EXPECT_EQ(slot.a[64], 255);
    EXPECT_EQ(u16(slot.a, 66), 3);
    EXPECT_EQ(slot.a[70], 1);
    EXPECT_EQ(u32(slot.a, 108), 1);
    EXPECT_EQ(slot.a[112], 4);
    EXPECT_EQ(u16(slot.a, 113), 6); // the caller's slot
    const Proc proc = *slot.proc();
    EXPECT_EQ(proc.script(), "PATROL.SCR");
    EXPECT_EQ(proc.block, 1);
    EXPECT_EQ(proc.pc, 44u);
    EXPECT_EQ(proc.pc0, 42u);
    EXPECT_EQ(proc.fileIdx, 1000);
    EXPECT_EQ(proc.objA, 8);
    EXPECT_EQ(proc.curObj, 8);
    EXPECT_EQ(proc.waitSlot, 6);
    EXPECT_EQ(proc.locals, (std::vector<std::uint32_t>{1, 0xFFFFFFFE, 3, 4}));
    EXPECT_EQ(proc.objs, (std::vector<std::uint16_t>{2, 1}));
    EXPECT_EQ(s.slot(6)->a[112], 0); // no locals
}

TEST_F(TaskTableFixture, TimedRampAndMissileTasks) {
    TaskState timed(20);
    // Too large for a 16-bit field, so both words of the record hold the maximum 65535 instead of
    // the low bits.
    timed.timed = 100000;
    TaskState ramp(21);
    ramp.ramp = SaveWrite::RampState{500, -3, 10, 700, 4, 2};
    TaskState stray(22);
    stray.missile = SaveWrite::MissileTask{"ARROW", "NOBODY", 900, {1, 2, 3}};
    TaskState aimed(23);
    aimed.missile = SaveWrite::MissileTask{"sword", "guard1", 40, {-1}};
    const ScriptDat s = parsed(build({timed, ramp, stray, aimed}));

    const Slot& t = *s.slot(6);
    EXPECT_EQ(t.vtable(), 0x6677);
    EXPECT_EQ(u16(t.a, 64), 65535);
    EXPECT_EQ(u16(t.a, 66), 65535);
    EXPECT_EQ(u16(t.a, 62), 0);
    EXPECT_EQ(t.task().owner, 0);

    const Slot& r = *s.slot(7);
    EXPECT_EQ(r.vtable(), 0x2EA0);
    // The ramp fields start at offset 69: the first takes four bytes and the other five two bytes
    // each, so -3 reads back as 0xFFFD.
    EXPECT_EQ(u32(r.a, 69), 500u);
    EXPECT_EQ(u16(r.a, 73), 0xFFFD);
    EXPECT_EQ(u16(r.a, 75), 10);
    EXPECT_EQ(u16(r.a, 77), 700);
    EXPECT_EQ(u16(r.a, 79), 4);
    EXPECT_EQ(u16(r.a, 81), 2);
    EXPECT_EQ(r.b, (Bytes{0, 0}));

    for (std::int64_t j : {8, 9}) {
        const Slot& m = *s.slot(j);
        EXPECT_EQ(m.vtable(), 0x47A9);
        EXPECT_EQ(m.a.size(), 86u);
        EXPECT_EQ(u16(m.a, 6), 0x10C);
        EXPECT_EQ(s.namePtrs[std::size_t(j)], s.namePtrs[8] /* 46F5's pair for both */);
    }
    const Slot& lost = *s.slot(8);
    EXPECT_EQ(u32(lost.a, 68), 0u); // the owner is not an object of the level
    EXPECT_EQ(u32(lost.a, 72), 900u);
    EXPECT_EQ(u32(lost.a, 82), 0u);
    // Neither ARROW nor NOBODY has a number, so all three words are 0. In the aimed task below,
    // sword and guard1 are found in spite of their lower case and give 10 and 8.
    EXPECT_EQ(lost.b, (Bytes{0, 0, 0, 0, 0, 0}));
    const Slot& hit = *s.slot(9);
    EXPECT_EQ(u32(hit.a, 68), 1u);
    EXPECT_EQ(u16(hit.a, 76), 0xFFFF);
    EXPECT_EQ(u32(hit.a, 82), 1u);
    EXPECT_EQ(hit.b, (Bytes{0, 0, 8, 0, 10, 0}));
}

TEST_F(TaskTableFixture, LinkListsFollowBlockers) {
    TaskState waiter = process(1);
    // Handle 99 belongs to no task and yields no link; handle 2 becomes slot 7.
    waiter.blockers = {2, 99};
    const ScriptDat s = parsed(build({waiter, process(2)}));
    EXPECT_EQ(s.slot(6)->proc()->l1, (std::vector<std::uint16_t>{0x408, 7}));
    EXPECT_EQ(s.slot(6)->proc()->l2, (std::vector<std::uint16_t>{0x408, 7 | 0x2000}));
    EXPECT_TRUE(s.slot(7)->proc()->l1.empty());
    EXPECT_EQ(s.slot(7)->proc()->l2, (std::vector<std::uint16_t>{0x408, 6 | 0x4000}));
    // The words at 24 and 30 follow l1, not l2: slot 7 has an empty l1 and a filled l2, and both
    // its words are 0.
    EXPECT_EQ(u16(s.slot(6)->a, 24), 2);
    EXPECT_EQ(u16(s.slot(6)->a, 30), 1);
    EXPECT_EQ(u16(s.slot(7)->a, 24), 0);
    EXPECT_EQ(u16(s.slot(7)->a, 30), 0);
}

TEST_F(TaskTableFixture, KernelBookkeepingAgreesWithTheSlots) {
    TaskState sleeper = process(5);
    sleeper.wait = 2;
    TaskState timed(6);
    timed.timed = 3;
    const auto table = build({sleeper, timed}, {{"GUARD1", "RUN"}});
    const ScriptDat s = parsed(table);
    EXPECT_EQ(s.kernelFields().at("live_tasks"), std::int64_t(s.slots.size()));
    std::vector<std::uint16_t> active;
    std::vector<std::uint16_t> counts(32, 0);
    Bytes bitmap(start.script.bitmap.size(), 0);
    // Works out the kernel's lists again from the slots. Class counts are indexed by the low five
    // bits of byte 8, hence 32 counters, and each group sets one bit: group 10 would be bit 2 of
    // byte 1.
    for (const Slot& slot : s.slots) {
        active.push_back(slot.group());
        ++counts[slot.a[8] & 31];
        bitmap[slot.group() / 8] |= std::uint8_t(1 << (slot.group() % 8));
    }
    EXPECT_EQ(s.activeList, active);
    EXPECT_EQ(s.classCounts, counts);
    EXPECT_EQ(s.bitmap, bitmap);
    EXPECT_EQ(s.idFlags, start.script.idFlags);
    EXPECT_EQ(s.ident, start.script.ident);
    // Every slot carries its own number and the name pointers of its class.
    const auto pointers = SaveWrite::readShippedGamedat(env.game()).namePtrs;
    for (const Slot& slot : s.slots) {
        if (slot.index < 6) continue;
        EXPECT_EQ(u16(slot.a, 2), slot.index);
        // Class 0x47A9 uses the name pointers of 0x46F5, so its lookup is redirected.
        EXPECT_EQ(s.namePtrs[std::size_t(slot.index)], pointers.at(slot.vtable() == 0x47A9 ? 0x46F5 : slot.vtable()));
    }
}

TEST_F(TaskTableFixture, SlotsRunOutAfterNinetyNine) {
    std::vector<TaskState> tasks;
    // 94 processes fill slots 6 to 99 exactly. Beyond that, one more process, a motion or a wait
    // object would each need slot 100 and fail with the same message.
    for (int i = 0; i < 94; ++i) tasks.push_back(process(i + 1));
    const ScriptDat full = parsed(build(tasks));
    EXPECT_EQ(full.slots.back().index, 99);
    EXPECT_EQ(full.slots.size(), 100u);

    std::vector<TaskState> oneMore = tasks;
    oneMore.push_back(process(200));
    EXPECT_EQ(errorOf([&] { build(oneMore); }), "more tasks than kernel slots");
    EXPECT_EQ(errorOf([&] { build(tasks, {{"GUARD1", "WALK"}}); }), "more tasks than kernel slots");
    std::vector<TaskState> lastWaits = tasks;
    lastWaits.back().wait = 5; // its wait object would need slot 100
    EXPECT_EQ(errorOf([&] { build(lastWaits); }), "more tasks than kernel slots");
}

TEST_F(TaskTableFixture, TemplatesComeFromTheShippedStartState) {
    const SaveWrite::ShippedGamedat shipped = SaveWrite::readShippedGamedat(env.game());
    // The busy process in slot 6 is passed over for the clean one behind it.
    EXPECT_EQ(shipped.templates.at(0x3031).index, 11);
    EXPECT_EQ(shipped.templates.at(0x6677).index, 7);
    EXPECT_FALSE(shipped.templates.count(0x9AA6)); // kernel slots are never templates

    SaveGameBuilder noRamp = SaveGameBuilder::startState();
    std::erase_if(noRamp.slots, [](const Slot& s) { return s.vtable() == 0x2EA0; });
    GameWithGamedat other(GameBuilder::smallGame(), noRamp);
    TaskState ramp(1);
    ramp.ramp = SaveWrite::RampState{};
    EXPECT_EQ(errorOf([&] { SaveWrite::buildTaskTable(start.script, other.game(), {ramp}, numbers, {}); }),
              "the shipped GAMEDAT has no task of class 0x2ea0");
    // A missing template matters just when a task needs it: without a ramp task the same game
    // builds, and errorOf returns "no error".
    EXPECT_EQ(errorOf([&] { SaveWrite::buildTaskTable(start.script, other.game(), {}, numbers, {}); }), "no error");

    GameWithGamedat none(GameBuilder::smallGame(), std::nullopt);
    EXPECT_EQ(errorOf([&] { SaveWrite::readShippedGamedat(none.game()); }),
              "GAMEDAT not found next to " + none.game().url().string());
}

TEST_F(TaskTableFixture, ShortTemplateRecordsFailWithARangeError) {
    SaveGameBuilder shortRamp = SaveGameBuilder::startState();
    // The first ramp field needs bytes 69 to 72, so a record cut to 60 bytes must raise an error
    // before anything outside it is touched.
    for (Slot& s : shortRamp.slots)
        if (s.vtable() == 0x2EA0) s.a.resize(60);
    GameWithGamedat other(GameBuilder::smallGame(), shortRamp);
    TaskState ramp(1);
    ramp.ramp = SaveWrite::RampState{};
    EXPECT_EQ(errorOf([&] { SaveWrite::buildTaskTable(start.script, other.game(), {ramp}, numbers, {}); }),
              "read of 4 bytes at 69 outside 60-byte buffer");
}

TEST_F(TaskTableFixture, SystemScriptDatKeepsTheKernelOnly) {
    const ScriptDat s = ScriptDat::parse(SaveWrite::systemScriptDat(start.script));
    EXPECT_EQ(slotIndices(s), (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(s.kernelFields().at("live_tasks"), 6);
    // The counts must match the six slots that are left, while the name pointers and active list
    // are those of the start state.
    std::vector<std::uint16_t> counts(32, 0);
    for (const Slot& slot : s.slots) ++counts[slot.a[8] & 31];
    EXPECT_EQ(s.classCounts, counts);
    EXPECT_EQ(s.namePtrs, start.script.namePtrs);
    EXPECT_EQ(s.activeList, start.script.activeList);
}

} // namespace task_table_test
