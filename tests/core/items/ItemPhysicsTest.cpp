/*
 * Checks how a thrown or falling item moves in one tick: its properties are read from the script
 * on first use, gravity changes the speed, the path is tested against the level's volumes, and a
 * hit ends in a stop or a bounce, with sounds. The tests set an item's velocity, run one or more
 * ticks and read back position, velocity and step. Item physics acts only on an item that already
 * has a velocity, so falls start with a small downward speed where a zero would leave the item
 * hanging.
 */
#include "core/items/ItemPhysics.hpp"

#include <gtest/gtest.h>

#include "core/figures/Missile.hpp"
#include "tests/support/ItemFixtures.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

// A PHYS volume with the reflecting bit and material name where the level record has them.
Phys volume(const std::string& name, Vec3 lo, Vec3 hi, std::int64_t state, bool reflects = false,
            const std::string& material = "") {
    Phys p{name, lo, hi, state, Bytes(60, 0)};
    // The reflecting flag is the bit of value 4 in byte 21. The material name starts at byte 45
    // and may fill nine bytes; STONE takes 45 to 49 and zeros follow.
    if (reflects) p.raw[21] = 4;
    for (std::size_t i = 0; i < material.size() && i < 9; ++i) p.raw[45 + i] = static_cast<std::uint8_t>(material[i]);
    return p;
}

// Open space above z 0 with a solid floor below and walls to the test's liking.
struct PhysicsGame {
    // The game must be declared before w: members are initialised in this order, and w refers to
    // the world the game holds.
    RunningGame game = handsGame();
    World& w = *game.world;
    PhysicsGame(std::vector<Phys> more = {}) {
        // Replaces the level's own volumes. AIR gets index 0 and FLOOR index 1, so the first
        // volume a test adds has index 2.
        w.data.phys = {volume("AIR", {-20000, -20000, 0}, {20000, 20000, 20000}, 0),
                       volume("FLOOR", {-20000, -20000, -5000}, {20000, 20000, 0}, 1, false, "STONE")};
        for (Phys& p : more) w.data.phys.push_back(std::move(p));
    }
    std::shared_ptr<Item> item(const std::string& type, Vec3 at, std::array<std::int64_t, 3> vel) {
        auto i = lyingItem(w, type, at);
        i->vel = vel;
        return i;
    }
};

} // namespace

TEST(ItemPhysicsTest, PropertiesLoadOnce) {
    auto game = handsGame();
    World& w = *game.world;
    // Covers the reading of odd values: a quoted number with a sign counts as 1, and in EXTENT a
    // word reads as 0 and a fourth value is ignored. Lengths are scaled by 2048 / 100 and cut
    // towards zero, so 10 gives 204 and -5 gives -102.
    loadScriptText(game, "{ODD\n<IS_BOUNCY = \"+1\">\n<IS_REFLECTIVE = yes>\n<HAS_GRAVITY = 0>\n<ELASTICITY = -40>\n"
                         "<EXTENT = 10 x -5 7>\n}\n{SHORT\n<EXTENT = 1 2>\n}\n");
    Item odd("ODD", "ODD", std::nullopt);
    w.loadItemPhysics(odd);
    EXPECT_TRUE(odd.physicsLoaded);
    EXPECT_TRUE(odd.bouncy);
    EXPECT_FALSE(odd.reflective); // "yes" reads as the default
    EXPECT_FALSE(odd.gravity);
    EXPECT_EQ(odd.elasticity, -40);
    EXPECT_EQ(odd.extent, (std::array<std::int64_t, 3>{204, 0, -102}));

    Item shortOne("SHORT", "SHORT", std::nullopt);
    // Two values are too few for an extent, so the one set here must survive the loading. Gravity
    // and elasticity, missing from the table, come out as true and 200.
    shortOne.extent = {1, 1, 1};
    w.loadItemPhysics(shortOne);
    EXPECT_EQ(shortOne.extent, (std::array<std::int64_t, 3>{1, 1, 1}));
    EXPECT_TRUE(shortOne.gravity);
    EXPECT_EQ(shortOne.elasticity, 200);

    // Once only, and never for a missile.
    odd.bouncy = false;
    w.loadItemPhysics(odd);
    EXPECT_FALSE(odd.bouncy);
    Missile bolt("ODD", "ODD", std::nullopt);
    w.loadItemPhysics(bolt);
    EXPECT_FALSE(bolt.physicsLoaded);
    EXPECT_FALSE(bolt.bouncy);

    EXPECT_EQ(itemIntProperty(w, odd, "ELASTICITY", 5), -40);
    EXPECT_EQ(itemIntProperty(w, odd, "MISSING", 5), 5);
    Item positioned("X", "X", std::nullopt);
    positioned.pos = Vec3{1.9, -1.9, 0.5};
    EXPECT_EQ(itemIntPosition(positioned), (IntPosition{1, -1, 0}));
}

