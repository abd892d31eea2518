/*
 * Pins down how the VM runs scripts, from values and assignments to waiting, jumping and process
 * control. Most tests load a few lines of script into a harness, start a block and compare the
 * recorded engine calls, each stamped with its tick and block. A plain spawn leaves the process
 * for the next tick, while a spawn with true as its fourth argument also runs it at once, so many
 * tests need no tick at all. Warnings collect in the VM and a repeated text is kept once, which
 * the exact warning lists rely on.
 */
#include <gtest/gtest.h>

#include "tests/core/script/VMHarness.hpp"

using namespace tarnveil;
using namespace tarnveil::vmtest;

namespace {

using Values = std::vector<ScriptValue>;
using Lines = std::vector<std::string>;

} // namespace

TEST(ScriptVMTest, CreationSeedsGlobalsAndAttaches) {
    VMHarness h({{"_health", 5}, {"_score", 0}});
    EXPECT_EQ(h.global("_health"), ScriptValue(5));
    // The engine refers back to the VM through a weak pointer, since the VM itself holds the
    // engine and a strong pointer would keep both alive for good. Without an engine argument,
    // create makes a RecordingEngine and attaches it in the same way.
    EXPECT_EQ(h.engine->vm.lock(), h.vm);
    EXPECT_EQ(h.vm->nextHandle, 1);
    const auto own = ScriptVM::create(nullptr, nullptr);
    ASSERT_NE(dynamic_cast<RecordingEngine*>(own->engine.get()), nullptr);
    EXPECT_EQ(static_cast<RecordingEngine&>(*own->engine).vm.lock(), own);
}

TEST(ScriptVMTest, Arithmetic) {
    VMHarness h;
    // Division truncates toward zero, so 7 / -2 is -3, and dividing by zero gives 0. A list of two
    // after IN is an inclusive range, so 3 is in (1, 5), whereas a list of three is searched for
    // equal members, so 3 is not in (1, 5, 7). Text counts as 0 in ordering and sums, which puts
    // "x" inside (-1, 1), yet "1" == 1 is false.
    h.load("{E\n"
           "DEBUG (-7 % 2) (7 / -2) (5 / 0) (5 % 0) ((-9223372036854775807 - 1) / -1) ((-9223372036854775807 - 1) % -1)\n"
           "DEBUG (9223372036854775807 + 1) (4611686018427387904 * 4) (-(-9223372036854775807 - 1)) (3 - 5 * 2)\n"
           "DEBUG (3 IN (1, 5)) (5 IN (1, 5)) (3 IN (1, 5, 7)) (0 NOTIN (1, 2)) (2 IN 2) (\"a\" IN (\"b\", \"a\")) (\"x\" IN (-1, 1))\n"
           "DEBUG (\"1\" == 1) (\"1\" != 1) (\"5\" < 1) (\"x\" + 1) ((1, 2) == (1, 2)) (2 >= 2) (2 > 2)\n"
           "DEBUG (1 OR CALL NEVER) (0 AND CALL NEVER) (2 AND \"s\") (0 OR \"\")\n"
           "DEBUG PLAYER.~0 CURFIG.~1 (1 2 \"x\")");
    h.vm->spawn("E", {}, std::nullopt, true);
    // Overflow wraps: the largest integer plus 1 gives this value, and negating it or dividing it
    // by -1 gives it back. Its remainder by -1 is 0, a case that plain C++ arithmetic leaves
    // undefined.
    const std::int64_t min = INT64_MIN;
    EXPECT_EQ(h.argsOf("DEBUG"), (std::vector<Values>{
                                     {-1, -3, 0, 0, min, 0},
                                     {min, 0, min, -7},
                                     {1, 1, 0, 1, 1, 1, 1},
                                     {0, 1, 1, 1, 1, 1, 0},
                                     {1, 0, 1, 0},
                                     {0, 0, ScriptValue::List{1, 2, "x"}},
                                 }));
    EXPECT_TRUE(h.vm->warnings.empty()); // the right sides of OR and AND were never evaluated
    // Reading PLAYER.~0 was enough to create a record of ten elements. With no current figure set,
    // CURFIG serves as an object name of its own.
    EXPECT_EQ(h.vm->objects.at("PLAYER"), Values(10));
    EXPECT_EQ(h.vm->objects.count("CURFIG"), 1u);
}

