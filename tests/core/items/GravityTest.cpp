#include "core/items/Gravity.hpp"

#include <gtest/gtest.h>

#include "core/items/FigureHull.hpp"

#include <cstdio>
#include "tests/core/items/CourseFixture.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

TEST(GravityTest, AFallFromRestSpeedsUpToItsLimit) {
    Course c;
    c.world.data.phys = {Phys{"SHAFT", {49000, -1000, 0}, {51000, 1000, 30000}, 0, {}}};
    auto f = c.hiker("H", {50000, 0, 20000});
    f->aiProc = std::make_shared<ScriptProcess>();
    f->hold = 2;
    double z = 20000;
    for (int tick = 1; tick <= 15; ++tick) {
        stepGravity(c.world, *f);
        const std::int64_t vz = tick <= 12 ? -102 * tick : -1326;
        z += static_cast<double>(vz);
        EXPECT_EQ(f->vz, vz) << tick;
        EXPECT_EQ((*f->pos)[2], z) << tick;
    }
    EXPECT_TRUE(f->falling);
    EXPECT_EQ(f->hold, 3);
    EXPECT_TRUE(f->aiProc->suspended);
}

TEST(GravityTest, GravityActsOnAFallWhileItsSpeedIsAtLeastTheLimit) {
    const struct {
        bool falling;
        std::int64_t vz, next;
    } cases[] = {
        {true, -1279, -1381}, // the limit itself still speeds up
        {true, -1280, -1280},
        {true, -100, -202},
        {false, -500, -500}, // moving down after a leap is no fall: no gravity, and no fall starts
        {false, 300, 300},
    };
    for (const auto& k : cases) {
        Course c;
        c.world.data.phys = {Phys{"SHAFT", {49000, -1000, 0}, {51000, 1000, 30000}, 0, {}}};
        auto f = c.hiker("H", {50000, 0, 20000});
        f->falling = k.falling;
        f->vz = k.vz;
        stepGravity(c.world, *f);
        EXPECT_EQ(f->vz, k.next) << k.vz;
        EXPECT_EQ(f->falling, k.falling) << k.vz;
        EXPECT_EQ((*f->pos)[2], 20000 + static_cast<double>(k.next)) << k.vz;
    }
}

TEST(GravityTest, LandingMotionByTicksFallen) {
    const struct {
        double height;
        int ticks;
        const char* motion;
    } cases[] = {{500, 3, "LAND_SOFT"}, {800, 4, "LAND_MEDIUM"}, {2500, 7, "LAND_HARD"}};
    for (const auto& k : cases) {
        Course c;
        auto f = c.hiker("H", {21000, 0, k.height});
        f->aiProc = std::make_shared<ScriptProcess>();
        for (int tick = 1; tick < k.ticks; ++tick) stepGravity(c.world, *f);
        EXPECT_TRUE(f->falling) << k.motion;
        EXPECT_TRUE(f->aiProc->suspended);
        stepGravity(c.world, *f);
        EXPECT_FALSE(f->falling) << k.motion;
        EXPECT_FALSE(f->aiProc->suspended);
        EXPECT_EQ(f->hold, 0);
        EXPECT_EQ(f->vz, 0);
        EXPECT_EQ(f->pos, (Vec3{21000, 0, 0})) << k.motion;
        EXPECT_EQ(f->motion, k.motion);
        EXPECT_TRUE(f->engineRequest);
    }
}

TEST(GravityTest, AScriptBlockReplacesTheLandingMotion) {
    GameBuilder g = GameBuilder::smallGame().withCourse();
    g.defs.var("_landed", "0");
    g.scripts["TITLE.SCP"] += "{HIKER_LAND_SOFT\n_landed = 1\n}\n";
    Course c(g);
    c.game.loadScripts();
    auto f = c.hiker("H", {21000, 0, 300});
    for (int tick = 0; tick < 3 && (tick == 0 || f->falling); ++tick) stepGravity(c.world, *f);
    EXPECT_FALSE(f->falling);
    EXPECT_EQ(f->motion, "STAND");
    EXPECT_EQ(c.game.vm->globals["_landed"], ScriptValue(1));
}

