#include "core/render/LevelTriggers.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/figures/FigureStatements.hpp"
#include "core/items/FigureHull.hpp"
#include "core/items/FigureStepping.hpp"
#include "demo/ScriptTokenizer.hpp"
#include "tests/core/items/CourseFixture.hpp"
#include "tests/support/WorldFixture.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

using Texts = std::vector<std::string>;

Trigger trigger(const std::string& name, std::array<std::int64_t, 3> lo, std::array<std::int64_t, 3> hi, bool once = false,
                const std::string& camera = "") {
    return Trigger{name, lo, hi, once, camera};
}

// The small game on its title level with the given triggers and scripts; GUARD1 stands at the origin in the
// room's physics area, GUARD2 is the player.
struct Triggers {
    RunningGame game = RunningGame::start();
    World& w = *game.world;
    ScriptVM& vm = *game.vm;
    std::shared_ptr<Figure> guard = *w.figures.find("GUARD1");

    Triggers(std::vector<Trigger> triggers, const std::string& scripts) {
        vm.load(decodeScriptText(scripts, ScriptSymbols()));
        w.data.triggers = std::move(triggers);
        w.areaTriggerCache.clear();
        w.setPlayerName("GUARD2");
        guard->pos = Vec3{0, 0, 0};
        guard->area = 0;
        guard->inTrig.reset();
        w.events.clear();
    }
    Texts events() const {
        Texts out;
        for (const auto& e : w.events) out.push_back(e.text);
        return out;
    }
    // A box around the origin, well inside any hull there.
    static std::array<std::int64_t, 3> lo() { return {-5, -5, 0}; }
    static std::array<std::int64_t, 3> hi() { return {5, 5, 10}; }
};

} // namespace

TEST(LevelTriggersTest, HandlersRunEveryTickOrOncePerEntry) {
    Triggers t({trigger("EVERY", Triggers::lo(), Triggers::hi()), trigger("ONCE", Triggers::lo(), Triggers::hi(), true)},
               scriptBlock("EVERY_GUARD1") + scriptBlock("ONCE_GUARD1"));
    for (int i = 0; i < 3; ++i) stepTriggers(t.w, *t.guard);
    EXPECT_EQ(t.events(), (Texts{"EVERY_GUARD1", "ONCE_GUARD1", "EVERY_GUARD1", "EVERY_GUARD1"}));
    EXPECT_EQ(*t.guard->inTrig, (Bytes{1, 1}));

    // Out for a tick and back in: the once trigger fires again; leaving runs nothing.
    t.w.events.clear();
    t.guard->pos = Vec3{500, 0, 0};
    stepTriggers(t.w, *t.guard);
    EXPECT_EQ(*t.guard->inTrig, (Bytes{0, 0}));
    t.guard->pos = Vec3{0, 0, 0};
    stepTriggers(t.w, *t.guard);
    EXPECT_EQ(t.events(), (Texts{"EVERY_GUARD1", "ONCE_GUARD1"}));
}

TEST(LevelTriggersTest, WhoseHandlerRuns) {
    Triggers t({trigger("DOOR", Triggers::lo(), Triggers::hi())},
               scriptBlock("DOOR") + scriptBlock("DOOR_GUARD1") + scriptBlock("DOOR_GUARD2"));
    EXPECT_EQ(triggerHandlerName(t.w, "DOOR", *t.guard), "DOOR_GUARD1");
    stepTriggers(t.w, *t.guard);
    t.w.setPlayerName("GUARD1");
    EXPECT_EQ(triggerHandlerName(t.w, "DOOR", *t.guard), "DOOR");
    stepTriggers(t.w, *t.guard);
    EXPECT_EQ(t.events(), (Texts{"DOOR_GUARD1", "DOOR"}));

    // A dead player fires none; another figure still does.
    t.vm.objects[t.w.objectKey("GUARD1")] = {ScriptValue(0)};
    stepTriggers(t.w, *t.guard);
    EXPECT_EQ(t.events().size(), 2u);
    const auto other = *t.w.figures.find("GUARD2");
    other->pos = Vec3{0, 0, 0};
    other->area = 0;
    stepTriggers(t.w, *other);
    EXPECT_EQ(t.events().back(), "DOOR_GUARD2");

    // With collisions off nothing fires and nothing is entered.
    t.w.events.clear();
    other->noCollide = true;
    stepTriggers(t.w, *other);
    EXPECT_FALSE(entersTrigger(t.w, *other, Vec3{0, 0, 0}));
    EXPECT_TRUE(t.w.events.empty());
}