TEST(ScriptVMTest, AssignmentsAndFlags) {
    VMHarness h({{"_g", 0}});
    h.load("{S\n~0 = 5\n~0 += \"str\"\nDEBUG ~0\n~0 *= 3\nDEBUG ~0\n~0 /= 0\nDEBUG ~0\n"
           "~1 = 2\nSETFLAG ~1 0\nDEBUG ~1\nTOGGLEFLAG ~1 70\nDEBUG ~1\nCLEARFLAG ~1 1\n"
           "DEBUG ~1 (GETFLAG -1 63) (GETFLAG 5 -1) (GETFLAG -5 64) (GETFLAG 5 64) (GETFLAG 5 2) (GETFLAG 5)\n"
           "~2--\n_G = 4\nLOCALVAR ~3 = _G * 2\n_G = 4\nPLAYER.~4 = \"hp\"\nDEBUG ~2 _G ~3 PLAYER.~4");
    // SETFLAG on bit 0 turns 2 into 3, toggling bit 70 changes nothing, and clearing bit 1 leaves
    // 1. GETFLAG reads bits from 64 up as the sign, so -5 gives 1 and 5 gives 0; a negative or
    // absent bit number gives 0.
    const auto p = h.vm->spawn("S", {}, std::nullopt, true);
    EXPECT_EQ(h.argsOf("DEBUG"), (std::vector<Values>{{5}, {15}, {0}, {3}, {3}, {1, 1, 0, 1, 0, 1, 0}, {-1, 4, 8, "hp"}}));
    // _G is assigned 4 twice, but a change is recorded only when the value differs, and under the
    // lower-case name.
    ASSERT_EQ(h.vm->changes.size(), 1u);
    EXPECT_EQ(h.vm->changes[0].name, "_g");
    EXPECT_EQ(h.vm->changes[0].now, ScriptValue(4));
}

TEST(ScriptVMTest, AssigningToAnExpressionWarns) {
    VMHarness h;
    // A target that cannot be assigned is reported and skipped without ending the process, so the
    // second statement still runs and adds its own warning. The text shows the parsed expression.
    h.load("{S\nSETFLAG 5 1\nLOCALVAR RANDOM = 3");
    h.vm->spawn("S", {}, std::nullopt, true);
    EXPECT_EQ(h.vm->warnings, (Lines{"tick 0: S: cannot assign to ('num', 5)",
                                     "tick 0: S: cannot assign to ('call', 'RANDOM', [('call', 'RANDOM', [])])"}));
}

TEST(ScriptVMTest, WaitsAndSuspends) {
    VMHarness h;
    // A wait of zero or less still sleeps one tick, as SUSPEND does, so the first two waits end at
    // ticks 1 and 2. A second is 30 ticks, which puts the third at 2 + 60 = 62.
    h.load("{W\nWAIT 0\nDEBUG 1\nWAIT -5\nDEBUG 2\nWAIT 2 SECONDS\nDEBUG 3\nSUSPEND\nDEBUG 4");
    h.vm->spawn("W", {}, std::nullopt, true);
    h.vm->runTicks(0);
    EXPECT_EQ(h.vm->tick, 0);
    h.vm->runTicks(70);
    EXPECT_EQ(h.calls(), (Lines{"1 W DEBUG 1", "2 W DEBUG 2", "62 W DEBUG 3", "63 W DEBUG 4"}));
}

// A wake tick past the largest integer would wrap into the past and wake the process at once.
TEST(ScriptVMTest, WaitNearTheIntegerLimitSleepsToTheLimit) {
    constexpr std::int64_t kMax = INT64_MAX;
    // The wake tick is the current tick plus the wait, capped at the limit. Seconds are first
    // multiplied by 30: the last case gives 9223372036854775800, and adding tick 3 lands 4 below
    // the limit without capping.
    const struct {
        std::int64_t tick;
        std::string wait;
        std::int64_t wake;
    } cases[] = {
        {3, "9223372036854775807", kMax},
        {3, "9223372036854775805", kMax},
        {3, "9223372036854775804", kMax}, // exactly the limit
        {3, "9223372036854775803", kMax - 1},
        {kMax - 5, "10", kMax},
        {kMax - 5, "1 SECOND", kMax},
        {3, "307445734561825860 SECONDS", kMax - 4},
    };
    for (const auto& c : cases) {
        VMHarness h;
        h.load("{W\nWAIT " + c.wait + "\nDEBUG 1");
        h.vm->tick = c.tick;
        const auto p = h.vm->spawn("W", {}, std::nullopt, true);
        EXPECT_EQ(p->wake, c.wake) << c.tick << " WAIT " << c.wait;
        // The rounds that start at kMax - 5 reach kMax - 2 here, so the clock itself does not
        // overflow and the process has no reason to wake.
        h.vm->runTicks(3);
        EXPECT_TRUE(h.calls().empty()) << c.tick << " WAIT " << c.wait;
        EXPECT_FALSE(p->done) << c.tick << " WAIT " << c.wait;
    }
}

