/*
 * Checks how the root offsets stored in motion frames become floor movement. advanceFrame takes
 * the change of offset between two frames, splits it over the ticks the frame lasts, turns it by
 * the heading as rotatedRootDelta does, and adds it to rootDelta with rootMoved set. The tests
 * read rootDelta directly and never apply it to the position, so it adds up over several frames
 * unless it is reset or the figure is new. Around this they cover the first frame's offset, the
 * frame height, and the steering and arrival of a GO walk.
 */
#include "core/figures/RootMotion.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/script/ScriptProcess.hpp"
#include "tests/core/figures/MotionGame.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

using Delta = std::pair<double, double>;

MotionFrame rootFrame(int x, int y, int yaw = 0) { return MotionFrame{{x, y, 0}, {0, 0, 0}, {{0, 0, yaw}, {0, 0, 0}}}; }

// A figure playing two frames whose root x grows by dx; at speed 1408 and difficulty 0 a frame lasts 3 ticks.
std::shared_ptr<Figure> stepper(MotionGame& g, int dx, double heading) {
    auto f = g.guard();
    f->setMotion("RUN", true, false, false, false);
    // Replaced after setMotion, which gives the figure RUN's own frames.
    f->frames = std::vector<MotionFrame>{rootFrame(0, 0), rootFrame(dx, 0)};
    f->speed = 1408;
    f->heading = heading;
    return f;
}

} // namespace

TEST(RootMotionTest, OffsetsSplitIntoFloorStepsTurnedOneByOne) {
    MotionGame g;
    const auto f = g.guard();
    // At heading 45 the table's rows are (181, -181) and (181, 181): each share truncates on its own.
    const struct {
        // The factors are in 256ths and each product rounds down. For 7 over 3 ticks, x is
        // 362/256, 362/256 and 543/256, so 1 + 1 + 2 = 4, and y is -2 - 2 - 3 = -7. As one share,
        // 1267/256 gives 4 and -5. The split therefore changes the distance, and merging the
        // shares would move figures differently.
        double heading;
        std::int64_t dx, dy, ticks;
        Delta expected;
    } cases[] = {
        {45, 7, 0, 3, {4, -7}},   // shares 2, 2, 3
        {45, -7, 0, 3, {-7, 4}},  // shares -3, -2, -2
        {45, 7, 0, 1, {4, -5}},   // one share
        {45, -7, 0, 1, {-5, 4}},
        {0, 7, -3, 3, {7, -3}},   // unturned shares add up exactly
        {90, 7, 0, 3, {0, -7}},
        {45, 7, 0, 0, {0, 0}},    // no ticks, no motion
        {45, 0, 0, 5, {0, 0}},
    };
    for (const auto& c : cases) {
        f->heading = c.heading;
        EXPECT_EQ(rotatedRootDelta(g.world, *f, c.dx, c.dy, c.ticks), c.expected)
            << c.heading << " " << c.dx << " " << c.ticks;
    }
}

TEST(RootMotionTest, FrameChangeMovesByTheOffsetSplitOverTheFrameTicks) {
    MotionGame g;
    for (const int dx : {7, -7}) {
        // A new figure for each offset, so that rootDelta starts from zero.
        const auto f = stepper(g, dx, 45);
        // Three ticks of 512, which is where the 3 passed to rotatedRootDelta below comes from.
        EXPECT_EQ(motionDuration(g.world, *f), 1536);
        advanceFrame(g.world, *f);
        EXPECT_EQ(f->rootDelta, rotatedRootDelta(g.world, *f, dx, 0, 3)) << dx;
        EXPECT_TRUE(f->rootMoved);
        EXPECT_EQ(f->idx, 1);
    }
}

// Zero ticks would lose the frame's movement altogether, as rotatedRootDelta returns (0, 0) for
// them, so zero and negative durations count as one tick. The upper bound keeps a huge duration
// from being split into a huge number of shares.
TEST(RootMotionTest, TickCountStaysAtLeastOneAndBounded) {
    MotionGame g;
    const struct {
        std::int64_t duration, ticks;
    } cases[] = {
        {-5, 1},
        {0, 1},
        {-32768 + 1024, 1},
        {std::numeric_limits<std::int64_t>::max(), kMaxRootMotionTicks},
        {std::numeric_limits<std::int64_t>::min(), 1},
    };
    for (const auto& c : cases) {
        const auto f = stepper(g, 7, 45);
        f->duration = c.duration;
        // Marks the preset duration as belonging to the current motion, so that advanceFrame uses
        // it instead of working out a new one.
        f->durId = f->motId;
        advanceFrame(g.world, *f);
        EXPECT_EQ(f->rootDelta, rotatedRootDelta(g.world, *f, 7, 0, c.ticks)) << c.duration;
    }
}

