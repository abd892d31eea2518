#include "core/items/BlockedFigure.hpp"

#include <gtest/gtest.h>

#include "core/items/FigureStepping.hpp"
#include "tests/core/items/CourseFixture.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

// A figure walking (an engine request, as the player's controls start it) toward +x at the given velocity.
std::shared_ptr<Figure> walker(Course& c, Vec3 pos, double heading, std::int64_t vx, std::int64_t vy = 0) {
    auto f = c.hiker("H", pos, heading);
    f->setMotion("WALK", true, false, true, false);
    f->vx = vx;
    f->vy = vy;
    return f;
}

} // namespace

TEST(BlockedFigureTest, ALowLedgeIsSteppedOntoAHighOneBlocks) {
    Course c;
    auto f = walker(c, {21700, 0, 0}, -90, 300);
    moveFigure(c.world, *f);
    EXPECT_EQ(f->pos, (Vec3{22000, 0, 40})); // the kerb is 40 high, under a quarter of the 204 hull
    EXPECT_EQ(f->vx, 0);

    Course d;
    auto g = walker(d, {25500, 0, 0}, -90, 300);
    moveFigure(d.world, *g);
    EXPECT_EQ(g->pos, (Vec3{25500, 0, 0})); // back where it was: the ledge is 1500 high
    EXPECT_EQ(g->vx, 0);
}

TEST(BlockedFigureTest, ADiagonalIntoAWallSlidesAlongIt) {
    Course c;
    auto f = walker(c, {25700, 0, 0}, 0, 200, -200);
    f->setMotion("RUN", true, false, true, false);
    moveFigure(c.world, *f);
    EXPECT_EQ(f->pos, (Vec3{25700, -200, 0})); // x reverted, y kept
    EXPECT_EQ(f->vx, 0);
    EXPECT_EQ(f->vy, 0);

    // Into a corner: neither slide is free, back to the last free position.
    Course d;
    auto g = walker(d, {29500, 2700, 0}, 0, 200, 200);
    g->setMotion("RUN", true, false, true, false);
    d.world.data.phys.push_back(Phys{"POST", {29750, 2500, 0}, {29900, 2800, 3000}, 1, {}});
    moveFigure(d.world, *g);
    EXPECT_EQ(g->pos, (Vec3{29500, 2700, 0}));
}

TEST(BlockedFigureTest, ARisingFigureOnlyStops) {
    Course c;
    auto f = walker(c, {25700, 0, 0}, -90, 300);
    f->rises = true;
    moveFigure(c.world, *f);
    EXPECT_EQ(f->pos, (Vec3{26000, 0, 0}));
    EXPECT_EQ(f->vx, 0);
    EXPECT_EQ(f->motion, "WALK");
}

TEST(BlockedFigureTest, WalkingIntoAClimbableLedgeStartsTheClimb) {
    const struct {
        double y, heading;
        const char* motion;
        bool engine;
        double headingAfter;
        const char* expected;
    } cases[] = {
        {0, -88, "WALK", true, -90, "MANTLE_3"},   // facing it within 15 degrees: squared
        {0, -100, "WALK", true, -90, "MANTLE_3"},
        {1300, -88, "WALK", true, -88, "WALK"},    // the hull reaches past 614 inside its side
        {0, -60, "WALK", true, -60, "WALK"},       // facing away from it
        {0, -88, "WALK", false, -88, "WALK"},      // not started by the controls
        {0, -88, "RUN", true, -88, "RUN"},         // only a walk climbs
    };
    for (const auto& k : cases) {
        Course c;
        auto f = walker(c, {25700, k.y, 0}, k.heading, 200);
        f->setMotion(k.motion, true, false, k.engine, false);
        moveFigure(c.world, *f);
        EXPECT_EQ(f->motion, k.expected) << k.y << " " << k.heading << " " << k.motion;
        EXPECT_EQ(f->heading, k.headingAfter) << k.y << " " << k.heading;
        EXPECT_EQ(f->pos, (Vec3{25700, k.y, 0}));
    }

    // The slab is not climbable.
    Course c;
    auto f = walker(c, {28700, 3500, 0}, -90, 200);
    moveFigure(c.world, *f);
    EXPECT_EQ(f->motion, "WALK");
}

