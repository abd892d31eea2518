/*
 * Checks where the GO script statement sends a GUARD and when the calling script may go on. Tests
 * build a StatementGame from withField(), issue GO through stmt(), then read the guard's go order
 * and position and the waitPred left on the process. A walk leaves go set and a predicate that
 * stays false while that order stands. A snap settles the position at once and leaves go null, so
 * the script has nothing to wait for.
 */
#include "core/figures/GoStatement.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/items/FigureHull.hpp"
#include "tests/core/figures/StatementGame.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

using Args = std::vector<ScriptValue>;

// A field around (2560, 5120) whose floor lies 100 below zero; its GUARD type may lack a motion.
GameBuilder withField(const std::string& lacking = "") {
    // The PHYS record is built in a separate writer so that its last byte can be cleared before it
    // joins TITLE. A motion named in lacking is erased from the first motion file of every GUARD
    // type, which lets a test ask for a motion the figure doesn't have.
    GameBuilder b = GameBuilder::smallGame();
    LevelFileWriter field;
    field.object("PHYS", "FIELD", {2000, 4000, -100}, {6000, 6000, 3000}, 60);
    Bytes open = field.chunks.front().record;
    open.at(open.size() - 1) = 0;
    b.levels["TITLE"].add("PHYS", open);
    for (FigureWriter& type : b.figures) {
        if (type.type != "GUARD") continue;
        std::erase_if(type.motionFiles.front().second, [&](const MotionWriter& m) { return m.motion.name == lacking; });
    }
    return b;
}

// Heading 0 points along -y, hence both negated differences: a target straight towards -y gives 0
// degrees and one straight towards +x gives atan2(-1, 0), which is -90.
double headingToward(const Vec3& from, double x, double y) {
    return std::atan2(-(x - from[0]), -(y - from[1])) * 180 / M_PI;
}

} // namespace

TEST(GoStatementTest, WalksToCoordinatesOnTheFloorUnderThem) {
    StatementGame g(withField());
    const auto guard = g.guard();
    // Copied before GO runs, because the test later shows that starting a walk turns the figure
    // without moving it.
    const Vec3 start = *guard->pos;
    const std::int64_t foot = footOffset(*guard);
    guard->manualControl = true;
    g.stmt("GO", {10, 20, 0, "walk"});
    ASSERT_NE(guard->go, nullptr);
    EXPECT_EQ(guard->go->target, (std::pair<double, double>{2560, 5120}));
    // Script units are scaled by 256, so 10 and 20 become 2560 and 5120. The height given, 0,
    // gives way to the floor at -100, raised by the foot offset.
    EXPECT_EQ(guard->go->z, static_cast<double>(-100 + foot));
    EXPECT_EQ(guard->go->motion, "WALK");
    EXPECT_EQ(guard->go->radius, 614);
    EXPECT_EQ(guard->motion, "WALK");
    EXPECT_TRUE(guard->loop);
    EXPECT_FALSE(guard->manualControl);
    EXPECT_EQ(*guard->pos, start);
    EXPECT_NEAR(guard->heading, headingToward(start, 2560, 5120), 1e-12);
    ASSERT_TRUE(g.process->waitPred);
    EXPECT_FALSE(g.process->waitPred());

    // A later GO from another process releases the first waiter.
    const auto other = g.caller();
    // y = -20 becomes -5120, outside the field, so the height 3 is kept as 3 × 256 = 768 with no
    // foot offset added. The new order replaces the one the first predicate watches, which
    // therefore turns true.
    g.world.call(CallKind::stmt, "GO", {10, -20, 3, "RUN"}, other);
    EXPECT_TRUE(g.process->waitPred());
    EXPECT_FALSE(other->waitPred());
    // Over no floor at all the height given stays.
    EXPECT_EQ(guard->go->target, (std::pair<double, double>{2560, -5120}));
    EXPECT_EQ(guard->go->z, 768.0);
    EXPECT_EQ(guard->go->motion, "RUN");
}

TEST(GoStatementTest, ArrivalRadius) {
    // In the coordinate form the radius may stand before or after the motion, and 0 means the
    // default 614. The results fit a factor of 20.48 cut towards zero: 5 gives 102.4 and so 102,
    // -5 gives -102, and 7 gives 143. The named form ignores its number.
    const struct {
        Args args;
        std::int64_t radius;
    } cases[] = {
        {{10, 20, 0, 5, "RUN"}, 102},
        {{10, 20, 0, 0, "RUN"}, 614},
        {{10, 20, 0, -5, "RUN"}, -102},
        {{10, 20, 0, "RUN", 7}, 143},
        {{"EXIT", 5, "RUN"}, 614},
    };
    for (const auto& c : cases) {
        StatementGame g(withField());
        const auto guard = g.guard();
        g.stmt("GO", c.args);
        ASSERT_NE(guard->go, nullptr) << pyRepr(ScriptValue::list(c.args));
        EXPECT_EQ(guard->go->radius, c.radius) << pyRepr(ScriptValue::list(c.args));
    }
}