TEST(LevelTriggersTest, TouchingBoxesOverlap) {
    Triggers t({}, scriptBlock("EDGE_GUARD1") + scriptBlock("GAP_GUARD1"));
    const FloorProbe hull = floorProbe(t.w, *t.guard);
    t.w.data.triggers = {trigger("EDGE", {hull.hi[0], hull.lo[1], hull.lo[2]}, {hull.hi[0] + 10, hull.hi[1], hull.hi[2]}),
                         trigger("GAP", {hull.hi[0] + 1, hull.lo[1], hull.lo[2]}, {hull.hi[0] + 10, hull.hi[1], hull.hi[2]})};
    t.w.areaTriggerCache.clear();
    stepTriggers(t.w, *t.guard);
    EXPECT_EQ(t.events(), Texts{"EDGE_GUARD1"});
}

TEST(LevelTriggersTest, CameraTriggersForceOnlyForTheFollowedFigure) {
    Triggers t({trigger("LOOK", Triggers::lo(), Triggers::hi(), false, "CAM2"),
                trigger("NOWHERE", Triggers::lo(), Triggers::hi(), false, "CAM9")},
               scriptBlock("LOOK_GUARD1"));
    stepTriggers(t.w, *t.guard);
    EXPECT_EQ(t.w.forcedCamera, std::nullopt);
    EXPECT_EQ(t.events(), Texts{"LOOK_GUARD1"});
    t.w.follow = "guard1";
    stepTriggers(t.w, *t.guard);
    EXPECT_EQ(t.w.forcedCamera, "CAM2");
    t.w.forcedCamera.reset();
    t.w.data.triggers[0].camera = "CAM9";
    stepTriggers(t.w, *t.guard);
    EXPECT_EQ(t.w.forcedCamera, std::nullopt);
}

TEST(LevelTriggersTest, AHandlerThatLoadsALevelStopsTheLoop) {
    Triggers t({trigger("AWAY", Triggers::lo(), Triggers::hi()), trigger("LATER", Triggers::lo(), Triggers::hi())},
               scriptBlock("AWAY_GUARD1", "LOADLEVEL \"SECOND\"") + scriptBlock("LATER_GUARD1"));
    stepTriggers(t.w, *t.guard);
    EXPECT_EQ(t.w.level, "SECOND");
    const Texts events = t.events();
    EXPECT_EQ(events.front(), "AWAY_GUARD1");
    EXPECT_EQ(std::count(events.begin(), events.end(), "LATER_GUARD1"), 0);
}