TEST(BlockedFigureTest, TheBumpSoundShortensPartByPart) {
    const struct {
        std::optional<std::string> motion;
        std::string answered;
        std::vector<std::string> tried;
    } cases[] = {
        {"WALK", "_HIKER_BONK_WALK_STONE", {"_HIKER_BONK_WALK_STONE"}},
        {"WALK", "_HIKER", {"_HIKER_BONK_WALK_STONE", "_HIKER_BONK_WALK", "_HIKER_BONK", "_HIKER"}},
        {std::nullopt, "_HIKER_BONK", {"_HIKER_BONK__STONE", "_HIKER_BONK_", "_HIKER_BONK"}},
        {"WALK", "NONE", {"_HIKER_BONK_WALK_STONE", "_HIKER_BONK_WALK", "_HIKER_BONK", "_HIKER"}},
    };
    for (const auto& k : cases) {
        Course c;
        std::vector<std::string> tried;
        c.world.soundNameProbe = [&](const std::string& name) -> std::optional<std::int64_t> {
            tried.push_back(name);
            if (name == k.answered) return 1;
            return std::nullopt;
        };
        auto f = walker(c, {25700, 1300, 0}, -90, 200);
        if (!k.motion) f->motion.reset();
        moveFigure(c.world, *f);
        EXPECT_EQ(tried, k.tried);
        if (k.answered == "NONE") {
            EXPECT_TRUE(c.world.soundLog.empty());
        } else {
            ASSERT_EQ(c.world.soundLog.size(), 1u);
            EXPECT_EQ(c.world.soundLog[0].index, 1);
        }
    }
}

TEST(BlockedFigureTest, ContactBox) {
    Course c;
    auto f = c.hiker("H", {25900, 0, 0});
    f->area = 2;
    auto box = contactBox(c.world, *f);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->index, 3);
    EXPECT_EQ(box->hi, (std::array<std::int64_t, 3>{28000, 2000, 1500}));
    // Nothing solid under the hull: the area's anchor; without an area (or one from another level), none.
    f->pos = Vec3{21000, 0, 0};
    EXPECT_EQ(contactBox(c.world, *f)->index, 2);
    f->area = 77;
    EXPECT_FALSE(contactBox(c.world, *f));
}

TEST(BlockedFigureTest, ABouncyFigureBouncesAndEndsItsFall) {
    Course c;
    std::vector<std::string> tried;
    c.world.soundNameProbe = [&](const std::string& name) -> std::optional<std::int64_t> {
        tried.push_back(name);
        return 0;
    };
    auto f = c.hiker("H", {21000, 0, 500});
    f->bouncy = true;
    f->falling = true;
    f->hold = 1;
    f->vz = -1000;
    f->prevPos = f->pos;
    moveFigure(c.world, *f);
    EXPECT_FALSE(f->falling);
    EXPECT_EQ(f->hold, 0);
    EXPECT_EQ(f->vz, 219); // reversed, 56/256 kept
    EXPECT_EQ(f->pos, (Vec3{21000, 0, 500}));
    EXPECT_EQ(tried, (std::vector<std::string>{"_HIKER_BOUNCE"}));
    EXPECT_EQ(c.world.soundLog.size(), 1u);
}

TEST(BlockedFigureTest, BounceDampsBy32BitArithmetic) {
    Course c;
    auto f = c.hiker("H", {21000, 0, 100});
    f->elasticity = 200;
    f->vx = -700;
    f->vy = 3;
    f->vz = 0;
    f->step = {0, 0, 0};
    bounceFigure(c.world, *f); // the first axis set, x, is free at once
    EXPECT_EQ(f->vx, 700 - ((700 * 200) >> 8));
    EXPECT_EQ(f->vy, 3 - ((3 * 200) >> 8));
    f->vx = 0x40000000; // the product wraps in 32 bits
    f->elasticity = 4;
    bounceFigure(c.world, *f);
    EXPECT_EQ(f->vx, -(1 << 30)); // -2^30 × 4 is 0 in 32 bits: nothing lost
}
