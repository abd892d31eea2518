#include "core/items/Grip.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "core/items/FigureHull.hpp"
#include "core/items/ItemDrawing.hpp"
#include "tests/support/ItemFixtures.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

void expectNearVec(const Vec3& actual, const Vec3& expected, const char* what) {
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(actual[k], expected[k], 1e-9) << what << " axis " << k;
}

} // namespace

TEST(GripTest, UnitConversions) {
    EXPECT_EQ(gripAngle(90), 64);
    EXPECT_EQ(gripAngle(45), 32);
    EXPECT_EQ(gripAngle(10), 7);
    EXPECT_EQ(gripAngle(-10), -7);
    EXPECT_EQ(gameLength(10), 204);
    EXPECT_EQ(gameLength(-10), -204);
    EXPECT_EQ(gameLength(100), 2048);
    // Script integers at the ends of the range wrap instead of overflowing.
    EXPECT_EQ(gameLength(INT64_MAX), static_cast<std::int64_t>(static_cast<__int128>(INT64_MAX) * 2048 / 100));
    gripAngle(INT64_MIN);
}

TEST(GripTest, GripTransform) {
    auto game = handsGame();
    World& w = *game.world;
    loadScriptText(game, "{TURNED\n<ON_RTHAND = 10 0 0>\n}\n{SHIFTED\n<ON_RTHAND = 0 0 0 10X>\n}\n"
                         "{REACHING\n<ON_RTHAND = 90 0 0 100LENGTH>\n}\n{BENT\n<ON_RTHAND = 0 45 0>\n}\n");
    const auto hero = standingPlayer(w, {0, 0, 0});
    const Vec3 end{3, 16, 0}; // the right hand's end in the body frame

    const auto plain = carriedItem(w, "SWORD", *hero, "RTHAND");
    auto grip = gripTransform(w, *hero, *plain);
    ASSERT_TRUE(grip);
    expectNearVec(grip->pos, end, "zeros");
    EXPECT_EQ(grip->matrix, Mat3::identity);

    const auto turned = carriedItem(w, "TURNED", *hero, "RTHAND");
    grip = gripTransform(w, *hero, *turned);
    EXPECT_EQ(grip->matrix, Mat3::identity.rotate(7, 0)); // 10 degrees are 7/256 turn in a grip

    const auto bent = carriedItem(w, "BENT", *hero, "RTHAND");
    EXPECT_EQ(gripTransform(w, *hero, *bent)->matrix, Mat3::identity.rotate(32, 1));

    const auto shifted = carriedItem(w, "SHIFTED", *hero, "RTHAND");
    expectNearVec(gripTransform(w, *hero, *shifted)->pos, {3 + 204, 16, 0}, "X 10");

    const auto reaching = carriedItem(w, "REACHING", *hero, "RTHAND");
    grip = gripTransform(w, *hero, *reaching);
    const Mat3 up = Mat3::identity.rotate(64, 0);
    expectNearVec(grip->pos, {3 + 2048 * up.r[1][0], 16 + 2048 * up.r[1][1], 2048 * up.r[1][2]}, "LENGTH 100");
    EXPECT_NEAR(grip->pos[2], 2048, 1e-9);

    // The hand of the frame on show: a frame index past the end takes the last frame.
    hero->idx = 99;
    expectNearVec(gripTransform(w, *hero, *plain)->pos, end, "clamped frame");

    EXPECT_FALSE(gripTransform(w, *hero, *carriedItem(w, "SWORD", *hero, "INVENTORY")));
    EXPECT_FALSE(gripTransform(w, *hero, *carriedItem(w, "SWORD", *hero, "TAIL")));
    EXPECT_FALSE(gripTransform(w, *hero, Item("SWORD", "SWORD", std::nullopt)));
    hero->frames.reset();
    EXPECT_FALSE(gripTransform(w, *hero, *plain));
}

TEST(GripTest, GroundMatrixUsesExactDegrees) {
    auto game = handsGame();
    World& w = *game.world;
    loadScriptText(game, "{TILTED\n<ON_GROUND = 10 0 0>\n}\n{SPUN\n<ON_GROUND = 0 0 90>\n}\n");
    const Mat3 tilted = groundMatrix(w, Item("TILTED", "TILTED", std::nullopt));
    const double ten = 10 * M_PI / 180;
    EXPECT_NEAR(tilted.r[1][1], std::cos(ten), 1e-15);
    EXPECT_NEAR(tilted.r[1][2], std::sin(ten), 1e-15);
    EXPECT_NE(tilted, Mat3::identity.rotate(7, 0));
    const Mat3 spun = groundMatrix(w, Item("SPUN", "SPUN", std::nullopt));
    EXPECT_NEAR(spun.r[0][1], 1, 1e-15);
    EXPECT_NEAR(spun.r[1][0], -1, 1e-15);
    EXPECT_EQ(groundMatrix(w, Item("TORCH", "TORCH", std::nullopt)), Mat3::identity);
}

