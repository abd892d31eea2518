/*
 * Checks the geometry a figure is placed by: its heading as an integer matrix, the angle from it
 * to a point, the box built from its extents, foot and root height, and the floor under that box.
 * The later tests cover the calls that put a figure somewhere outright and the lookup of a named
 * place. Most of them start the small game with its course, add one HIKER through the local helper
 * and compare box corners as exact integers. The position calls also touch area, velocity, step
 * and last good position, so those fields are checked along with pos.
 */
#include "core/items/FigureHull.hpp"
#include "core/items/Physics.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/figures/Figure.hpp"
#include "demo/ExecutableWriter.hpp"
#include "tests/support/WorldFixture.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

// Matrix entries are cosines and sines scaled by 256 with the fraction dropped: at 45 degrees
// 0.7071 × 256 = 181.02 gives 181.
TEST(FigureHullTest, HeadingMatrixFromTheCosineTable) {
    const std::optional<CosTable> table = computedCosTable();
    const struct {
        double heading;
        IMat3 m;
    } cases[] = {
        {0, kIntegerIdentity},
        {0.2, kIntegerIdentity}, // under 56/256 of a degree the rows stay
        {90, {{{0, -256, 0}, {256, 0, 0}, {0, 0, 256}}}},
        {-90, {{{0, 256, 0}, {-256, 0, 0}, {0, 0, 256}}}},
        {180, {{{-256, 0, 0}, {0, -256, 0}, {0, 0, 256}}}},
        {45, {{{181, -181, 0}, {181, 181, 0}, {0, 0, 256}}}},
    };
    for (const auto& c : cases) EXPECT_EQ(headingMatrix(table, c.heading), c.m) << c.heading;
    // A full turn makes no difference: 450 - 360 = 90.
    EXPECT_EQ(headingMatrix(table, 450), headingMatrix(table, 90));
}

TEST(FigureHullTest, AnyHeadingGivesTheMatrixOfItsAngle) {
    const std::optional<CosTable> table = computedCosTable();
    // As a double the largest std::int64_t rounds up to 2^63, which no longer fits that type, so a
    // heading has to be reduced before it is converted to an integer. The other values lie further
    // out still.
    const double huge = static_cast<double>(std::numeric_limits<std::int64_t>::max());
    for (const double heading : {huge, -huge, 1e20, -3e300}) {
        // std::fmod is exact and keeps the sign, so the reference heading is the true remainder,
        // between -360 and 360.
        EXPECT_EQ(headingMatrix(table, heading), headingMatrix(table, std::fmod(heading, 360.0))) << heading;
    }
    // Neither NaN nor an infinity has an angle within a turn; the identity stands in for a matrix
    // made from a meaningless index.
    for (const double heading : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity()})
        EXPECT_EQ(headingMatrix(table, heading), kIntegerIdentity) << heading;
}

TEST(FigureHullTest, HeadingMatrixOfAFigureWithAndWithoutTheTable) {
    Figure f("F", "KAI", nullptr, 512, 200);
    f.heading = 90;
    const auto withTable = RunningGame::start(GameBuilder::smallGame(), "TITLE", false);
    EXPECT_EQ(headingMatrix(*withTable.world, f), headingMatrix(computedCosTable(), 90));

    GameBuilder noExe = GameBuilder::smallGame();
    // Without the executable the world has no cosine table to read, so even heading 90 yields the
    // identity.
    noExe.executable = false;
    const auto withoutTable = RunningGame::start(noExe, "TITLE", false);
    EXPECT_EQ(headingMatrix(*withoutTable.world, f), kIntegerIdentity);
}