TEST(ScriptVMTest, CountedLoopsStartAgainEachPass) {
    VMHarness h;
    // The count covers every run of the body, the first included, so LOOP TOP 3 prints three
    // times. Once used up it starts afresh, which is why the second OUTER pass prints three times
    // again.
    h.load("{L\n:OUTER\n:TOP\nDEBUG ~1\nLOOP TOP 3\n~1 += 1\nLOOP OUTER 2\nDEBUG \"out\"");
    h.vm->spawn("L", {}, std::nullopt, true);
    EXPECT_EQ(h.argsOf("DEBUG"), (std::vector<Values>{{0}, {0}, {0}, {1}, {1}, {1}, {"out"}}));
}

TEST(ScriptVMTest, CallRunsTheWholeStatementAgain) {
    VMHarness h;
    // SLOW makes MAIN wait in the middle of its DEBUG, and the statement is evaluated again from
    // the start when SLOW has returned. Its 7 is kept in pending for that second run, so SLOW is
    // not started twice, while FAST finishes within the statement and gives 4 + 5 = 9. SLOW ends
    // at tick 2 and MAIN prints at 3.
    h.load("{MAIN\nDEBUG (CALL SLOW) (CALL FAST 4)\n{SLOW\nWAIT 2\nRETURN 7\n{FAST\nRETURN ~0 + 5");
    const auto main = h.vm->spawn("MAIN", {}, std::nullopt, true);
    EXPECT_TRUE(main->isWaiting());
    h.vm->runTicks(4);
    EXPECT_EQ(h.calls(), (Lines{"3 MAIN DEBUG 7 9"}));
    EXPECT_EQ(h.vm->nextHandle, 4); // SLOW was started once
    EXPECT_TRUE(main->done);
    EXPECT_TRUE(main->pending.empty());
}

TEST(ScriptVMTest, EngineStatementFlags) {
    VMHarness h;
    bool ready = false;
    // Handlers steer the process by setting fields on it, which the VM acts on after the call
    // returns.
    h.engine->handlers["CAMERA"] = [](const Values&, ScriptProcess& p) { p.gotoLabel = "L"; };
    h.engine->handlers["BLUR"] = [](const Values&, ScriptProcess& p) { p.yieldNow = true; };
    h.engine->handlers["GRAVITY"] = [&](const Values&, ScriptProcess& p) { p.waitPred = [&] { return ready; }; };
    h.engine->handlers["EXIT"] = [](const Values&, ScriptProcess& p) {
        // Both fields are set to show which one wins: ended does, so the jump to L is not taken.
        p.ended = true;
        p.gotoLabel = "L";
    };
    h.engine->handlers["FACE"] = [](const Values&, ScriptProcess& p) { p.gotoLabel = "NOWHERE"; };
    h.load("{F\nCAMERA\nDEBUG \"skipped\"\n:L\nFACE\nBLUR\nDEBUG \"after yield\"\nGRAVITY\nDEBUG \"after wait\"\n"
           "EXIT\nDEBUG \"never\"");
    // This run stops at BLUR. A yield ends the turn without moving the wake tick, so the walk of
    // tick 0 resumes the process and reaches GRAVITY in the same tick.
    const auto p = h.vm->spawn("F", {}, std::nullopt, true);
    h.vm->runTicks(2);
    ready = true;
    h.vm->runTicks(1);
    EXPECT_EQ(h.calls(), (Lines{"0 F CAMERA", "0 F FACE", "0 F BLUR", "0 F DEBUG 'after yield'", "0 F GRAVITY",
                                "2 F DEBUG 'after wait'", "2 F EXIT"}));
    EXPECT_TRUE(p->done);
    EXPECT_FALSE(p->waitPred);
}

TEST(ScriptVMTest, RunawayLoopIsForcedToYield) {
    VMHarness h;
    h.load("{SPIN\n:L\n~0 += 1\nJUMP L");
    const auto p = h.vm->spawn("SPIN");
    h.vm->tickOnce();
    // The first turn starts on the increment, so it gets 50,000 increments and 49,999 jumps. The
    // second resumes on the jump and adds 49,999, which gives 99,999.
    EXPECT_EQ(p->locals[0], ScriptValue(50000)); // 99,999 instructions, alternating
    EXPECT_EQ(p->wake, 1);
    h.vm->tickOnce();
    EXPECT_EQ(p->locals[0], ScriptValue(99999));
    EXPECT_EQ(h.vm->warnings, (Lines{"tick 0: SPIN: statement budget exhausted (runaway loop?), forcing a yield"}));
}

