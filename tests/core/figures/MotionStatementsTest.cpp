/*
 * Drives the MOTION, SNAPTOPOSE and FACE statements through a StatementGame and checks what they
 * leave on the figure and on the calling script process. A statement that makes its script wait
 * puts a waitPred on that process; the tests ask the predicate themselves and null it between
 * statements to see whether the next one sets it again. Frames pass only when playOut steps them,
 * so between statements a motion stands where it was. A motion asked for during a GO walk sits in
 * afterGo until the arrival starts it or another statement drops it.
 */
#include "core/figures/MotionStatements.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "core/figures/FigureMotion.hpp"
#include "core/items/FigureStepping.hpp"
#include "tests/core/figures/StatementGame.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

using Args = std::vector<ScriptValue>;

// Plays the current motion to its end on the frame clock.
void playOut(World& world, Figure& f) {
    // The cap keeps a motion that never finishes, such as a looping one, from hanging the test.
    for (int tick = 0; tick < 100 && !f.finished; ++tick) {
        f.phase += 512;
        // The duration is read again after each advance because the next frame may last a
        // different time. With phase 1024 and a duration of 400, two frames pass and 224 carries
        // over to the next tick. A duration below 1 has to leave the loop, since phase would no
        // longer shrink.
        for (std::int64_t d = motionDuration(world, f); d >= 1 && f.phase >= d; d = motionDuration(world, f)) {
            f.phase -= d;
            advanceFrame(world, f);
        }
    }
}

} // namespace

TEST(MotionStatementsTest, MotionIsATaskTheScriptWaitsFor) {
    StatementGame g;
    const auto guard = g.guard();
    // Set first so that the check below can show MOTION taking the figure out of manual control.
    guard->manualControl = true;
    g.stmt("MOTION", {"atk_h1"});
    EXPECT_EQ(guard->motion, "ATK_H1");
    EXPECT_EQ(guard->taskName, "ATK_H1");
    EXPECT_FALSE(guard->loop);
    EXPECT_FALSE(guard->unwaited);
    EXPECT_FALSE(guard->manualControl);
    ASSERT_TRUE(g.process->waitPred);
    EXPECT_FALSE(g.process->waitPred());
    playOut(g.world, *guard);
    EXPECT_TRUE(g.process->waitPred());

    // The same motion again while it runs as a task does nothing.
    g.process->waitPred = nullptr;
    g.stmt("MOTION", {"TEN"});
    const std::int64_t started = guard->motId;
    // Nulled so that the last check proves the repeated call sets no predicate and the script goes
    // straight on. The unchanged motId shows the motion was not started over.
    g.process->waitPred = nullptr;
    g.stmt("MOTION", {"TEN"});
    EXPECT_EQ(guard->motId, started);
    EXPECT_FALSE(g.process->waitPred);
}

TEST(MotionStatementsTest, UnknownMotionWarnsOnceAndClearsManualControl) {
    StatementGame g;
    const auto guard = g.guard();
    guard->manualControl = true;
    const std::int64_t before = guard->motId;
    g.stmt("MOTION", {"dance"});
    g.stmt("MOTION", {"DANCE"});
    g.stmt("SNAPTOPOSE", {"dance"});
    // Three failing requests, in two spellings and through two statements, leave one warning,
    // which carries the upper-cased name.
    EXPECT_EQ(g.world.warnings, (std::vector<std::string>{"GUARD has no motion DANCE"}));
    EXPECT_FALSE(guard->manualControl);
    EXPECT_EQ(guard->motId, before);
    EXPECT_FALSE(g.process->waitPred);
}

