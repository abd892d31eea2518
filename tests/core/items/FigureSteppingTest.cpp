/*
 * Checks how a figure's intended move becomes the one it makes. pushApart shifts a target away
 * from other figures, stepFigure walks toward a target in sub-steps until something stops it, and
 * moveFigure applies the motion's root movement and settles a go walk. After a move pos is where
 * the figure ended, lastGood the last free position and step the distance really made. A course of
 * yard, kerb and ledge supplies the obstacles.
 */
#include "core/items/FigureStepping.hpp"

#include <gtest/gtest.h>

#include "core/world/IntegerGeometry.hpp"
#include "tests/core/items/CourseFixture.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

TEST(FigureSteppingTest, PushApartKeepsPersonalRadii) {
    Course c;
    auto a = c.hiker("A", {31000, -2500, 0});
    auto b = c.hiker("B", {31000, -1000, 0});
    // The target is 1400 from B, closer than the two radii allow together, so it has to move. Each
    // radius scales as extents do: 45 × 2048 / 100 = 921.6, cut to 921.
    const Vec3 target{31000, -2400, 7};
    // PERSONAL_RADIUS 45 on both: 921 + 921.
    const Vec3 pushed = pushApart(c.world, *a, target);
    EXPECT_EQ(pushed, keepDistance2D(target, *b->pos, 1842));
    EXPECT_NE(pushed, target);
    // The push works in x and y only; the target's height passes through.
    EXPECT_EQ(pushed[2], 7);

    // A game-wide override wins over the type's property: 204 + 204 is kept already.
    c.world.propOverrides["PERSONAL_RADIUS"] = 10;
    // 10 scales to 204, and 204 + 204 = 408 is less than the 1400 between them.
    EXPECT_EQ(pushApart(c.world, *a, target), target);
    c.world.propOverrides.clear();

    // Dead, hidden and collision-free figures push nothing.
    c.game.vm->objects["B"][0] = ScriptValue(0);
    EXPECT_EQ(pushApart(c.world, *a, target), target);
    // Each state is undone before the next is set, so that one condition alone explains each
    // result.
    c.game.vm->objects["B"][0] = ScriptValue(100);
    b->hidden = true;
    EXPECT_EQ(pushApart(c.world, *a, target), target);
    b->hidden = false;
    b->noCollide = true;
    EXPECT_EQ(pushApart(c.world, *a, target), target);
    b->noCollide = false;

    // A figure without collisions is not pushed, yet keeps its avoidance points; unknown names are skipped.
    a->noCollide = true;
    a->avoid = {{"NOBODY", 45}, {"", 500}, {"B", 45}};
    EXPECT_EQ(pushApart(c.world, *a, target), keepDistance2D(target, *b->pos, 921));

    // A dead figure keeps its target whatever is around.
    c.game.vm->objects["A"][0] = ScriptValue(0);
    EXPECT_EQ(pushApart(c.world, *a, target), target);
}

TEST(FigureSteppingTest, LongMovesAreSubStepped) {
    Course c;
    auto f = c.hiker("H", {21000, 0, 800});
    f->footOverride = 210; // soles 204 under the root: the hull is 408 on every side
    f->step = {0, 0, -1326};
    // 1326 / 408 rounds down to 3 sub-steps of 442; the second sinks into the floor.
    EXPECT_FALSE(stepFigure(c.world, *f, {21000, 0, 800 - 1326}));
    // After one sub-step the soles are at 358 - 204 = 154, after two at -84 - 204 = -288. pos
    // stays at the blocked place and only lastGood is free, so a caller that gets false must
    // settle the figure itself.
    EXPECT_EQ(f->pos, (Vec3{21000, 0, 800 - 884}));
    EXPECT_EQ(f->lastGood, (Vec3{21000, 0, 800 - 442}));
    // The step is cut to the two sub-steps made, 2 × -442, and no longer holds the -1326 asked
    // for.
    EXPECT_EQ(f->step, (std::array<std::int64_t, 3>{0, 0, -884}));

    // A step shorter than the hull on every axis is one move.
    auto g = c.hiker("G", {21000, 2000, 0});
    EXPECT_TRUE(stepFigure(c.world, *g, {21100, 2050, 0}));
    EXPECT_EQ(g->pos, (Vec3{21100, 2050, 0}));
    EXPECT_EQ(g->lastGood, g->pos);
    EXPECT_EQ(g->area, 2);
}

TEST(FigureSteppingTest, AZeroSizeHullMovesDirectly) {
    GameBuilder builder = GameBuilder::smallGame().withCourse();
    // The number of sub-steps comes from dividing by the hull's size, so a size of zero needs a
    // path without that division.
    builder.scripts["FIGURES.SCP"] += "{POINT\n<EXTENT = 0 0 0>\n}\n";
    Course c(builder);
    auto f = c.hiker("H", {21000, 0, 100});
    f->type = "POINT";
    EXPECT_TRUE(stepFigure(c.world, *f, {25000, 0, 100}));
    EXPECT_EQ(f->pos, (Vec3{25000, 0, 100}));
}