TEST(ItemPhysicsTest, GravityGrowsTheFallUpToItsLimit) {
    PhysicsGame g;
    const auto ball = g.item("SWORD", {0, 0, 1e9}, {0, 0, -1});
    // Without collisions the floor can't end the fall, so the run shows gravity alone.
    ball->noCollide = true;
    std::vector<std::int64_t> speeds;
    for (int tick = 0; tick < 14; ++tick) {
        stepItemPhysics(g.w, *ball);
        speeds.push_back(ball->vel[2]);
    }
    EXPECT_EQ(speeds[0], -103);
    EXPECT_EQ(speeds[1], -205);
    // Each tick takes 102 off the speed until it has passed the limit. After 12 ticks it is -1 -
    // 12 * 102 = -1225, still above the limit, so the 13th takes it to -1327, and from there it
    // stays.
    EXPECT_EQ(speeds[12], -1327);
    EXPECT_EQ(speeds[13], -1327);
    EXPECT_EQ(ball->step, (std::array<std::int64_t, 3>{0, 0, -1327}));
}

TEST(ItemPhysicsTest, GravityActsWhileTheFallIsAtLeastTheLimit) {
    const struct {
        bool gravity;
        std::int64_t vz, next;
    } cases[] = {
        {true, -1279, -1381}, // the limit itself still speeds up
        {true, -1280, -1280},
        {true, 50, -52},
        {false, -1, -1},
    };
    for (const auto& k : cases) {
        PhysicsGame g;
        const auto ball = g.item("SWORD", {0, 0, 1e9}, {0, 0, k.vz});
        ball->noCollide = true;
        // Marked as loaded so that the step does not read the properties and overwrite the gravity
        // flag set next.
        ball->physicsLoaded = true;
        ball->gravity = k.gravity;
        stepItemPhysics(g.w, *ball);
        EXPECT_EQ(ball->vel[2], k.next) << k.vz;
        // The item moves by the new speed, not the old one: gravity comes before the move within a
        // tick.
        EXPECT_EQ((*ball->pos)[2], 1e9 + static_cast<double>(k.next)) << k.vz;
    }
}

TEST(ItemPhysicsTest, LongStepsAreTestedOnTheWay) {
    // A thin wall at x 1000: a step of three box widths would jump it.
    PhysicsGame g({volume("WALL", {1000, -20000, -5000}, {1010, 20000, 20000}, 1)});
    const auto sword = g.item("SWORD", {0, 0, 1000}, {1224, 0, 0});
    sword->physicsLoaded = true;
    sword->gravity = false;
    sword->extent = {204, 204, 204};
    // The box is 408 wide, so 1224 splits into stops at 408, 816 and 1224. At 408 it covers x 204
    // to 612 and is free; at 816 it reaches 1020 and hits the wall. The end point alone would
    // cover 1020 to 1428 and miss the wall altogether.
    stepItemPhysics(g.w, *sword);
    // Stopped at the last free sub-step.
    EXPECT_EQ(sword->pos, (Vec3{408, 0, 1000}));
    EXPECT_EQ(sword->vel, (std::array<std::int64_t, 3>{0, 0, 0}));
    // step holds the way really covered, not the speed asked for.
    EXPECT_EQ(sword->step, (std::array<std::int64_t, 3>{408, 0, 0}));

    // A step shorter than the box moves straight to its end.
    const auto shortStep = g.item("SWORD", {0, 0, 1000}, {400, 0, 0});
    shortStep->physicsLoaded = true;
    shortStep->gravity = false;
    shortStep->extent = {204, 204, 204};
    stepItemPhysics(g.w, *shortStep);
    EXPECT_EQ(shortStep->pos, (Vec3{400, 0, 1000}));
    EXPECT_EQ(shortStep->vel, (std::array<std::int64_t, 3>{400, 0, 0}));
}