TEST(GoStatementTest, AnyScriptIntegerScalesWithoutOverflow) {
    StatementGame g(withField());
    const auto guard = g.guard();
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    const std::int64_t min = std::numeric_limits<std::int64_t>::min();
    g.stmt("GO", {max, min, max, max, "WALK"});
    ASSERT_NE(guard->go, nullptr);
    // Coordinates wrap at 64 bits: max × 256 leaves -256 and min × 256 leaves 0.
    EXPECT_EQ(guard->go->target, (std::pair<double, double>{-256, 0}));
    // This is max × 2048 / 100 divided at full width and wrapped afterwards, which leaves 0.48 ×
    // 2^63 - 20.48. Wrapping before the division would leave -2048 / 100, or -20.
    EXPECT_EQ(guard->go->radius, 4427218577690292367);
}

TEST(GoStatementTest, WarningsAndSnapping) {
    {
        StatementGame g(withField());
        const auto guard = g.guard();
        const Vec3 start = *guard->pos;
        guard->manualControl = true;
        // An unknown word spoils the coordinate form even beside a valid WALK: the figure stays
        // put and nothing waits. Manual control is taken away all the same.
        g.stmt("GO", {10, 20, 0, "WALK", "fast"});
        EXPECT_TRUE(g.warned("GO fast: unknown modifier (error 0x120)"));
        EXPECT_EQ(*guard->pos, start);
        EXPECT_EQ(guard->go, nullptr);
        EXPECT_FALSE(guard->manualControl);
        EXPECT_FALSE(g.process->waitPred);

        g.stmt("GO", {"nowhere", "WALK"});
        EXPECT_TRUE(g.warned("GO nowhere: unknown target"));
        EXPECT_EQ(*guard->pos, start);

        // The named form ignores other words: without WALK or RUN the figure is put there.
        g.stmt("GO", {"DOOR", "FAST"});
        EXPECT_EQ(*guard->pos, (Vec3{0, 950, static_cast<double>(footOffset(*guard))}));
        EXPECT_FALSE(g.process->waitPred);
    }
    {
        StatementGame g(withField("RUN"));
        const auto guard = g.guard();
        g.stmt("GO", {"EXIT", "RUN"});
        EXPECT_TRUE(g.warned("GUARD has no RUN motion; snapping"));
        EXPECT_EQ(*guard->pos, (Vec3{0, 950, static_cast<double>(footOffset(*guard))}));
        EXPECT_EQ(guard->go, nullptr);
        EXPECT_FALSE(g.process->waitPred);
    }
}

TEST(GoStatementTest, TargetHeights) {
    // A figure's position is taken with its own height, without a floor search.
    StatementGame g(withField());
    const auto guard = g.guard();
    g.player({-500, 200, 77});
    g.stmt("GO", {"player", "WALK"});
    ASSERT_NE(guard->go, nullptr);
    EXPECT_EQ(guard->go->target, (std::pair<double, double>{-500, 200}));
    EXPECT_EQ(guard->go->z, 77.0);

    // Without gravity the waypoint's height less the root height of the frame on show.
    guard->gravity = false;
    guard->setMotion("LAND_SOFT", false, false, false, false);
    guard->rootStart = false;
    // Pins the value the next height rests on: a waypoint at 0 less a root height of -20 gives 20.
    ASSERT_EQ(guard->frameRootZ(), -20);
    g.stmt("GO", {"EXIT", "WALK"});
    EXPECT_EQ(guard->go->z, 20.0);

    // An unplaced figure is put at the target.
    guard->pos.reset();
    g.stmt("GO", {"EXIT", "WALK"});
    EXPECT_EQ(guard->pos, (Vec3{0, 950, 20}));
    EXPECT_EQ(guard->go, nullptr);
}

TEST(GoStatementTest, GoingWhereItStandsSnapsWithoutWaiting) {
    StatementGame g(withField());
    const auto guard = g.guard();
    g.stmt("GO", {"EXIT", "WALK"});
    ASSERT_TRUE(guard->go);
    // The first predicate is kept and the process's own cleared, so a predicate found after the
    // second GO could only come from that call. Dropping the first order must still release its
    // waiter.
    const auto first = g.process->waitPred;
    setFigurePosition(g.world, *guard, {0, 950, 500}, false);
    const Vec3 standing = *guard->pos;
    g.process->waitPred = nullptr;
    g.stmt("GO", {"EXIT", "WALK"});
    EXPECT_EQ(guard->go, nullptr);
    EXPECT_EQ(*guard->pos, standing);
    EXPECT_FALSE(g.process->waitPred);
    EXPECT_TRUE(first());
}