TEST(LevelTriggersTest, AreasAndRestoredFlags) {
    // Trigger 0 reaches a small box of its own, trigger 1 only the room.
    Triggers t({trigger("NEAR", {600, 600, 0}, {610, 610, 20}), trigger("FAR", {-900, -900, 0}, {-800, -800, 10})},
               scriptBlock("NEAR_GUARD1"));
    const auto box = static_cast<std::int64_t>(t.w.data.phys.size());
    t.w.data.phys.push_back(Phys{"NOOK", {590.9, 590.9, -10.5}, {620.2, 620.2, 30.7}, 0, {}});
    EXPECT_EQ(t.w.triggersInBox(box), std::vector<std::int64_t>{0});
    t.guard->inTrig = Bytes{1, 1};
    setArea(t.w, *t.guard, 0);
    EXPECT_EQ(*t.guard->inTrig, (Bytes{1, 1}));
    setArea(t.w, *t.guard, box);
    EXPECT_EQ(*t.guard->inTrig, (Bytes{1, 0}));
    EXPECT_EQ(t.guard->area, box);

    // A list restored shorter than the level's triggers is padded with zeros, and nothing outside it is touched.
    t.guard->area = 0;
    t.guard->inTrig = Bytes{};
    stepTriggers(t.w, *t.guard);
    EXPECT_EQ(*t.guard->inTrig, (Bytes{0, 0}));
    t.guard->inTrig = Bytes{1};
    EXPECT_FALSE(entersTrigger(t.w, *t.guard, Vec3{605, 605, 0}));
    EXPECT_EQ(*t.guard->inTrig, (Bytes{1, 0}));
    t.guard->inTrig = Bytes{0};
    EXPECT_TRUE(entersTrigger(t.w, *t.guard, Vec3{605, 605, 0}));
}

TEST(LevelTriggersTest, EnteringATriggerWithAHandler) {
    // Far enough apart that a hull reaches one at a time.
    Triggers t({trigger("BARE", {-900, -5, 0}, {-890, 5, 10}), trigger("HELD", {0, -5, 0}, {10, 5, 10}),
                trigger("MINE", {900, -5, 0}, {910, 5, 10})},
               scriptBlock("HELD_GUARD2") + scriptBlock("MINE"));
    t.w.setPlayerName("GUARD1");
    EXPECT_FALSE(triggerHasHandler(t.w, "BARE"));
    EXPECT_TRUE(triggerHasHandler(t.w, "HELD")); // another figure's handler
    EXPECT_TRUE(triggerHasHandler(t.w, "MINE"));
    EXPECT_FALSE(entersTrigger(t.w, *t.guard, Vec3{-895, 0, 0}));
    EXPECT_TRUE(entersTrigger(t.w, *t.guard, Vec3{5, 0, 0}));
    EXPECT_TRUE(entersTrigger(t.w, *t.guard, Vec3{905, 0, 0}));
    (*t.guard->inTrig)[2] = 1; // already inside
    EXPECT_FALSE(entersTrigger(t.w, *t.guard, Vec3{905, 0, 0}));
    t.guard->area.reset();
    EXPECT_FALSE(entersTrigger(t.w, *t.guard, Vec3{5, 0, 0}));
    // A figure named as the player's handler is not another figure's handler.
    Triggers p({trigger("DOOR", Triggers::lo(), Triggers::hi())}, scriptBlock("DOOR_GUARD1"));
    p.w.setPlayerName("GUARD1");
    EXPECT_FALSE(triggerHasHandler(p.w, "DOOR"));
}