TEST(GravityTest, StandingFiguresFollowTheFloor) {
    Course c;
    auto f = c.hiker("H", {22250, 0, 40}); // on the kerb
    stepGravity(c.world, *f);
    EXPECT_EQ((*f->pos)[2], 40);
    c.world.data.phys[4].hi[2] = 90; // raised by less than the threshold
    stepGravity(c.world, *f);
    EXPECT_EQ((*f->pos)[2], 90);
    c.world.data.phys[4].hi[2] = 20;
    stepGravity(c.world, *f);
    EXPECT_EQ((*f->pos)[2], 20);
    EXPECT_FALSE(f->falling);
    EXPECT_FALSE(f->teeter);

    // Without an area nothing follows and nothing falls; the figure still moves by its velocity (out there it
    // moves only without collisions: every position outside the boxes is blocked).
    auto away = c.hiker("AWAY", {90000, 0, 500});
    away->noCollide = true;
    away->vx = 10;
    stepGravity(c.world, *away);
    EXPECT_EQ(away->pos, (Vec3{90010, 0, 500}));
    EXPECT_FALSE(away->falling);
}

TEST(GravityTest, TeeterAtAnEdge) {
    Course c;
    // On the ledge with its east edge under the hull: the left-hand probe (heading 0 faces -y) finds the yard.
    auto f = c.hiker("H", {27900, 0, 1500});
    stepGravity(c.world, *f);
    EXPECT_EQ(f->motion, "WHOAH_LEFT");
    EXPECT_TRUE(f->teeter);
    const std::int64_t started = f->motId;
    stepGravity(c.world, *f);
    EXPECT_EQ(f->motId, started); // not restarted while it stays at the edge

    // Probes in order: facing east (heading -90) the forward one wins.
    auto g = c.hiker("G", {27900, 1000, 1500}, -90);
    stepGravity(c.world, *g);
    EXPECT_EQ(g->motion, "WHOAH_FORWARD");

    // Away from any edge the flag clears.
    f->pos = Vec3{27000, 0, 1500};
    stepGravity(c.world, *f);
    EXPECT_FALSE(f->teeter);

    // An invulnerable figure never teeters.
    auto brave = c.hiker("BRAVE", {27900, -1000, 1500});
    brave->invulnerable = true;
    stepGravity(c.world, *brave);
    EXPECT_EQ(brave->motion, "STAND");
}

TEST(GravityTest, AHoleWithNothingUnderItIsNoEdge) {
    Course c;
    // At the yard's east side, facing north: the backward probe lies beyond every box.
    auto f = c.hiker("H", {31900, 0, 0}, 90);
    f->teeter = true;
    stepGravity(c.world, *f);
    EXPECT_EQ(f->motion, "STAND");
    EXPECT_FALSE(f->teeter);
    EXPECT_EQ((*f->pos)[2], 0);
}

TEST(GravityTest, ALandingTooFarUpIsRefused) {
    for (const std::int64_t bottom : {-5000, -300}) {
        Course c;
        auto f = c.hiker("H", {21500, 0, -300});
        f->falling = true;
        f->vz = -500;
        landFigure(c.world, *f, {21000, 0, 300}, {21000, 0, 300}, bottom);
        EXPECT_FALSE(f->falling);
        // Refused: back where the move began; else raised where it was blocked; either way onto the floor.
        EXPECT_EQ(f->pos, (Vec3{bottom == -5000 ? 21000.0 : 21500.0, 0, 0})) << bottom;
        EXPECT_EQ(f->motion, "LAND_MEDIUM");
    }
}

TEST(GravityTest, ThePlayerBlockedSidewaysFallsOn) {
    Course c;
    auto f = c.hiker("H", {25700, 0, 1000});
    c.world.setPlayerName("H");
    f->falling = true;
    f->vz = -102;
    f->vx = 400; // into the ledge
    f->vy = 30;
    stepGravity(c.world, *f);
    EXPECT_TRUE(f->falling);
    EXPECT_EQ(f->vx, 0);
    EXPECT_EQ(f->vy, 0);
    EXPECT_EQ(f->vz, -204);
    // Blocked at the first of two sub-steps: back over its start, half the tick's drop made.
    EXPECT_EQ(f->pos, (Vec3{25700, 0, 1000 - 102}));
}