TEST(FigureHullTest, AngleToAPoint) {
    Figure f("F", "KAI", nullptr, 512, 200);
    f.pos = Vec3{10, 20, 0};
    // Angles are relative to the way the figure faces, positive to its left. The last case lies
    // 100 units along heading 30: 100 × sin 30° = 50 in x and 100 × cos 30° = 86.6 in y.
    const struct {
        double heading, x, y, angle;
    } cases[] = {
        {0, 10, 0, 0},      // straight ahead: heading 0 faces -y
        {0, 10, 40, 180},   // behind
        {0, 20, 20, 90},    // to the left
        {0, 0, 20, -90},    // to the right
        {90, 0, 20, 0},     // heading 90 faces -x
        {-90, 10, 40, 90},  // heading -90 faces +x, its left is +y
        {30, 10 - 50, 20 - 86.60254037844386, 0},
    };
    for (const auto& c : cases) {
        f.heading = c.heading;
        const double a = angleTo(f, c.x, c.y);
        // Straight behind, -180 and 180 are the same direction and rounding may give either, so
        // both are accepted.
        EXPECT_NEAR(std::fabs(a) == 180 ? 180 : a, c.angle, 1e-9) << c.heading << " " << c.x << " " << c.y;
    }
    // A figure without a position has no direction to anything; the result is 0, not an error.
    f.pos.reset();
    EXPECT_EQ(angleTo(f, 100, 100), 0);
}

namespace {

// A figure of the course's type HIKER (extents 10 10 10) at rest in one frame whose root lies at rootZ.
std::shared_ptr<Figure> hiker(const RunningGame& game, std::int64_t rootZ, std::int64_t foot) {
    auto f = std::make_shared<Figure>("H", "HIKER", game.resources->worldAssets("HIKER"), 512, 200);
    // The root height of the frame on show is added to the position before the box is built, so
    // rootZ shifts bottom and top alike.
    f->frames = std::vector<MotionFrame>{MotionFrame{{0, 0, static_cast<std::int32_t>(rootZ)}, {}, {}}};
    f->footOverride = foot;
    game.world->figures.setValue(f, "H");
    return f;
}

} // namespace

TEST(FigureHullTest, HullFromExtentsFootAndRoot) {
    const auto game = RunningGame::start(GameBuilder::smallGame().withCourse());
    const World& w = *game.world;
    auto f = hiker(game, 0, 100);
    // 10 × 2048 / 100 = 204; a foot of 100 lies on the grid at (floor(10128 / 2048) × 2048) / 100 = 81.
    Hull h = hull(w, *f, {1000.5, -20.5, 300.4});
    // Fractions of the position are dropped toward zero: -20.5 counts as -20, where rounding down
    // would give -21.
    EXPECT_EQ(h.lo, (std::array<std::int64_t, 3>{1000 - 204, -20 - 204, 300 - 81}));
    // The foot sets only the bottom. The top comes from the z extent: 300 + 204 = 504.
    EXPECT_EQ(h.hi, (std::array<std::int64_t, 3>{1000 + 204, -20 + 204, 300 + 204}));

    // The root height of the frame on show moves the hull; no frames is 0; an index past the end reads the last.
    f->frames->push_back(MotionFrame{{0, 0, 50}, {}, {}});
    f->idx = 7;
    // The last frame's root height of 50 plus the extent of 204.
    EXPECT_EQ(hull(w, *f, {0, 0, 0}).hi[2], 254);
    f->frames.reset();
    EXPECT_EQ(hull(w, *f, {0, 0, 0}).hi[2], 204);

    // A type without extents is (10, 10, 10); GUARD's are 10 20 30.
    f->type = "NOBODY";
    EXPECT_EQ(hull(w, *f, {0, 0, 0}).hi, (std::array<std::int64_t, 3>{204, 204, 204}));
    f->type = "GUARD";
    // Each axis is scaled and truncated by itself: 20 × 2048 / 100 = 409.6 and 30 × 2048 / 100 =
    // 614.4.
    EXPECT_EQ(hull(w, *f, {0, 0, 0}).hi, (std::array<std::int64_t, 3>{204, 409, 614}));
    f->footOverride = -100; // soles above the root: floor(-9872 / 2048) = -5, × 2048 / 100 = -102
    // The bottom is the root minus the foot, here 0 + 102, so it lies above the root.
    EXPECT_EQ(hull(w, *f, {0, 0, 0}).lo[2], 102);
}

