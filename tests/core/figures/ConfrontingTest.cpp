/*
 * Tests how a figure turns to face its enemy and how a script process waits for it. confrontEnemy
 * either turns the figure at once or gives it a task and the process a wait predicate.
 * stepConfront then runs on each tick, starting a turning motion, settling on the exact heading
 * and finally dropping the task, which lets the process go on. Duel supplies the two figures and
 * the tick. Other tests take away the enemy, positions, motions or frames to show that a process
 * is not left waiting.
 */
#include "core/figures/Confronting.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/figures/RootMotion.hpp"
#include "core/items/FigureHull.hpp"
#include "core/script/ScriptProcess.hpp"
#include "tests/core/figures/MotionGame.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

// The point 100 away from the origin that a heading of `degrees` faces.
std::pair<double, double> toward(double degrees) {
    // Heading 0 faces the negative y axis, giving (0, -100). Growing headings turn to the right,
    // so a left turn makes the heading smaller.
    const double r = degrees * std::numbers::pi / 180;
    return {-std::sin(r) * 100, -std::cos(r) * 100};
}

// ME at the origin facing heading 0, FOE placed at `angle` degrees (positive: to ME's left).
struct Duel {
    MotionGame g;
    std::shared_ptr<Figure> me;
    std::shared_ptr<Figure> foe;
    std::shared_ptr<ScriptProcess> process = std::make_shared<ScriptProcess>();

    explicit Duel(double angle, const GameBuilder& builder = GameBuilder::smallGame()) : g(builder) {
        me = g.stored("ME");
        // A positive angle is to the left and so has a negative heading. With angle 30, ME must
        // end at heading -30.
        const auto [x, y] = toward(-angle);
        foe = g.stored("FOE", x, y);
        // Written in lower case on purpose: the enemy is found although the figure is stored as
        // FOE.
        me->enemy = "foe";
    }
    double angleToFoe() const { return angleTo(*me, (*foe->pos)[0], (*foe->pos)[1]); }
    // The figure's part of a tick: the confront step, the root start and the frame clock.
    void tick() {
        // The order matters. The step may start a turning motion, its root start must be taken up
        // before the frames advance, and the clock then applies the first frame.
        stepConfront(g.world, *me);
        if (me->rootStart) startRootMotion(g.world, *me);
        g.clock(*me);
    }
};

// The small game whose GUARD type lacks one motion.
GameBuilder without(const std::string& motion) {
    GameBuilder b = GameBuilder::smallGame();
    for (FigureWriter& type : b.figures) {
        // Other types keep their motions; only GUARD loses the named one, and only in its first
        // motion file.
        if (type.type != "GUARD") continue;
        auto& motions = type.motionFiles.front().second;
        std::erase_if(motions, [&](const MotionWriter& m) { return m.motion.name == motion; });
    }
    return b;
}

} // namespace

TEST(ConfrontingTest, TurnsWithTurningMotionsUntilCloseThenFacesTheEnemyExactly) {
    // The side of the enemy decides the direction and the combat flag picks the pair of motions.
    // At 170 degrees, left is still the shorter way round.
    const struct {
        double angle;
        bool combat;
        const char* motion;
    } cases[] = {
        {30, false, "TURN_LEFT"},
        {-30, false, "TURN_RIGHT"},
        {30, true, "ATK_M4"},
        {-30, true, "ATK_M6"},
        {170, false, "TURN_LEFT"},
    };
    for (const auto& c : cases) {
        Duel d(c.angle);
        d.me->combat = c.combat;
        confrontEnemy(d.g.world, d.me, d.process);
        ASSERT_NE(d.me->confront, nullptr);
        ASSERT_TRUE(d.process->waitPred);
        // False keeps the process waiting; true lets it go on.
        EXPECT_FALSE(d.process->waitPred());

        d.tick();
        EXPECT_EQ(d.me->motion, c.motion) << c.angle << c.combat;
        EXPECT_TRUE(d.me->loop);
        int ticks = 1;
        // The limit of 200 makes a turn that never settles fail the test instead of hanging it.
        while (!d.me->confront->settled && ticks < 200) {
            d.tick();
            ++ticks;
        }
        ASSERT_TRUE(d.me->confront->settled) << c.angle << c.combat;
        // The turning frames move in coarse steps, so such a small tolerance is met only because
        // settling sets the remaining angle directly.
        EXPECT_NEAR(d.angleToFoe(), 0, 1e-9) << c.angle << c.combat;
        EXPECT_TRUE(d.me->stopped);
        EXPECT_TRUE(d.me->idleRequest);

        // The waiting process goes on two ticks later.
        d.tick();
        EXPECT_FALSE(d.process->waitPred());
        // The task outlives settling by one tick and is dropped on the second. The predicate turns
        // true at that moment.
        d.tick();
        EXPECT_EQ(d.me->confront, nullptr);
        EXPECT_TRUE(d.process->waitPred());
    }
}