TEST(ScriptVMTest, TimelinesCountFromTheirFirstStamp) {
    VMHarness h;
    // A stamp is seconds and ticks, with 30 ticks to the second, counted from where the timeline
    // began. Starting at tick 5, 0:10 falls on 15 and 1:00 on 35. RESETREALTIME moves the origin
    // to 35, so 0:05 falls on 40.
    h.load("[T\nDEBUG 0\n0:10 DEBUG 10\n1:00 DEBUG 30\nRESETREALTIME\n0:05 DEBUG 5\n");
    h.vm->runTicks(5);
    h.vm->spawn("T");
    h.vm->runTicks(60);
    EXPECT_EQ(h.calls(), (Lines{"5 T DEBUG 0", "15 T DEBUG 10", "35 T DEBUG 30", "40 T DEBUG 5"}));

    // A stamp near the largest tick sleeps until then instead of wrapping round into the past.
    VMHarness far;
    // The stamp comes to 9223372036854775805 ticks, two below the limit, so adding the start at
    // tick 3 would overflow.
    far.load("[T\nDEBUG 1\n307445734561825860:5 DEBUG 2");
    far.vm->runTicks(3);
    const auto p = far.vm->spawn("T", {}, std::nullopt, true);
    far.vm->runTicks(3);
    EXPECT_EQ(p->wake, INT64_MAX);
    EXPECT_EQ(far.calls(), (Lines{"3 T DEBUG 1"}));
}

TEST(ScriptVMTest, PausedEngineStopsTheClock) {
    VMHarness h;
    h.load("{B\nDEBUG 1");
    h.vm->spawn("B");
    // A paused engine keeps tickOnce from walking the processes or advancing the clock, so B still
    // runs at tick 0 once the pause ends.
    h.engine->setPaused(true);
    h.vm->runTicks(3);
    EXPECT_EQ(h.vm->tick, 0);
    EXPECT_TRUE(h.engine->log.empty());
    EXPECT_EQ(h.engine->walks, 0);
    h.engine->setPaused(false);
    h.vm->tickOnce();
    EXPECT_EQ(h.calls(), (Lines{"0 B DEBUG 1"}));
    EXPECT_EQ(h.engine->walks, 1);
}

TEST(ScriptVMTest, ProcessesMadeDuringAWalkRunNextTick) {
    VMHarness h;
    // spawn only adds LATER to the table, and the walk under way does not visit it. fire runs NOW
    // right away up to its SUSPEND, and NOW is likewise not visited again before the next tick.
    h.engine->handlers["BLUR"] = [&](const Values&, ScriptProcess&) {
        h.vm->spawn("LATER");
        h.vm->fire("NOW");
    };
    h.load("{FIRST\nBLUR\n{LATER\nDEBUG \"later\"\n{NOW\nDEBUG \"now\"\nSUSPEND\nDEBUG \"now again\"");
    h.vm->spawn("FIRST");
    h.vm->tickOnce();
    h.vm->tickOnce();
    EXPECT_EQ(h.calls(), (Lines{"0 FIRST BLUR", "0 NOW DEBUG 'now'", "1 LATER DEBUG 'later'", "1 NOW DEBUG 'now again'"}));
}

TEST(ScriptVMTest, WaitersAreReleasedOnceAndHeldForTheTick) {
    VMHarness h;
    h.load("{CHILD\nWAIT 5\n{W\nSUSPENDWHILE ~0\nDEBUG ~0");
    // The 2 is the handle that CHILD receives on the next line. W must not run before then, or its
    // SUSPENDWHILE would name no process and would not wait.
    const auto w1 = h.vm->spawn("W", {2});
    const auto child = h.vm->spawn("CHILD", {}, std::nullopt, true);
    const auto w2 = h.vm->spawn("W", {2});
    h.vm->runTicks(6);
    EXPECT_TRUE(h.engine->log.empty());
    // CHILD ends during the walk of tick 5, between the two waiters in table order. The hold keeps
    // the later one from running in that same walk, so both go on at tick 6 wherever they stand.
    EXPECT_EQ(w1->hold, 5);
    EXPECT_EQ(w2->hold, 5);
    h.vm->tickOnce();
    EXPECT_EQ(h.calls(), (Lines{"6 W DEBUG 2", "6 W DEBUG 2"}));
    EXPECT_EQ(h.engine->log[0].args, Values{2});
    // CHILD has already ended, so finishing it again must change nothing.
    h.vm->finish(child);
    EXPECT_TRUE(child->done);
    // Outside a walk a released waiter is not held.
    const auto c2 = h.vm->spawn("CHILD", {}, std::nullopt, true);
    const auto w3 = h.vm->spawn("W", {c2->handle}, std::nullopt, true);
    EXPECT_TRUE(w3->isWaiting());
    h.vm->finish(c2);
    EXPECT_FALSE(w3->isWaiting());
    EXPECT_FALSE(w3->hold);
}