TEST(FigureHullTest, NegativeExtentsAreTheirMagnitudes) {
    GameBuilder g = GameBuilder::smallGame().withCourse();
    // Used with their sign, these extents would scale to -204 and swap the low and high corners.
    g.scripts["FIGURES.SCP"] += "{BACKWARD\n<EXTENT = -10 -10 -10>\n}\n";
    const auto game = RunningGame::start(g);
    auto f = hiker(game, 0, 0);
    f->type = "BACKWARD";
    const Hull h = hull(*game.world, *f, {21000, 0, 0});
    EXPECT_EQ(h.lo, (std::array<std::int64_t, 3>{21000 - 204, -204, 0}));
    EXPECT_EQ(h.hi, (std::array<std::int64_t, 3>{21000 + 204, 204, 204}));
    // The bottom is exactly at the floor's height of 0: touching is not overlapping.
    EXPECT_FALSE(isBlocked(*game.world, *f, {21000, 0, 0}));
}

TEST(FigureHullTest, SolesMayDipIntoTheFloorByTheRootsDrop) {
    const auto game = RunningGame::start(GameBuilder::smallGame().withCourse());
    World& w = *game.world;
    // Together the hull's bottom lies 30 + 81 = 111 below the position, which is why 111 is the
    // height that just touches the floor at 0.
    auto f = hiker(game, -30, 100); // the frame lowers the root by 30; the soles lie 81 under the root
    // Soles exactly on the yard's floor.
    FloorProbe p = floorProbe(w, *f, Vec3{21000, 0, 111});
    EXPECT_EQ(p.lo[2], 0);
    EXPECT_EQ(p.floor, 0);
    EXPECT_FALSE(isBlocked(w, *f, {21000, 0, 111}));
    // 20 under the floor: raised onto it, free.
    p = floorProbe(w, *f, Vec3{21000, 0, 91});
    EXPECT_EQ(p.lo[2], 0);
    EXPECT_FALSE(isBlocked(w, *f, {21000, 0, 91}));
    // 40 under: more than the root's drop, blocked.
    p = floorProbe(w, *f, Vec3{21000, 0, 71});
    // 71 - 111 = -40. Beyond the allowed 30 the bottom is left where it is, not raised part of the
    // way.
    EXPECT_EQ(p.lo[2], -40);
    EXPECT_TRUE(isBlocked(w, *f, {21000, 0, 71}));

    // Over the kerb the floor is its top; into the ledge the volume is blocked.
    EXPECT_EQ(floorProbe(w, *f, Vec3{22200, 0, 151}).floor, 40);
    // At 111 the soles are level with the yard again, so it is the ledge that blocks here and not
    // the floor.
    EXPECT_TRUE(isBlocked(w, *f, {26000, 0, 111}));
}

TEST(FigureHullTest, ProbeOfAnUnplacedFigure) {
    const auto game = RunningGame::start(GameBuilder::smallGame().withCourse());
    auto f = hiker(game, 0, 0);
    // The helper leaves pos unset. Without a position there is nothing to probe, so the box is all
    // zeros and the floor is kNoFloor.
    const FloorProbe p = floorProbe(*game.world, *f);
    EXPECT_EQ(p.lo, (std::array<std::int64_t, 3>{0, 0, 0}));
    EXPECT_EQ(p.hi, (std::array<std::int64_t, 3>{0, 0, 0}));
    EXPECT_EQ(p.floor, kNoFloor);
}