TEST(MotionStatementsTest, RecoilTaskIgnoresMotionUnlessNoScript) {
    StatementGame g;
    const auto guard = g.guard();
    g.stmt("MOTION", {"RECOIL"});
    ASSERT_EQ(guard->taskName, "RECOIL");
    g.process->waitPred = nullptr;
    const std::int64_t recoil = guard->motId;
    g.stmt("MOTION", {"ATK_H1"});
    EXPECT_EQ(guard->motId, recoil);
    EXPECT_EQ(guard->motion, "RECOIL");
    EXPECT_FALSE(g.process->waitPred);

    // The option word gets past the running RECOIL. The new motion is no task, so taskName is
    // empty, yet the script still waits for it.
    g.stmt("MOTION", {"ATK_H1", "no_script"});
    EXPECT_EQ(guard->motion, "ATK_H1");
    EXPECT_EQ(guard->taskName, std::nullopt);
    EXPECT_TRUE(g.process->waitPred);
}

TEST(MotionStatementsTest, ContinueLoopsOnlyLoopingMotionsAndDoesNotWait) {
    const struct {
        const char* motion;
        bool loops;
    } cases[] = {{"WALK", true}, {"TAUNT2", false}, {"TEN", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.motion);
        StatementGame g;
        const auto guard = g.guard();
        g.stmt("MOTION", {c.motion, "CONTINUE"});
        EXPECT_EQ(guard->motion, c.motion);
        // CONTINUE only asks for a loop: WALK gets it, TAUNT2 and TEN do not. The script is let go
        // in the three cases alike.
        EXPECT_EQ(guard->loop, c.loops);
        EXPECT_TRUE(guard->unwaited);
        EXPECT_EQ(guard->taskName, c.motion);
        EXPECT_FALSE(g.process->waitPred);
    }
}

// The first word made only of digits is the frame: "", "2", "6" gives 2. Signed words such as "-3"
// and "+5" are not numbers here and leave frame 0, while a separate "-" is passed over. A number
// beyond the end is clamped to the last frame, so 99 becomes 9.
TEST(MotionStatementsTest, FrameWordsAndFreeze) {
    const struct {
        Args args;
        std::int64_t frame;
    } cases[] = {
        {{"TEN", "7"}, 7}, {{"TEN", 99}, 9}, {{"TEN", "-3"}, 0}, {{"TEN", "+5"}, 0},
        {{"TEN", "-", "4"}, 4}, {{"TEN", "", "2", "6"}, 2}, {{"TEN", "FREEZE", "3"}, 3},
    };
    for (const auto& c : cases) {
        StatementGame g;
        const auto guard = g.guard();
        g.stmt("MOTION", c.args);
        EXPECT_EQ(guard->idx, c.frame) << pyRepr(ScriptValue::list(c.args));
    }

    // FREEZE: the last frame stays once the motion is over.
    StatementGame g;
    const auto guard = g.guard();
    g.stmt("MOTION", {"RECOIL", "freeze"});
    EXPECT_TRUE(guard->noIdle);
    playOut(g.world, *guard);
    EXPECT_EQ(guard->motion, "RECOIL");
    EXPECT_EQ(guard->idx, 2);
}

TEST(MotionStatementsTest, MotionDuringAWalkIsQueued) {
    StatementGame g(withHall());
    const auto guard = g.guard();
    setFigurePosition(g.world, *guard, {2500, 0, 0}, false);
    // Each caller has its own process, so the GO and the two queued motions can be waited for
    // separately.
    const auto first = g.caller();
    const auto second = g.caller();
    g.stmt("GO", {"HIGH", "WALK"});
    ASSERT_TRUE(guard->go);
    const auto goWait = g.process->waitPred;

    g.world.call(CallKind::stmt, "MOTION", {"ATK_H1", "7"}, first);
    EXPECT_EQ(guard->motion, "WALK");
    ASSERT_TRUE(guard->afterGo);
    EXPECT_EQ(guard->afterGo->name, "ATK_H1");
    ASSERT_TRUE(first->waitPred);
    EXPECT_FALSE(first->waitPred());

    // A second queued motion replaces the first, whose waiter goes on.
    g.world.call(CallKind::stmt, "MOTION", {"TEN"}, second);
    EXPECT_EQ(guard->afterGo->name, "TEN");
    // The dropped request must release its waiter, or that script would wait for a motion that
    // never starts.
    EXPECT_TRUE(first->waitPred());
    EXPECT_FALSE(second->waitPred());

    // Arrival starts it; the script then waits for it to finish.
    guard->arriving = true;
    // Both flags are set by hand in place of walking the route; moveFigure then ends the GO.
    guard->rootMoved = true;
    moveFigure(g.world, *guard);
    EXPECT_TRUE(goWait());
    EXPECT_EQ(guard->motion, "TEN");
    // The frame 7 asked for with the replaced ATK_H1 does not carry over to TEN.
    EXPECT_EQ(guard->idx, 0);
    EXPECT_FALSE(second->waitPred());
    playOut(g.world, *guard);
    EXPECT_TRUE(second->waitPred());
}

