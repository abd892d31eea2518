#include "core/items/FigureHull.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/figures/Figure.hpp"
#include "tests/support/ExecutableWriter.hpp"
#include "tests/support/WorldFixture.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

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
    EXPECT_EQ(headingMatrix(table, 450), headingMatrix(table, 90));
}

TEST(FigureHullTest, AnyHeadingGivesTheMatrixOfItsAngle) {
    const std::optional<CosTable> table = computedCosTable();
    const double huge = static_cast<double>(std::numeric_limits<std::int64_t>::max());
    for (const double heading : {huge, -huge, 1e20, -3e300}) {
        EXPECT_EQ(headingMatrix(table, heading), headingMatrix(table, std::fmod(heading, 360.0))) << heading;
    }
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
    noExe.executable = false;
    const auto withoutTable = RunningGame::start(noExe, "TITLE", false);
    EXPECT_EQ(headingMatrix(*withoutTable.world, f), kIntegerIdentity);
}

TEST(FigureHullTest, AngleToAPoint) {
    Figure f("F", "KAI", nullptr, 512, 200);
    f.pos = Vec3{10, 20, 0};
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
        EXPECT_NEAR(std::fabs(a) == 180 ? 180 : a, c.angle, 1e-9) << c.heading << " " << c.x << " " << c.y;
    }
    f.pos.reset();
    EXPECT_EQ(angleTo(f, 100, 100), 0);
}