TEST(GravityTest, ANonPlayerBlockedSidewaysLands) {
    Course c;
    auto f = c.hiker("H", {25700, 0, 1000});
    f->falling = true;
    f->vz = -102;
    f->vx = 400;
    stepGravity(c.world, *f);
    EXPECT_FALSE(f->falling);
    EXPECT_EQ(f->motion, "LAND_SOFT");
    EXPECT_EQ(f->vx, 0);
    EXPECT_EQ(f->pos, (Vec3{25900, 0, 1500})); // onto the ledge it was pressed against
}

TEST(GravityTest, StartFigureActionWithoutBlockOrMotionDoesNothing) {
    Course c;
    auto f = c.hiker("H", {21000, 0, 0});
    f->manualControl = true;
    const std::int64_t before = f->motId;
    startFigureAction(c.world, *f, "NO_SUCH", true);
    EXPECT_EQ(f->motId, before);
    EXPECT_TRUE(f->manualControl);
    startFigureAction(c.world, *f, "RUN", true);
    EXPECT_EQ(f->motion, "RUN");
    EXPECT_TRUE(f->loop);
    EXPECT_FALSE(f->manualControl);
}

// Through the World's tick: a walk diagonally into the ledge's side slides along it; a walk off the ledge's top
// falls and lands; a walk into the ledge's face climbs it. Every tick's position, velocity and motion is fixed.
TEST(GravityTest, ASceneOfTicksIsExact) {
    Course c;
    auto f = c.hiker("H", {25700, 0, 0}, -90);
    f->setMotion("WALK", true, false, true, false);
    std::vector<std::string> trace;
    const auto tick = [&] {
        c.world.step();
        char line[160];
        std::snprintf(line, sizeof line, "%.17g %.17g %.17g v %lld %lld %lld %s", (*f->pos)[0], (*f->pos)[1],
                      (*f->pos)[2], static_cast<long long>(f->vx), static_cast<long long>(f->vy),
                      static_cast<long long>(f->vz), f->motion.value_or("-").c_str());
        trace.emplace_back(line);
    };
    // Slide: pressing on toward +x and -y each tick, as a controller would.
    for (int i = 0; i < 3; ++i) {
        f->vx = 250;
        f->vy = -250;
        f->setMotion("RUN", true, false, true, false);
        tick();
    }
    // Off the ledge's east edge, still moving east: fall and land.
    f->setMotion("WALK", true, false, true, false);
    snapTo(*f, {27900, 0, 1500});
    for (int i = 0; i < 10; ++i) {
        if (!f->falling && f->vz == 0 && i < 2) f->vx = 300;
        tick();
    }
    // Back to the face and into it: the climb starts.
    f->setMotion("WALK", true, false, true, false);
    snapTo(*f, {25700, 0, 0});
    f->heading = -92;
    f->vx = 200;
    tick();
    tick();
    const std::vector<std::string> expected{
        "25700 -250 0 v 0 0 0 RUN", // x reverted, y kept, the velocity spent
        "25700 -500 0 v 0 0 0 RUN",
        "25700 -750 0 v 0 0 0 RUN",
        "28200 0 1500 v 300 0 0 WHOAH_FORWARD", // the hull still reaches over the ledge: an edge ahead
        "28500 0 1500 v 300 0 0 WHOAH_FORWARD",
        "28800 0 1398 v 300 0 -102 WHOAH_FORWARD", // nothing under the hull: the fall
        "29100 0 1194 v 300 0 -204 WHOAH_FORWARD",
        "29400 0 888 v 300 0 -306 STAND",
        "29700 0 480 v 300 0 -408 STAND",
        "30000 0 0 v 0 0 0 LAND_MEDIUM", // -510 on landing
        "30000 0 0 v 0 0 0 LAND_MEDIUM",
        "30000 0 0 v 0 0 0 LAND_MEDIUM",
        "30000 0 0 v 0 0 0 LAND_MEDIUM",
        "25700 0 0 v 0 0 0 MANTLE_3",
        "25700 0 0 v 0 0 0 MANTLE_3",
    };
    EXPECT_EQ(trace, expected);
    EXPECT_EQ(f->heading, -90);
}