TEST(ItemPhysicsTest, BounceOnTheFloor) {
    const struct {
        std::int64_t before; // after gravity
        std::array<std::int64_t, 3> after;
    } cases[] = {{-500, {0, 0, 110}}, {-450, {0, 0, 0}}};
    for (const auto& c : cases) {
        PhysicsGame g;
        // Gravity takes 102 off before the hit, so adding it here makes the ball strike with
        // exactly the listed speed.
        const auto ball = g.item("BALL", {0, 0, 300}, {0, 0, c.before + 102});
        stepItemPhysics(g.w, *ball);
        // The speed is turned round and then loses 200/256 of itself: 500 - 390 leaves 110. From
        // 450 only 99 would be left, which is too slow to bounce, so the ball comes to rest.
        EXPECT_EQ(ball->vel, c.after) << c.before;
        EXPECT_EQ(ball->pos, (Vec3{0, 0, 300})) << c.before;
        // step keeps the downward sign. The shift rounds down, so -390.6 becomes -391 and the
        // result is -109, one off from the 110 of the velocity.
        EXPECT_EQ(ball->step[2], c.before - ((c.before * 200) >> 8)) << c.before;
    }
}

TEST(ItemPhysicsTest, ReflectiveItemsBounceOffReflectingVolumesOnly) {
    for (const bool reflects : {true, false}) {
        PhysicsGame g({volume("WALL", {500, -20000, -5000}, {600, 20000, 20000}, 1, reflects)});
        loadScriptText(g.game, "{MIRROR\n<IS_REFLECTIVE = 1>\n<HAS_GRAVITY = 0>\n<EXTENT = 10 10 10>\n}\n");
        const auto item = g.item("MIRROR", {0, 0, 1000}, {300, 0, 0});
        stepItemPhysics(g.w, *item);
        EXPECT_EQ(item->pos, (Vec3{0, 0, 1000}));
        // The box reaches 204 to each side, so a move to x 300 touches the wall at 500. Turned
        // round, -300 loses -235 (-234.4 rounded down) and -65 remains.
        if (reflects) EXPECT_EQ(item->vel, (std::array<std::int64_t, 3>{-65, 0, 0}));
        else EXPECT_EQ(item->vel, (std::array<std::int64_t, 3>{0, 0, 0}));
        EXPECT_EQ(isReflectiveBox(g.w, 2), reflects);
    }
    PhysicsGame g;
    // An index past the end or below zero simply counts as not reflecting.
    EXPECT_FALSE(isReflectiveBox(g.w, 99));
    EXPECT_FALSE(isReflectiveBox(g.w, -1));
}

TEST(ItemPhysicsTest, BounceAndBumpSounds) {
    const struct {
        std::map<std::string, std::int64_t> known;
        std::vector<std::int64_t> played;
    } cases[] = {
        {{{"_BALL_BOUNCE", 0}, {"_BALL_BONK_STONE", 1}}, {0, 1}},
        // The bump shortens its name, the bounce does not.
        {{{"_BALL", 0}, {"_BALL_BONK", 1}}, {1}},
        {{{"_BALL_BOUNCE_X", 0}}, {}},
    };
    for (const auto& c : cases) {
        PhysicsGame g;
        // The probe captures the current case by reference. That holds because the game using it
        // is gone before the loop moves on.
        g.w.soundNameProbe = [&](const std::string& name) -> std::optional<std::int64_t> {
            const auto found = c.known.find(name);
            if (found == c.known.end()) return std::nullopt;
            return found->second;
        };
        const auto ball = g.item("BALL", {0, 0, 300}, {0, 0, -398});
        // Only entries added after this point belong to the tick under test.
        const auto before = g.w.soundLog.size();
        stepItemPhysics(g.w, *ball);
        std::vector<std::int64_t> played;
        for (std::size_t i = before; i < g.w.soundLog.size(); ++i) {
            played.push_back(g.w.soundLog[i].index);
            EXPECT_EQ(g.w.soundLog[i].volume, 255);
        }
        EXPECT_EQ(played, c.played);
    }
}

TEST(ItemPhysicsTest, OnlyMovingFreeItemsMove) {
    PhysicsGame g;
    const auto resting = g.item("BALL", {0, 0, 300}, {0, 0, 0});
    const auto falling = g.item("BALL", {0, 1000, 1000}, {0, 0, -1});
    g.w.step();
    EXPECT_EQ(resting->pos, (Vec3{0, 0, 300}));
    // An item at rest is skipped before its properties are even read, so it gets no gravity and
    // hangs at 300. The other one drops by 1 + 102, from 1000 to 897.
    EXPECT_FALSE(resting->physicsLoaded);
    EXPECT_EQ(falling->vel[2], -103);
    EXPECT_EQ(falling->pos, (Vec3{0, 1000, 897}));
}