TEST(ScriptVMTest, ProcessStatements) {
    VMHarness h;
    h.load("{BOSS\nSUSPENDPROCESS ~0\nWAIT 3\nRESUMEPROCESS ~0\nWAIT 3\nDEBUG (ISPROCESSVALID ~0) (ISPROCESSVALID 99)\n"
           "KILLPROCESS ~0\nDEBUG (ISPROCESSVALID ~0) (ISPROCESSVALID)\nKILLPROCESS 2\nDEBUG \"never\"\n"
           "{WORKER\n:L\nDEBUG \"work\"\nWAIT 1\nJUMP L");
    const auto worker = h.vm->spawn("WORKER");
    h.vm->spawn("BOSS", {worker->handle});
    // The worker comes first in each walk. It therefore misses its turn at tick 3, where BOSS
    // resumes it afterwards, but gets one at tick 6 before BOSS kills it. BOSS has handle 2 and so
    // ends itself with its last KILLPROCESS.
    h.vm->runTicks(8);
    // The worker sleeps through ticks 1 to 3 while suspended, and ends before its next turn.
    EXPECT_EQ(h.calls(), (Lines{"0 WORKER DEBUG 'work'", "4 WORKER DEBUG 'work'", "5 WORKER DEBUG 'work'",
                                "6 WORKER DEBUG 'work'", "6 BOSS DEBUG 1 0", "6 BOSS DEBUG 0 0"}));
    EXPECT_TRUE(worker->done);
    EXPECT_TRUE(h.vm->procs.map.empty());
}

TEST(ScriptVMTest, Jumps) {
    VMHarness h;
    // A block's name is also a label for its start, which makes JUMP J a loop. A jump into another
    // block is carried out in spite of its warning, and the process takes its locals along, so
    // OTHER prints 3. A jump that cannot be resolved falls through to the next statement.
    h.load("{J\n~0 += 1\nIF ~0 < 3 THEN JUMP J\nJUMP OTHER\n"
           "{OTHER\nDEBUG ~0\nJUMP INNER\n"
           "{THIRD\n:INNER\nDEBUG \"inner\"\nJUMP nowhere\nJUMP #99\nJUMP (5, 6)\nJUMP 1 + 2\n"
           "{D\nJUMP #5\nDEBUG \"skipped\"\n:TARGET\nDEBUG \"target\"");
    h.vm->spawn("J", {}, std::nullopt, true);
    h.vm->spawn("D", {}, std::nullopt, true);
    EXPECT_EQ(h.calls(), (Lines{"0 OTHER DEBUG 3", "0 THIRD DEBUG 'inner'", "0 D DEBUG 'target'"}));
    EXPECT_EQ(h.vm->warnings, (Lines{"tick 0: J:4: JUMP OTHER targets another block",
                                     "tick 0: OTHER:7: JUMP INNER targets a label in block THIRD",
                                     "tick 0: THIRD:11: JUMP 'nowhere' unresolved; ignored",
                                     "tick 0: THIRD:12: JUMP #99 unresolved; ignored",
                                     "tick 0: THIRD:13: JUMP 5 unresolved; ignored",
                                     "tick 0: THIRD:14: JUMP '+' unresolved; ignored"}));
}