TEST(FigureHullTest, SetFigurePosition) {
    const auto game = RunningGame::start(GameBuilder::smallGame().withCourse());
    World& w = *game.world;
    auto f = hiker(game, 0, 100);
    // Leftovers of an earlier move are planted here, so that the checks below show the placement
    // clearing them.
    f->storedHull = Figure::StoredHull{3, {1, 2, 3}, {4, 5, 6}};
    f->vx = f->vy = f->vz = 7;
    f->step = {1, 2, 3};
    w.setPosTrace.emplace();

    // Dropped onto the yard's floor (over the kerb, onto its top) with the foot offset.
    setFigurePosition(w, *f, {22200, 0, 900}, false);
    // The kerb's top of 40 plus the foot as given, 100. The 81 on the grid belongs to the hull and
    // plays no part here.
    EXPECT_EQ(f->pos, (Vec3{22200, 0, 140}));
    EXPECT_EQ(f->prevPos, f->pos);
    EXPECT_EQ(f->lastGood, f->pos);
    EXPECT_EQ(f->area, 2);
    EXPECT_FALSE(f->storedHull);
    EXPECT_EQ(f->vx, 0);
    EXPECT_EQ(f->vz, 0);
    EXPECT_EQ(f->step, (std::array<std::int64_t, 3>{0, 0, 0}));
    EXPECT_FALSE(f->rawSetPos);

    // Raw, rising, weightless or frameless: exactly where asked.
    setFigurePosition(w, *f, {21000, 0, 900}, true);
    EXPECT_EQ(f->pos, (Vec3{21000, 0, 900}));
    f->rises = true;
    setFigurePosition(w, *f, {21000, 0, 800}, false);
    EXPECT_EQ((*f->pos)[2], 800);
    f->rises = false;
    f->gravity = false;
    setFigurePosition(w, *f, {21000, 0, 700}, false);
    EXPECT_EQ((*f->pos)[2], 700);
    f->gravity = true;
    f->frames.reset();
    setFigurePosition(w, *f, {21000, 0, 600}, false);
    EXPECT_EQ((*f->pos)[2], 600);
    // No recorded area: nowhere to find a floor.
    f->frames = std::vector<MotionFrame>{MotionFrame{}};
    // The first call recorded area 2. It has to be cleared, or the figure would still have an area
    // to take a floor from although x = 90000 lies outside the course.
    f->area.reset();
    setFigurePosition(w, *f, {90000, 0, 500}, false);
    EXPECT_EQ((*f->pos)[2], 500);

    // The trace holds the positions asked for, not those reached: the first entry keeps 900
    // although the figure settled at 140.
    EXPECT_EQ(*w.setPosTrace, (std::vector<Vec3>{{22200, 0, 900}, {21000, 0, 900}, {21000, 0, 800}, {21000, 0, 700},
                                                 {21000, 0, 600}, {90000, 0, 500}}));
}

TEST(FigureHullTest, SnapToLeavesAreaAndPreviousPositions) {
    const auto game = RunningGame::start(GameBuilder::smallGame().withCourse());
    auto f = hiker(game, 0, 0);
    f->area = 2;
    f->prevPos = Vec3{1, 2, 3};
    f->lastGood = Vec3{4, 5, 6};
    f->go = std::make_shared<Go>(std::make_pair(1.0, 2.0), 0, "WALK", 10);
    f->vx = f->vy = f->vz = 5;
    f->step = {5, 5, 5};
    // No world is passed, so this call cannot look up an area or a floor. It moves the figure,
    // drops its go walk and stops it; unlike setFigurePosition it leaves prevPos and lastGood
    // alone.
    snapTo(*f, {0, 0, 0});
    EXPECT_EQ(f->pos, (Vec3{0, 0, 0}));
    EXPECT_EQ(f->area, 2);
    EXPECT_EQ(f->prevPos, (Vec3{1, 2, 3}));
    EXPECT_EQ(f->lastGood, (Vec3{4, 5, 6}));
    EXPECT_FALSE(f->go);
    EXPECT_EQ(f->vy, 0);
    EXPECT_EQ(f->step, (std::array<std::int64_t, 3>{0, 0, 0}));
}

TEST(FigureHullTest, WaypointPositionPrefersAWaypoint) {
    const auto game = RunningGame::start();
    World& w = *game.world;
    LevelObject box;
    box.tag = "PHYS";
    box.name = "spot";
    box.pos = {100, 0, 300};
    box.pos2 = {0, 200, 0};
    LevelObject point;
    point.tag = "WAYP";
    point.name = "SPOT";
    point.pos = {7, 8, 9};
    // The box goes in first, so taking the first object of that name would return it. The WAYP
    // entry has to win whatever the order.
    w.data.objs.push_back(box);
    w.data.objs.push_back(point);
    EXPECT_EQ(waypointPosition(w, "SPOT"), (Vec3{7, 8, 9}));
    w.data.objs.pop_back();
    // With the waypoint gone the box answers with its midpoint: (100 + 0) / 2, (0 + 200) / 2, (300
    // + 0) / 2. Its corners need not be sorted, and the name matches in either case.
    EXPECT_EQ(waypointPosition(w, "SPOT"), (Vec3{50, 100, 150}));
    EXPECT_FALSE(waypointPosition(w, "NOWHERE"));
    EXPECT_EQ(waypointPosition(w, "EXIT"), (Vec3{0, 950, 0}));
}