TEST(FigureSteppingTest, ATriggerWithAHandlerStopsTheFigureInsideIt) {
    GameBuilder builder = GameBuilder::smallGame().withCourse();
    // The handler's name joins trigger and figure, GATE and H. FENCE has none, so the same box and
    // the same walk show that a trigger alone stops nobody.
    builder.scripts["TITLE.SCP"] += "{GATE_H\nWAIT 1\n}\n";
    for (const char* name : {"GATE", "FENCE"}) {
        Course c(builder);
        c.game.loadScripts();
        c.world.data.triggers.push_back(Trigger{name, {24900, 2000, 0}, {25000, 3000, 200}, false, ""});
        // The trigger was added after the game started; a cache filled before that would not know
        // it.
        c.world.areaTriggerCache.clear();
        auto f = c.hiker("H", {24500, 2500, 0});
        f->step = {1326, 0, 0};
        const bool arrived = stepFigure(c.world, *f, {25826, 2500, 0});
        if (std::string(name) == "GATE") {
            // Six sub-steps of 221: the first already reaches into the trigger.
            EXPECT_FALSE(arrived);
            // 24500 + 221 = 24721, and the hull reaches 204 further, to 24925, past the trigger's
            // side at 24900. The place itself is free, so lastGood follows pos.
            EXPECT_EQ(f->pos, (Vec3{24721, 2500, 0}));
            EXPECT_EQ(f->lastGood, f->pos);
            EXPECT_EQ(f->step, (std::array<std::int64_t, 3>{221, 0, 0}));
        } else { // no handler for this figure: no stop
            EXPECT_TRUE(arrived);
            EXPECT_EQ(f->pos, (Vec3{25826, 2500, 0}));
        }
    }
}

TEST(FigureSteppingTest, HeightCap) {
    Course c;
    auto f = c.hiker("H", {21000, 0, 2900});
    f->zCap = 3000;
    f->area = 2; // the yard, bottom 0
    EXPECT_TRUE(stepFigure(c.world, *f, {21000, 0, 3400}));
    // The cap cuts 3400 down to 3000, yet the move still counts as arrived.
    EXPECT_EQ((*f->pos)[2], 3000);
    // An area recorded on another level caps nothing.
    f->area = 50;
    EXPECT_TRUE(stepFigure(c.world, *f, {21000, 0, 3400}));
    EXPECT_EQ((*f->pos)[2], 3400);
}

TEST(FigureSteppingTest, ACleanArrivalEndsTheGoWalk) {
    const struct {
        std::optional<std::string> after;
        std::string motion;
    } cases[] = {{"RUN", "RUN"}, {std::nullopt, "STAND"}, {"NO_SUCH", "STAND"}};
    for (const auto& k : cases) {
        Course c;
        auto f = c.hiker("H", {21000, 0, 0});
        f->setMotion("WALK", true, false, false, false);
        // A picture other than the first, so that a restart of WALK can be told from WALK simply
        // running on.
        f->idx = 1;
        f->go = std::make_shared<Go>(std::make_pair(21100.0, 0.0), 0, "WALK", 10);
        auto token = std::make_shared<MotionToken>();
        if (k.after) f->afterGo = Figure::AfterGo{*k.after, true, token};
        f->arriving = true;
        // The root movement covers exactly the 100 units left to the walk's goal at 21100.
        f->rootDelta = {100, 0};
        f->rootMoved = true;
        moveFigure(c.world, *f);
        EXPECT_EQ(f->pos, (Vec3{21100, 0, 0}));
        EXPECT_FALSE(f->go);
        EXPECT_FALSE(f->afterGo);
        EXPECT_FALSE(f->arriving);
        // Root movement is spent once applied; left in place it would move the figure again on the
        // next call.
        EXPECT_EQ(f->rootDelta, (std::pair<double, double>{0, 0}));
        EXPECT_FALSE(f->rootMoved);
        // A follow-up motion that does not exist leaves WALK in place but rewinds it from 1 to 0.
        if (k.after && *k.after == "NO_SUCH") {
            EXPECT_EQ(f->motion, "WALK");
            EXPECT_EQ(f->idx, 0);
        } else {
            EXPECT_EQ(f->motion, k.motion);
        }
        // The token receives the id of whatever motion now runs, for NO_SUCH as well, so its
        // holder can follow that motion.
        if (k.after) {
            EXPECT_EQ(token->id, f->motId);
        }
    }
}

TEST(FigureSteppingTest, ABlockedArrivalKeepsTheGoWalk) {
    Course c;
    auto f = c.hiker("H", {25500, 0, 0});
    f->go = std::make_shared<Go>(std::make_pair(26000.0, 0.0), 0, "WALK", 10);
    f->afterGo = Figure::AfterGo{"RUN", true, nullptr};
    f->arriving = true;
    // 25500 + 300 puts the hull's front at 25800 + 204 = 26004, inside the ledge.
    f->rootDelta = {300, 0};
    f->rootMoved = true;
    moveFigure(c.world, *f);
    // The goal was not reached, so the walk and its follow-up both survive and RUN has not
    // started. Only the arrival mark is dropped, as it was good for this one move.
    EXPECT_TRUE(f->go);
    EXPECT_TRUE(f->afterGo);
    EXPECT_FALSE(f->arriving);
    EXPECT_EQ(f->motion, "STAND");
}

TEST(FigureSteppingTest, AStandingFigureCostsNothing) {
    Course c;
    auto f = c.hiker("H", {21000, 0, 0});
    f->arriving = true;
    c.world.setPosTrace.emplace();
    moveFigure(c.world, *f);
    EXPECT_FALSE(f->arriving);
    // A move records the area it ends in, so an area still unset shows that none was looked up.
    EXPECT_FALSE(f->area); // no query was made
    EXPECT_EQ(f->pos, (Vec3{21000, 0, 0}));
}