TEST(ScriptVMTest, JumpOnWatches) {
    VMHarness h({{"_alarm", 0}});
    h.load("{MAIN\nJUMPON ALARM WAKE\n~0 = CALL CHILD\nDEBUG \"not reached\"\n:WAKE\nDEBUG \"woken\"\n"
           "{CHILD\nWAIT 100\nRETURN 1\n"
           "{BAD\nJUMPON FOO WAKE\nJUMPON ALARM\nJUMPON ALARM NOLABEL\nJUMPON 5 \"\"\nJUMPON \"\" L\n:L");
    const auto main = h.vm->spawn("MAIN", {}, std::nullopt, true);
    const auto child = h.vm->process(2);
    ASSERT_TRUE(child);
    h.vm->runTicks(2);
    EXPECT_TRUE(main->isWaiting());
    // The watch breaks MAIN out of its CALL at the next tick and sends it to WAKE. The child is
    // not ended by this; it just loses its waiter, so its later return cannot wake MAIN a second
    // time.
    h.vm->setGlobal("_alarm", 1);
    h.vm->tickOnce();
    EXPECT_EQ(h.calls(), (Lines{"0 MAIN JUMPON 'ALARM' 'WAKE'", "2 MAIN DEBUG 'woken'"}));
    EXPECT_FALSE(child->done);
    EXPECT_TRUE(child->waiters.empty());

    h.vm->spawn("BAD", {}, std::nullopt, true);
    EXPECT_EQ(h.vm->warnings, (Lines{"tick 3: JUMPON FOO: unknown variable (error 0x17)",
                                     "tick 3: JUMPON: needs a label (error 0x29)",
                                     "tick 3: JUMPON ALARM NOLABEL: unknown label (error 0x11)",
                                     "tick 3: JUMPON: needs a variable (error 6)"}));
}

TEST(ScriptVMTest, VariableRamps) {
    VMHarness h({{"_v", 0}, {"_w", 0}});
    // The ramp adds 10 to _V every 3 ticks, from 0 until it reaches 50, and the function gives its
    // handle at once. The last step is not cut to the end value: with an end of 45, _W goes from
    // 40 to 50. With too few arguments no ramp starts and the result is 0.
    h.load("{R\n~0 = MODIFYVAREVERYNTH _V, 10, 0, 50, 3\nDEBUG ~0 _V\n"
           "~1 = MODIFYVAREVERYNTH _W 10 0 45 3\n~2 = MODIFYVAREVERYNTH _W 1 2 3\nDEBUG ~2");
    h.vm->spawn("R", {}, std::nullopt, true);
    EXPECT_EQ(h.argsOf("DEBUG"), (std::vector<Values>{{2, 0}, {0}}));
    const auto ramp = h.vm->process(2);
    ASSERT_TRUE(ramp && ramp->ramp);
    EXPECT_EQ(ramp->block->name, "MODIFYVAREVERYNTH");
    EXPECT_EQ(ramp->block->kind, "native");
    h.vm->runTicks(20);
    std::vector<std::string> v;
    for (const auto& c : h.vm->changes) v.push_back(std::to_string(c.tick) + c.name + "=" + pyStr(c.now));
    EXPECT_EQ(v, (Lines{"3_v=10", "3_w=10", "6_v=20", "6_w=20", "9_v=30", "9_w=30", "12_v=40", "12_w=40", "15_v=50",
                        "15_w=50"}));
    EXPECT_TRUE(ramp->done);
    EXPECT_TRUE(h.vm->procs.map.empty());
}

TEST(ScriptVMTest, CurrentFigureAndItem) {
    VMHarness h;
    h.engine->enemies["GUARD"] = "HERO";
    // ENEMY is looked up from the current figure: after GUARD it gives HERO, and since HERO has no
    // entry, the second lookup keeps the word ENEMY itself.
    h.load("{C\n~0 = SETCURRENTFIGURE guard\n~0 = SETCURRENTFIGURE ENEMY\nSETCURRENTITEM key\n"
           "~0 = SETCURRENTFIGURE ENEMY\n~0 = RUNFLIC 1 2 _V");
    const auto p = h.vm->spawn("C", {}, std::nullopt, true);
    EXPECT_EQ(p->curFig, "ENEMY"); // HERO has no enemy
    EXPECT_EQ(p->curItem, "KEY");
    EXPECT_EQ(h.calls()[1], "0 C SETCURRENTFIGURE 'ENEMY'");

    VMHarness world({{"_v", 0}});
    // With a world behind it the engine handles these statements itself. RUNFLIC then receives the
    // variable's name after its value, and SETCURRENTITEM reaches the engine as written and leaves
    // curItem unset.
    world.engine->world = true;
    world.load("{C\n~0 = RUNFLIC 1 2 _V\nSETCURRENTITEM key");
    const auto q = world.vm->spawn("C", {}, std::nullopt, true);
    EXPECT_EQ(world.calls(), (Lines{"0 C RUNFLIC 1 2 0 '_v'", "0 C SETCURRENTITEM 'key'"}));
    EXPECT_FALSE(q->curItem);
}