TEST(ConfrontingTest, ThirtyDegreesSettlesAfterTwoFramesOfTheTurn) {
    Duel d(30);
    confrontEnemy(d.g.world, d.me, d.process);
    for (int i = 0; i < 3; ++i) d.tick(); // start, then frames of yaw 8 and 16 (11.25 degrees each)
    EXPECT_FALSE(d.me->confront->settled);
    // The two frames have turned 22.5 degrees. The 7.5 that remain are close enough, and the
    // figure is set to exactly -30.
    d.tick();
    EXPECT_TRUE(d.me->confront->settled);
    EXPECT_NEAR(d.me->heading, -30, 1e-9);
}

TEST(ConfrontingTest, AnEnemyAlreadyAheadSettlesAtOnce) {
    Duel d(5);
    confrontEnemy(d.g.world, d.me, d.process);
    const auto before = d.me->motId;
    d.tick();
    EXPECT_TRUE(d.me->confront->settled);
    EXPECT_EQ(d.me->motId, before + 1); // stopped, no turning motion
    EXPECT_NEAR(d.me->heading, -5, 1e-9);
}

TEST(ConfrontingTest, TaskMotionsAreNotInterrupted) {
    Duel d(30);
    confrontEnemy(d.g.world, d.me, d.process);
    ASSERT_TRUE(d.me->setMotion("WALK", true, false, false, false));
    // A task motion that has not finished takes precedence, so the confront step waits. Setting
    // `finished` below releases it.
    d.me->taskName = "RECOIL_BACK";
    d.tick();
    EXPECT_EQ(d.me->motion, "WALK");
    d.me->finished = true;
    stepConfront(d.g.world, *d.me);
    EXPECT_EQ(d.me->motion, "TURN_LEFT");
}

// Both motions of the pair in use must exist, even when just one is needed: the enemy is on the
// left, yet a missing TURN_RIGHT already forces the turn at once. A motion missing from the other
// pair makes no difference.
TEST(ConfrontingTest, WithoutTheTurningMotionsTheFigureTurnsAtOnce) {
    const struct {
        const char* missing;
        bool combat;
        bool waits;
    } cases[] = {
        {"TURN_RIGHT", false, false},
        {"TURN_RIGHT", true, true},
        {"ATK_M6", true, false},
        {"ATK_M6", false, true},
    };
    for (const auto& c : cases) {
        Duel d(30, without(c.missing));
        d.me->combat = c.combat;
        confrontEnemy(d.g.world, d.me, d.process);
        EXPECT_EQ(d.me->confront != nullptr, c.waits) << c.missing << c.combat;
        EXPECT_EQ(static_cast<bool>(d.process->waitPred), c.waits) << c.missing << c.combat;
        if (!c.waits) {
            EXPECT_NEAR(d.me->heading, -30, 1e-9) << c.missing << c.combat;
        }
    }

    Duel frameless(30);
    // A figure without frames cannot play a turn, so it gets no task either.
    frameless.me->frames.reset();
    confrontEnemy(frameless.g.world, frameless.me, frameless.process);
    EXPECT_EQ(frameless.me->confront, nullptr);
    EXPECT_NEAR(frameless.me->heading, -30, 1e-9);
}

TEST(ConfrontingTest, NothingHappensWithoutAPlacedEnemyOrAPlacedFigure) {
    const struct {
        const char* what;
        void (*prepare)(Duel&);
    } cases[] = {
        {"no enemy", [](Duel& d) { d.me->enemy.reset(); }},
        {"unknown enemy", [](Duel& d) { d.me->enemy = "NOBODY"; }},
        {"enemy not placed", [](Duel& d) { d.foe->pos.reset(); }},
        {"figure not placed", [](Duel& d) { d.me->pos.reset(); }},
    };
    for (const auto& c : cases) {
        Duel d(30);
        c.prepare(d);
        confrontEnemy(d.g.world, d.me, d.process);
        EXPECT_EQ(d.me->confront, nullptr) << c.what;
        // No predicate is set, so the calling process is not made to wait for a turn that cannot
        // happen.
        EXPECT_FALSE(d.process->waitPred) << c.what;
        EXPECT_EQ(d.me->heading, 0) << c.what;
        // The direct turn, here without a limit, must leave the heading alone in the same cases.
        turnTowardEnemy(d.g.world, *d.me, std::nullopt);
        EXPECT_EQ(d.me->heading, 0) << c.what;
    }
}