// The answers are kept per trigger; setting or removing a figure, another player, other scripts and another
// world drop them.
TEST(LevelTriggersTest, HandlerAnswersFollowFiguresPlayerAndScripts) {
    Triggers t({trigger("GATE", Triggers::lo(), Triggers::hi())}, scriptBlock("GATE_VISITOR") + scriptBlock("SHUT"));
    EXPECT_FALSE(triggerHasHandler(t.w, "GATE"));
    EXPECT_TRUE(triggerHasHandler(t.w, "SHUT"));
    EXPECT_FALSE(triggerHasHandler(t.w, "GATE")); // asked again: the kept answer

    auto visitor = std::make_shared<Figure>("VISITOR", t.guard->type, t.guard->assets, 512, 200);
    t.w.figures.setValue(visitor, "VISITOR");
    EXPECT_TRUE(triggerHasHandler(t.w, "GATE"));
    t.w.setPlayerName("VISITOR"); // the player's own handler has no suffix
    EXPECT_FALSE(triggerHasHandler(t.w, "GATE"));
    t.w.setPlayerName("GUARD2");
    EXPECT_TRUE(triggerHasHandler(t.w, "GATE"));
    t.w.figures.setValue(std::nullopt, "VISITOR");
    EXPECT_FALSE(triggerHasHandler(t.w, "GATE"));
    t.w.figures.setValue(visitor, "VISITOR");
    EXPECT_TRUE(triggerHasHandler(t.w, "GATE"));
    // Another figure under the same key.
    t.w.figures.setValue(std::make_shared<Figure>("GUARD9", t.guard->type, t.guard->assets, 512, 200), "VISITOR");
    EXPECT_FALSE(triggerHasHandler(t.w, "GATE"));
    t.w.figures.setValue(visitor, "VISITOR");

    // Another world with the same scripts and no visitor.
    Triggers u({trigger("GATE", Triggers::lo(), Triggers::hi())}, scriptBlock("GATE_VISITOR"));
    EXPECT_FALSE(triggerHasHandler(u.w, "GATE"));
    EXPECT_TRUE(triggerHasHandler(t.w, "GATE"));

    t.vm.unloadScripts();
    EXPECT_FALSE(triggerHasHandler(t.w, "SHUT"));
    EXPECT_FALSE(triggerHasHandler(t.w, "GATE"));
    t.vm.load(decodeScriptText(scriptBlock("GATE"), ScriptSymbols()));
    EXPECT_TRUE(triggerHasHandler(t.w, "GATE"));
    EXPECT_FALSE(triggerHasHandler(t.w, "SHUT"));
    t.vm.unloadScripts();
    t.vm.load(decodeScriptText(scriptBlock("SHUT"), ScriptSymbols())); // as many blocks and files as before
    EXPECT_FALSE(triggerHasHandler(t.w, "GATE"));
    EXPECT_TRUE(triggerHasHandler(t.w, "SHUT"));
}

// A figure renamed in place keeps its object, so the kept answer must follow its name: after the rename a fast
// figure stops at the edge of a thin trigger that now has its handler, and the handler runs; renamed away from
// its handler it walks through without stopping.
TEST(LevelTriggersTest, AfterARenameTheWalkStopsAtTheTriggerOfTheNewName) {
    const struct {
        const char* before;
        const char* after;
        bool stops;
    } cases[] = {{"GUARD7", "SENTRY", true}, {"SENTRY", "GUARD7", false}, {"GUARD7", "PORTER", false}};
    for (const auto& k : cases) {
        GameBuilder builder = GameBuilder::smallGame().withCourse();
        builder.scripts["TITLE.SCP"] += scriptBlock("GATE_SENTRY");
        Course c(builder);
        c.game.loadScripts();
        // 100 deep on x: a step of 1326 would carry a 408-wide hull across it.
        c.world.data.triggers.push_back(trigger("GATE", {24900, 2000, 0}, {25000, 3000, 200}));
        c.world.areaTriggerCache.clear();
        c.world.events.clear();
        c.world.figures = {}; // alone, the figure keeps its place in the table through the rename
        auto f = c.hiker(k.before, {24500, 2500, 0});
        EXPECT_EQ(triggerHasHandler(c.world, "GATE"), std::string(k.before) == "SENTRY") << k.before;

        individualizeFigure(c.world, f, k.after, nullptr);
        ASSERT_EQ(f->name, k.after);
        EXPECT_EQ(triggerHasHandler(c.world, "GATE"), k.stops) << k.after;
        f->step = {1326, 0, 0};
        const bool arrived = stepFigure(c.world, *f, {25826, 2500, 0});
        stepTriggers(c.world, *f);
        Texts events;
        for (const auto& e : c.world.events) events.push_back(e.text);
        if (k.stops) {
            EXPECT_FALSE(arrived);
            EXPECT_EQ(f->pos, (Vec3{24721, 2500, 0})); // the first sub-step already reaches into the trigger
            EXPECT_EQ(events, Texts{"GATE_SENTRY"});
        } else {
            EXPECT_TRUE(arrived) << k.after;
            EXPECT_EQ(f->pos, (Vec3{25826, 2500, 0}));
            EXPECT_TRUE(events.empty()) << k.after;
        }
    }
}