TEST(RootMotionTest, WalkingFiguresMoveEachCycleOthersByTheFrameChanges) {
    MotionGame g;
    const auto hero = g.player();
    hero->pos = Vec3{0, 0, 0};
    const auto aiFigure = g.guard();
    aiFigure->aiProc = std::make_shared<ScriptProcess>();
    const auto aiDone = g.guard();
    aiDone->aiProc = std::make_shared<ScriptProcess>();
    // A process that has ended no longer makes its figure a walking one, though the pointer is
    // still set.
    aiDone->aiProc->done = true;
    const auto goer = g.guard();
    goer->go = std::make_shared<Go>(std::make_pair(0.0, -5000.0), 0, "RUN", 0);
    const auto unplaced = g.guard();
    // Shares the goer's GO, so the missing position is what sets the two cases apart.
    unplaced->go = goer->go;
    unplaced->pos.reset();

    // RUN with its first frame moved to (0, 5): frames at y 5, -10, -20. A cycle of a walking figure moves it
    // by the last frame's offset (the wrap adds the first frame's from (0, 0)); any other figure moves by the
    // frame changes only: the last offset less the first.
    const struct {
        const char* what;
        std::shared_ptr<Figure> figure;
        bool manualControl;
        const char* motion;
        double cycle;
    } cases[] = {
        {"GO task", goer, false, "RUN", -20},
        {"running AI process", aiFigure, false, "RUN", -20},
        {"ended AI process", aiDone, false, "RUN", -25},
        {"player under control, running", hero, true, "RUN", -20},
        {"player under control, not a locomotion", hero, true, "CLIMB", -25},
        {"player without control", hero, false, "RUN", -25},
        {"another figure under control", g.guard(), true, "RUN", -25},
        {"no reason to walk", g.guard(), false, "RUN", -25},
        {"GO task but unplaced", unplaced, false, "RUN", -25},
    };
    for (const auto& c : cases) {
        Figure& f = *c.figure;
        f.manualControl = c.manualControl;
        ASSERT_TRUE(f.setMotion("RUN", true, false, false, false));
        // Only the name changes; the frames stay RUN's. The CLIMB case thus shows that the name
        // decides whether a controlled player counts as walking.
        f.motion = c.motion;
        f.frames->front().pos = {0, 5, 0};
        // The hero appears in several cases and rootDelta accumulates, so each case has to start
        // from zero.
        f.rootDelta = {0, 0};
        for (int i = 0; i < 3; ++i) advanceFrame(g.world, f); // frames 1, 2 and the wrap
        // The frame changes are -10 - 5 = -15 and -20 + 10 = -10, together -25. For a walking
        // figure the wrap adds the first frame's 5, which makes -20.
        EXPECT_EQ(f.rootDelta.second, c.cycle) << c.what;
        EXPECT_EQ(f.idx, 0) << c.what;
    }
}

TEST(RootMotionTest, TurningMotionMovesToTheFirstOffsetAtTheWrap) {
    MotionGame g;
    const auto f = g.guard();
    ASSERT_TRUE(f->setMotion("TURN_LEFT", true, false, false, false));
    f->frames = std::vector<MotionFrame>{rootFrame(0, 6), rootFrame(0, 6, 8), rootFrame(0, 6, 16)};
    for (int i = 0; i < 2; ++i) advanceFrame(g.world, *f);
    // The offset is 6 in each frame, so the changes between frames are zero and only the wrap can
    // move the figure.
    EXPECT_EQ(f->rootDelta, Delta(0, 0));
    advanceFrame(g.world, *f); // the wrap turns the heading, then moves by frame 0's offset
    // The last frame's yaw of 16 comes out as 22.5 degrees, 16/256 of a circle, taken off the
    // heading.
    EXPECT_DOUBLE_EQ(f->heading, -22.5);
    // Worked out with the heading already turned. Moving before turning would give a plain (0, 6)
    // instead.
    EXPECT_EQ(f->rootDelta, rotatedRootDelta(g.world, *f, 0, 6, 1));
    EXPECT_TRUE(f->rootMoved);
}

TEST(RootMotionTest, GoTargetWithinItsRadiusArrivesWithoutMoving) {
    MotionGame g;
    const struct {
        std::int64_t radius;
        bool arrives;
    } cases[] = {{30, true}, {20, false}, {10, false}};
    for (const auto& c : cases) {
        const auto f = g.guard();
        f->go = std::make_shared<Go>(std::make_pair(0.0, -20.0), 0, "RUN", c.radius);
        ASSERT_TRUE(f->setMotion("RUN", true, false, false, false));
        advanceFrame(g.world, *f);
        // The target is 20 away, measured before this frame's own step of 10, and must be nearer
        // than the radius: 30 arrives, while exactly 20 does not.
        EXPECT_EQ(f->arriving, c.arrives) << c.radius;
        // Set on arrival too, although the delta is zero, so the movement step still has something
        // to act on.
        EXPECT_TRUE(f->rootMoved);
        EXPECT_EQ(f->rootDelta.second, c.arrives ? 0 : -10) << c.radius;
        advanceFrame(g.world, *f); // an arriving figure's frames stand still
        EXPECT_EQ(f->idx, c.arrives ? 1 : 2) << c.radius;
    }
}