TEST(ConfrontingTest, TaskIsDroppedWhenEitherSideLosesItsPlace) {
    const struct {
        const char* what;
        void (*prepare)(Duel&);
    } cases[] = {
        {"enemy gone", [](Duel& d) { d.me->enemy.reset(); }},
        {"enemy unknown", [](Duel& d) { d.me->enemy = "NOBODY"; }},
        {"enemy not placed", [](Duel& d) { d.foe->pos.reset(); }},
        {"figure not placed", [](Duel& d) { d.me->pos.reset(); }},
        {"figure without frames", [](Duel& d) { d.me->frames.reset(); }},
    };
    for (const auto& c : cases) {
        Duel d(30);
        confrontEnemy(d.g.world, d.me, d.process);
        ASSERT_NE(d.me->confront, nullptr);
        c.prepare(d);
        stepConfront(d.g.world, *d.me);
        EXPECT_EQ(d.me->confront, nullptr) << c.what;
        // Dropping the task must also release the process, which would otherwise wait forever.
        EXPECT_TRUE(d.process->waitPred()) << c.what;
    }
}

TEST(ConfrontingTest, AStoppedTurnIsStartedAgain) {
    for (const bool frozenStart : {false, true}) {
        Duel d(30);
        // The motion already has the right name but stands still, either from its start or after
        // stopMotion. Comparing names alone would never get it moving.
        ASSERT_TRUE(d.me->setMotion("TURN_LEFT", true, frozenStart, false, true));
        if (!frozenStart) d.me->stopMotion(); // held on its frame, no idle to follow
        const auto held = d.me->motId;
        confrontEnemy(d.g.world, d.me, d.process);
        for (int i = 0; i < 10 && !d.me->confront->settled; ++i) d.tick();
        // A higher motId proves that the motion was started anew.
        EXPECT_GT(d.me->motId, held) << frozenStart;
        EXPECT_TRUE(d.me->confront->settled) << frozenStart;
        EXPECT_NEAR(d.angleToFoe(), 0, 1e-9) << frozenStart;
    }
}

TEST(ConfrontingTest, TurningMotionWithoutRootLimbsReadsNothing) {
    Duel d(30);
    confrontEnemy(d.g.world, d.me, d.process);
    d.tick();
    ASSERT_EQ(d.me->motion, "TURN_LEFT");
    // Two frames without limbs and an index past both: the step must not read root data from
    // either. The task stays, unsettled, and the motion goes on.
    d.me->frames = std::vector<MotionFrame>{MotionFrame{}, MotionFrame{}};
    d.me->idx = 5;
    d.tick();
    EXPECT_EQ(d.me->motion, "TURN_LEFT");
    EXPECT_FALSE(d.me->confront->settled);
}

TEST(ConfrontingTest, WaitEndsWhenTheTaskFigureOrWorldChanges) {
    Duel d(30);
    confrontEnemy(d.g.world, d.me, d.process);
    // Keeps the predicate of the first task. It turns true once the figure holds a different task,
    // so a process waiting on the old one is released.
    const auto first = d.process->waitPred;
    confrontEnemy(d.g.world, d.me, d.process); // a new task replaces the old one
    EXPECT_TRUE(first());
    EXPECT_FALSE(d.process->waitPred());

    const auto task = d.me->confront;
    // The predicate also checks that the World still has this same figure under the name. Putting
    // ME back makes it wait again.
    d.g.world.figures.setValue(d.g.guard(), "ME"); // another figure now holds the name
    EXPECT_TRUE(d.process->waitPred());
    d.g.world.figures.setValue(d.me, "ME");
    EXPECT_FALSE(d.process->waitPred());

    // An empty World pointer ends the wait, even though the task itself is still in place.
    EXPECT_TRUE(confrontWaitPredicate(d.me, task, std::weak_ptr<World>())());
    auto gone = d.g.guard();
    // This figure has a task but was never stored in the World, so the wait ends at once, and it
    // still does after the test lets go of the figure.
    gone->confront = std::make_shared<ConfrontTask>();
    const auto orphan = confrontWaitPredicate(gone, gone->confront, d.g.game.world);
    EXPECT_TRUE(orphan()); // not the World's figure
    gone.reset();
    EXPECT_TRUE(orphan());
}

TEST(ConfrontingTest, TurnTowardEnemyAtMostTheLimit) {
    Duel d(90);
    for (int i = 1; i <= 9; ++i) {
        turnTowardEnemy(d.g.world, *d.me, 10.0);
        EXPECT_NEAR(d.me->heading, -10.0 * i, 1e-9) << i;
    }
    // After nine steps of 10 degrees the figure faces the enemy, and a tenth must not carry it
    // past.
    turnTowardEnemy(d.g.world, *d.me, 10.0);
    EXPECT_NEAR(d.me->heading, -90, 1e-9);

    Duel right(-45);
    turnTowardEnemy(right.g.world, *right.me, 10.0);
    EXPECT_NEAR(right.me->heading, 10, 1e-9);
    // Without a limit the remaining 35 degrees are turned in one call.
    turnTowardEnemy(right.g.world, *right.me, std::nullopt);
    EXPECT_NEAR(right.me->heading, 45, 1e-9);
}