TEST(ScriptVMTest, SelfCallingBlockIsBoundedNotACrash) {
    VMHarness h;
    h.load("{R\n~0 = CALL R\n");
    h.vm->spawn("R", {}, std::nullopt, true);
    // A hundred nested runs start one process more, which is put in the table but not run. In the
    // next tick that one begins a chain of its own and adds 100, giving 201.
    EXPECT_EQ(h.vm->procs.map.size(), static_cast<std::size_t>(ScriptVM::maxRunDepth) + 1);
    EXPECT_EQ(h.vm->warnings, (Lines{"tick 0: R: started more than 100 levels deep; it runs in the next tick"}));
    h.vm->tickOnce();
    EXPECT_EQ(h.vm->procs.map.size(), 2u * ScriptVM::maxRunDepth + 1);
}

TEST(ScriptVMTest, LongFlatChainsRunEndToEnd) {
    // Each chain parses into a tree 4,999 operators deep on its left side, so parsing, evaluating
    // and printing it must not use one stack level per term. The subtraction gives 5000 - 4999 =
    // 1.
    constexpr int terms = 5000;
    const auto chain = [](const std::string& first, const std::string& op) {
        std::string text = first;
        for (int i = 1; i < terms; ++i) text += op;
        return text;
    };
    VMHarness h;
    h.load("{E\n~0 = " + chain("1", " + 1") + "\nIF ~0 = " + chain("1", " + 1") + " THEN DEBUG ~0 (" +
           chain("~0", " - 1") + ") (" + chain("0", " OR 0") + " OR 7) (" + chain("1", " AND 1") + ")\nSETFLAG " +
           chain("1", " + 1") + " 1");
    h.vm->spawn("E", {}, std::nullopt, true);
    EXPECT_EQ(h.argsOf("DEBUG"), (std::vector<Values>{{terms, 1, 1, 1}}));
    std::string repr;
    for (int i = 1; i < terms; ++i) repr += "('bin', '+', ";
    repr += "('num', 1)";
    for (int i = 1; i < terms; ++i) repr += ", ('num', 1))";
    EXPECT_EQ(h.vm->warnings, (Lines{"tick 0: E: cannot assign to " + repr}));
}

TEST(ScriptVMTest, ListsPutIntoThemselvesNestBoundedly) {
    VMHarness h;
    h.load("{B\n:L\n~0 = (~0 1)\nJUMP L");
    const auto p = h.vm->spawn("B");
    h.vm->tickOnce(); // 50,000 turns of the loop
    // Each turn wraps the old value in one more list. Turn 100 reaches depth 100, turn 101 starts
    // over with [0, 1], and 50,000 turns make exactly 500 such rounds, so the loop stops at full
    // depth.
    EXPECT_EQ(p->locals[0].depth(), ScriptVM::maxListDepth);
    // Whenever a 101st level was due, the inner list counted as 0 and the nesting began again.
    std::string expected = "[0, 1]";
    for (int level = 1; level < ScriptVM::maxListDepth; ++level) expected = "[" + expected + ", 1]";
    EXPECT_EQ(pyRepr(p->locals[0]), expected);
    EXPECT_EQ(h.vm->warnings, (Lines{"tick 0: B: lists nest at most 100 deep; a deeper one counts as 0",
                                     "tick 0: B: statement budget exhausted (runaway loop?), forcing a yield"}));
}

TEST(ScriptVMTest, SceneProcessesEndWithTheScene) {
    VMHarness h;
    h.load("{S\n:L\nDEBUG 1\nWAIT 1\nJUMP L");
    const auto p = h.vm->spawn("S");
    p->scene = true;
    h.vm->tickOnce();
    // The scene is checked before the process gets its turn, so at tick 1 it ends without printing
    // again although it was due.
    h.engine->alive = false;
    h.vm->tickOnce();
    EXPECT_TRUE(p->done);
    EXPECT_EQ(h.calls(), (Lines{"0 S DEBUG 1"}));
}