TEST(MotionStatementsTest, SnapToPose) {
    StatementGame g;
    const auto guard = g.guard();
    g.stmt("GO", {"START", "WALK"});
    // Copied because the process's own predicate is nulled before SNAPTOPOSE runs.
    const auto goWait = g.process->waitPred;
    const auto queued = std::make_shared<ScriptProcess>();
    queued->curFig = "GUARD1";
    g.world.call(CallKind::stmt, "MOTION", {"ATK_H1"}, queued);
    guard->manualControl = true;

    g.process->waitPred = nullptr;
    g.stmt("SNAPTOPOSE", {"ten", 4, "freeze"});
    EXPECT_EQ(guard->motion, "TEN");
    EXPECT_EQ(guard->idx, 4);
    EXPECT_TRUE(guard->frozen);
    // The snap ends the walk and empties the queue, so both waiting scripts must be released
    // below.
    EXPECT_EQ(guard->go, nullptr);
    EXPECT_FALSE(guard->afterGo);
    EXPECT_FALSE(guard->manualControl);
    EXPECT_EQ(guard->taskName, std::nullopt);
    EXPECT_TRUE(goWait());
    EXPECT_TRUE(queued->waitPred());
    EXPECT_FALSE(g.process->waitPred);
    playOut(g.world, *guard);
    EXPECT_EQ(guard->idx, 4);

    // Unlike MOTION, SNAPTOPOSE takes no frame from a string: "4" gives frame 0. Leaving out
    // FREEZE also lifts the earlier freeze.
    g.stmt("SNAPTOPOSE", {"TEN", "4"});
    EXPECT_EQ(guard->idx, 0);
    EXPECT_FALSE(guard->frozen);
    // 40 is clamped to the last frame, 9, and the unknown word does not hide the FREEZE after it.
    g.stmt("SNAPTOPOSE", {"TEN", 40, "x", "FREEZE"});
    EXPECT_EQ(guard->idx, 9);
    EXPECT_TRUE(guard->frozen);
}

TEST(MotionStatementsTest, Face) {
    StatementGame g;
    const auto guard = g.guard(); // at (300, 0, 0)
    g.stmt("FACE", {90});
    EXPECT_EQ(guard->heading, 90.0);
    // The guard's own name gives no direction to turn to, so the heading stays.
    g.stmt("FACE", {"guard1"});
    EXPECT_EQ(guard->heading, 90.0);
    g.stmt("FACE", {"START"}); // straight toward -x: faces (-sin h, -cos h) = (-1, 0)
    EXPECT_NEAR(guard->heading, 90.0, 1e-12);
    g.stmt("FACE", {"exit"});
    // Seen from (300, 0) the exit lies at (-300, 950), and negating both parts gives the arguments
    // of atan2: about 162.5 degrees.
    EXPECT_NEAR(guard->heading, std::atan2(300.0, -950.0) * 180 / M_PI, 1e-12);
    g.stmt("FACE", {"Nobody"});
    EXPECT_TRUE(g.warned("FACE Nobody: unknown object"));
    guard->pos.reset();
    g.stmt("FACE", {"EXIT"});
    // Without a position the direction is taken from the origin, where the exit is straight toward
    // +y. That is 180 or -180 depending on the sign of a zero, hence the abs.
    EXPECT_NEAR(std::abs(guard->heading), 180.0, 1e-12);
}