TEST(GripTest, RotateByTurns) {
    const Mat3 m{{Vec3{1, 2, 3}, Vec3{4, 5, 6}, Vec3{7, 8, 9}}};
    EXPECT_EQ(m.rotateByTurns(0, 2), m);
    const Mat3 quarter = m.rotateByTurns(64, 2);
    expectNearVec(quarter.r[0], m.r[1], "row 0");
    expectNearVec(quarter.r[1], {-1, -2, -3}, "row 1");
    EXPECT_EQ(quarter.r[2], m.r[2]);
    // About axis 1 the sine turns the other way.
    const Mat3 side = Mat3::identity.rotateByTurns(64, 1);
    expectNearVec(side.r[0], {0, 0, -1}, "axis 1 row 0");
    expectNearVec(side.r[2], {1, 0, 0}, "axis 1 row 2");
}

TEST(GripTest, PlaceOnGround) {
    auto game = handsGame();
    World& w = *game.world;
    const auto hero = standingPlayer(w, {100, 200, 40}, 90);
    const auto sword = carriedItem(w, "SWORD", *hero, "RTHAND");
    const auto handAt = w.objectPosition(*sword);
    placeOnGround(w, *hero, *sword);
    EXPECT_EQ(sword->owner, std::nullopt);
    EXPECT_EQ(sword->slot, std::nullopt);
    EXPECT_EQ(sword->matrix, Mat3::identity);
    ASSERT_TRUE(sword->pos);
    EXPECT_NEAR((*sword->pos)[0], (*handAt)[0], 1e-9);
    EXPECT_NEAR((*sword->pos)[1], (*handAt)[1], 1e-9);
    // The mesh reaches 30 below its origin: the origin rests 30 above the floor under the holder's hull, here the
    // top of the table it stands by.
    const double floor = (*sword->pos)[2] - 30;
    EXPECT_EQ(floor, 50);

    // Without a grip the item lands below the figure; the key's mesh, turned by 90 degrees about x, reaches
    // 8 units down.
    const auto key = carriedItem(w, "KEY", *hero, "INVENTORY");
    placeOnGround(w, *hero, *key);
    EXPECT_NEAR((*key->pos)[0], 100, 1e-9);
    EXPECT_NEAR((*key->pos)[1], 200, 1e-9);
    EXPECT_NEAR((*key->pos)[2], floor + 8, 1e-9);

    // Where no floor is found the item lies at the figure's foot level.
    hero->pos = Vec3{50000, 50000, 40};
    const auto dropped = carriedItem(w, "KEY", *hero, "INVENTORY");
    placeOnGround(w, *hero, *dropped);
    EXPECT_NEAR((*dropped->pos)[2], 40 - static_cast<double>(footOffset(*hero)) + 8, 1e-9);

    // A figure that is not placed keeps what it holds.
    const auto guard = w.makeFigure("GUARD1");
    guard->pos.reset();
    const auto kept = carriedItem(w, "SWORD", *guard, "CLAW");
    placeOnGround(w, *guard, *kept);
    EXPECT_EQ(kept->owner, "GUARD1");
}

// The hand limb of the fixture has the identity orientation, so the offset goes along the body's axes whatever
// the grip's turn, while the reach follows the turned grip.
TEST(GripTest, TurnsComposeKThenIThenJAndOnlyTheReachFollowsThem) {
    const struct {
        const char* table;
        Mat3 matrix;
        Vec3 shift; // from the hand's end
    } cases[] = {
        {"0 0 90 10X", Mat3::identity.rotate(64, 2), {204, 0, 0}},
        {"90 45 90", Mat3::identity.rotate(64, 2).rotate(64, 0).rotate(32, 1), {0, 0, 0}},
        {"45 0 90 -10Y 10Z", Mat3::identity.rotate(64, 2).rotate(32, 0), {0, -204, 204}},
        {"0 0 90 100LENGTH", Mat3::identity.rotate(64, 2),
         {2048 * Mat3::identity.rotate(64, 2).r[1][0], 2048 * Mat3::identity.rotate(64, 2).r[1][1], 0}},
        {"-90 0 0 50LENGTH 10X", Mat3::identity.rotate(-64, 0),
         {204, 1024 * Mat3::identity.rotate(-64, 0).r[1][1], 1024 * Mat3::identity.rotate(-64, 0).r[1][2]}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        auto game = handsGame();
        World& w = *game.world;
        loadScriptText(game, std::string("{HELD\n<ON_RTHAND = ") + c.table + ">\n}\n");
        const auto hero = standingPlayer(w, {0, 0, 0});
        const auto item = carriedItem(w, "HELD", *hero, "RTHAND");
        const auto grip = gripTransform(w, *hero, *item);
        ASSERT_TRUE(grip);
        EXPECT_EQ(grip->matrix, c.matrix);
        expectNearVec(grip->pos, {3 + c.shift[0], 16 + c.shift[1], c.shift[2]}, c.table);
    }
}