TEST(ScriptVMTest, ObjectRecordsAndGlobals) {
    VMHarness h;
    // Unlike a read from a script, objectRecord returns ten default values for an unknown name
    // without creating a record.
    EXPECT_EQ(h.vm->objectRecord("NOBODY"), Values(10));
    EXPECT_TRUE(h.vm->objects.empty());
    h.vm->addToObject("HERO", 0, 30);
    h.vm->addToObject("HERO", 0, -5);
    EXPECT_EQ(h.vm->objectRecord("HERO")[0], ScriptValue(25));
    h.vm->godKey = "HERO";
    h.vm->addToObject("HERO", 0, -10);
    h.vm->addToObject("HERO", 0, 10);
    EXPECT_EQ(h.vm->objectRecord("HERO")[0], ScriptValue(35));
    h.vm->renameObject("HERO", "HERO#2");
    EXPECT_EQ(h.vm->objectKeys(), (Lines{"HERO#2"}));
    // GHOST has no record, so the rename leaves none under the target name either and removes the
    // one that was there.
    h.vm->renameObject("GHOST", "HERO#2");
    EXPECT_TRUE(h.vm->objects.empty());

    h.vm->setGlobal("_Lives", 3);
    h.vm->setGlobal("_lives", 3);
    // An unset global counts as 0, so setting it to 0 stores the value but records no change.
    h.vm->setGlobal("_zero", 0);
    ASSERT_EQ(h.vm->changes.size(), 1u);
    EXPECT_EQ(h.vm->changes[0].name, "_lives");
    EXPECT_EQ(h.vm->changes[0].old, ScriptValue(0));
    EXPECT_EQ(h.global("_zero"), ScriptValue(0));
}

TEST(ScriptVMTest, GodModeKeepsTheGuardedRecordFromFallingThroughAssignment) {
    VMHarness h;
    h.vm->godKey = "HERO";
    h.load("{G\nHERO.~0 = 50\nHERO.~0 = 20\nHERO.~0 = 70\nHERO.~1 = 5\nHERO.~1 = -5\n"
           "OTHER.~0 = 50\nOTHER.~0 = 20");
    h.vm->spawn("G", {}, std::nullopt, true);
    EXPECT_EQ(h.vm->objectRecord("HERO")[0], ScriptValue(70)); // never lower than it was
    EXPECT_EQ(h.vm->objectRecord("HERO")[1], ScriptValue(-5)); // only element 0 is guarded
    EXPECT_EQ(h.vm->objectRecord("OTHER")[0], ScriptValue(20));

    // The guard follows godKey at the moment of each write, so clearing it lets the next
    // assignment lower element 0.
    h.vm->godKey.reset();
    h.load("{H\nHERO.~0 = 10", "H.scr");
    h.vm->spawn("H", {}, std::nullopt, true);
    EXPECT_EQ(h.vm->objectRecord("HERO")[0], ScriptValue(10));
}

TEST(ScriptVMTest, LoadRegistersFirstBlockOfAName) {
    VMHarness h;
    h.load("{INTRO\nDEBUG 1\n{Setup((\nDEBUG 2", "A.scr");
    h.load("{Intro\nDEBUG 3", "B.scr");
    // Names are registered in upper case without trailing parentheses, so Intro clashes with
    // INTRO. The earlier block keeps the name, and the later one is noted in duplicates while its
    // file still counts as loaded.
    EXPECT_EQ(h.vm->blocks.at("INTRO")->line, 1);
    EXPECT_EQ(h.vm->blocks.count("SETUP"), 1u);
    ASSERT_EQ(h.vm->duplicates.size(), 1u);
    EXPECT_EQ(h.vm->duplicates[0].name, "INTRO");
    EXPECT_EQ(h.vm->duplicates[0].file, "B.scr");
    EXPECT_EQ(h.vm->files.size(), 2u);
}

TEST(ScriptVMTest, LocateFindsTheStatementAtAnOffset) {
    VMHarness h;
    const auto file = h.load("{B\nDEBUG 1\nIF ~0 THEN DEBUG 2\nDEBUG 3\n{C\nDEBUG 4");
    const auto block = h.vm->blocks.at("B");
    const auto& table = file->positions();
    // The IF takes two entries, its conditional jump and the DEBUG inside it, which makes four for
    // B and one for C. An offset beyond B's statements gives 4, the index of its end, and a native
    // block, which has no statements, gives 0.
    ASSERT_EQ(table.size(), 5u);
    EXPECT_EQ(h.vm->locate(block, table[0].offset), 0);
    EXPECT_EQ(h.vm->locate(block, table[1].offset), 1); // the IF's jz
    EXPECT_EQ(h.vm->locate(block, table[2].offset), 2); // DEBUG 2 inside it
    EXPECT_EQ(h.vm->locate(block, table[3].offset), 3);
    EXPECT_EQ(h.vm->locate(block, table[4].offset), 4); // the next block's statement: the final end
    EXPECT_EQ(h.vm->locate(ScriptBlock::native("TIMED"), 0), 0);
}