TEST(RootMotionTest, RootStartAddsTheFirstFrameOffsetOnce) {
    MotionGame g;
    const struct {
        int x, y;
        bool frozen, arriving;
        bool moves;
    } cases[] = {
        {0, 0, false, false, false},
        {10, 0, false, false, true},
        {10, 0, true, false, false},
        {10, 0, false, true, false},
    };
    for (const auto& c : cases) {
        const auto f = g.guard();
        f->heading = 90;
        ASSERT_TRUE(f->setMotion("RUN", true, c.frozen, false, false));
        f->frames->front().pos = {c.x, c.y, 0};
        f->arriving = c.arriving;
        startRootMotion(g.world, *f);
        // Cleared even when the figure is frozen, arriving or has no offset, so the first frame's
        // offset cannot be added later.
        EXPECT_FALSE(f->rootStart);
        EXPECT_EQ(f->rootMoved, c.moves);
        // At heading 90 an offset of 10 along x turns into -10 along y.
        EXPECT_EQ(f->rootDelta, c.moves ? Delta(0, -10) : Delta(0, 0)) << c.x << c.frozen << c.arriving;
    }
}

TEST(RootMotionTest, FrameRootHeight) {
    MotionGame g;
    Figure none("F", "GUARD", nullptr, 512, 200);
    EXPECT_EQ(none.frameRootZ(), 0);
    const auto f = g.guard();
    ASSERT_TRUE(f->setMotion("LAND_SOFT", false, false, false, false));
    f->appliedRootZ = 33;
    EXPECT_EQ(f->frameRootZ(), 33); // not moved yet: the height shown before
    // Cleared by hand, as startRootMotion would do; from here the height comes from the current
    // frame.
    f->rootStart = false;
    f->idx = 1;
    EXPECT_EQ(f->frameRootZ(), -10);
    f->idx = 9;
    EXPECT_EQ(f->frameRootZ(), 0);
}

TEST(RootMotionTest, SteeringTurnsTenDegreesATickAndSnapsWhenClose) {
    MotionGame g;
    const auto toward = [](double degrees) {
        // The point 100 away that a heading of `degrees` faces.
        const double r = degrees * std::numbers::pi / 180;
        // Heading 0 faces -y and 90 faces -x, hence the two minus signs.
        return std::make_pair(-std::sin(r) * 100, -std::cos(r) * 100);
    };
    const struct {
        const char* motion;
        double target;
        std::vector<double> headings;
    } cases[] = {
        {"WALK", 0, {0}},
        {"WALK", 5, {5}},
        {"RUN", -5, {-5}},
        {"WALK", 40, {10, 20, 30, 40, 40}},
        {"ATK_M8", -40, {-10, -20, -30, -40}},
        {"SIDESTEP_LEFT", 40, {0}},
        {"STAND", 40, {0}},
    };
    for (const auto& c : cases) {
        const auto f = g.guard();
        f->go = std::make_shared<Go>(toward(c.target), 0, c.motion, 0);
        // Steering goes by the motion's name, so no frames are needed. WALK, RUN and ATK_M8 steer,
        // while SIDESTEP_LEFT and STAND keep their heading.
        f->motion = c.motion;
        for (const double expected : c.headings) {
            // A target 40 degrees off takes four calls of 10. One 5 degrees off is reached at once
            // without overshooting, and a further call leaves the heading alone.
            f->steerToGo();
            EXPECT_NEAR(f->heading, expected, 1e-9) << c.motion << " " << c.target;
        }
    }

    const auto f = g.guard();
    f->motion = "WALK";
    f->go = std::make_shared<Go>(toward(40), 0, "WALK", 0);
    // An arriving figure is no longer steered, even with the target 40 degrees off.
    f->arriving = true;
    f->steerToGo();
    EXPECT_EQ(f->heading, 0);
    f->arriving = false;
    // At zero distance there is no direction to steer by, so the heading must stay as it is.
    f->go->target = {0, 0}; // standing on the target
    f->steerToGo();
    EXPECT_EQ(f->heading, 0);
    f->heading = 350; // the short way round
    f->go->target = toward(10);
    f->steerToGo();
    // From 350 the target at 10 is 20 degrees ahead, so one step adds 10. The heading is left at
    // 360 and not wrapped to 0, so code reading it must not expect a value below 360.
    EXPECT_NEAR(f->heading, 360, 1e-9);
}
