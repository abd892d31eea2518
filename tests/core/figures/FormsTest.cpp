/*
 * Checks the statements that swap a figure's form, hold one figure by another's limb and empty a
 * hand. They act on the current figure of the process that runs them, so run is given another
 * process where FOE is not meant. GRABCRITTER only records holder and limb; stepHeldFigures later
 * moves the held figure to the place limbGripPosition finds. FREEHAND may start a motion and leave
 * the process a predicate to wait on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/figures/Forms.hpp"
#include "tests/support/CombatGame.hpp"
#include "tests/support/ItemFixtures.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

using Args = std::vector<ScriptValue>;

// The combat game with HERO and FOE, both FIGHTERs, and a process whose current figure is FOE.
struct FormGame {
    // Has to come first: members are initialised in this order, and the two references below are
    // bound through game.
    RunningGame game = RunningGame::start(combatGame());
    World& world = *game.world;
    ScriptVM& vm = *game.vm;
    std::shared_ptr<Figure> hero;
    std::shared_ptr<Figure> foe;
    std::shared_ptr<ScriptProcess> process;

    FormGame() {
        game.loadScripts();
        hero = standingFigure(world, "HERO", "FIGHTER", {100, 0, 50});
        foe = standingFigure(world, "FOE", "FIGHTER", {0, 40, 0});
        process = as("FOE");
    }
    std::shared_ptr<ScriptProcess> as(std::optional<std::string> figure) {
        return vm.spawn(ScriptValue("GUARD_AI"), {}, ScriptContext{std::move(figure), std::nullopt, "level"});
    }
    void run(const std::string& statement, const Args& args, std::shared_ptr<ScriptProcess> p = nullptr) {
        world.call(CallKind::stmt, statement, args, p ? p : process);
    }
};

// Twelve calls leave ten texts, in call order. The second ghost repeats a text already listed, and
// grabbing the unknown NOBODY brings no warning.
TEST(FormsTest, StatementsReportTheirMistakesOnce) {
    FormGame t;
    const auto nobody = t.as(std::nullopt);
    t.run("CHANGEMYFORM", {"BRUTE"}, nobody);
    t.run("CHANGEMYFORM", {5});
    t.run("CHANGEMYFORM", {"ghost"});
    t.run("CHANGEMYFORM", {"ghost"});
    t.run("GRABCRITTER", {"HERO"});
    t.run("GRABCRITTER", {"HERO", "RTHAND"}, nobody);
    t.run("GRABCRITTER", {"NOBODY", "RTHAND"});
    t.run("RELEASEFROMLIMB", {});
    t.run("RELEASEFROMLIMB", {"RTHAND"}, nobody);
    t.run("RELEASEFROMLIMB", {"claw"});
    t.run("FREEHAND", {"LTHAND"}, nobody);
    t.run("FREEHAND", {3});
    EXPECT_EQ(t.world.warnings, (std::vector<std::string>{
                                    "CHANGEMYFORM: no current figure (error 0x4d)",
                                    "CHANGEMYFORM: needs a form name (error 0x64)",
                                    "CHANGEMYFORM GHOST: no such form (error 0x20)",
                                    "GRABCRITTER: needs an object and a limb (error 0x123)",
                                    "GRABCRITTER: no current figure (error 0x4d)",
                                    "RELEASEFROMLIMB: needs a limb (error 0x4f)",
                                    "RELEASEFROMLIMB: no current figure (error 0x4d)",
                                    "RELEASEFROMLIMB CLAW: FIGHTER has no such limb (error 0x126)",
                                    "FREEHAND: no current figure (error 0x4d)",
                                    "FREEHAND: needs a hand (error 0x4f)",
                                }));
    EXPECT_EQ(t.foe->type, "FIGHTER");
}

TEST(FormsTest, NewFormKeepsAMotionItShares) {
    FormGame t;
    // WALK has 3 frames, BRUTE's 2: frame 2 starts again at 0; STAND's frame 1 stays.
    for (const auto& [motion, idx, kept] : {std::tuple<std::string, std::int64_t, std::int64_t>{"WALK", 2, 0}, {"STAND", 1, 1}}) {
        FormGame u;
        u.foe->setMotion(motion, true, false, false, false);
        u.foe->idx = idx;
        // Decals, texture animations and the foot override belong to the old form and must not
        // survive the change.
        u.foe->decals["SKIN"] = Decal{"X", std::nullopt, std::nullopt};
        u.foe->anim["SKIN"] = TextureAnim{};
        u.foe->footOverride = 3;
        // The count must rise although the motion keeps its name, because its frames are now those
        // of another form.
        const std::int64_t id = u.foe->motId;
        u.run("CHANGEMYFORM", {"brute"});
        EXPECT_EQ(u.foe->type, "BRUTE");
        EXPECT_EQ(u.foe->assets, u.game.resources->worldAssets("BRUTE"));
        EXPECT_EQ(u.foe->motion, motion);
        EXPECT_EQ(u.foe->idx, kept);
        EXPECT_EQ(u.foe->frames->size(), 2u);
        EXPECT_EQ(u.foe->motId, id + 1);
        EXPECT_TRUE(u.foe->decals.empty());
        EXPECT_TRUE(u.foe->anim.empty());
        EXPECT_EQ(u.foe->footOverride, std::nullopt);
    }
    // A motion the new form lacks gives way to STAND.
    t.foe->setMotion("RUN", true, false, false, false);
    t.run("CHANGEMYFORM", {"BRUTE"});
    EXPECT_EQ(t.foe->motion, "STAND");
    EXPECT_EQ(t.foe->idx, 0);
}

// The grip is the limb's end pushed further along the limb by the held figure's length, then
// turned and moved with the holder. At heading 0 that gives (100 + 3, 16 + 2048, 50). At heading
// 90 the body's y runs along the world's x and its x along minus y, giving 2164 and -3.
TEST(FormsTest, HeldFigureFollowsTheLimbsGrip) {
    FormGame t;
    const auto holder = t.as("HERO");
    t.run("GRABCRITTER", {"foe", "rthand"}, holder);
    ASSERT_TRUE(t.foe->limbHolder);
    EXPECT_EQ(t.foe->limbHolder->holder, "HERO");
    EXPECT_EQ(t.foe->limbHolder->limb, "RTHAND");
    stepHeldFigures(t.world);
    // RTHAND runs from (3, 10, 0) to (3, 16, 0) in HERO's body; the seven numbers put LENGTH 100 fourth: 2048 on.
    EXPECT_EQ(*t.foe->pos, (Vec3{103, 16 + 2048, 50}));
    EXPECT_EQ(*t.foe->prevPos, *t.foe->pos);
    EXPECT_EQ(*t.foe->lastGood, *t.foe->pos);

    t.hero->heading = 90;
    stepHeldFigures(t.world);
    EXPECT_NEAR((*t.foe->pos)[0], 100 + 16 + 2048, 1e-9);
    EXPECT_NEAR((*t.foe->pos)[1], -3, 1e-9);

    // A figure's own table wins over its type's; a type without a table holds at the limb's end.
    const auto named = standingFigure(t.world, "NAMED", "FIGHTER", {0, 0, 0});
    const auto brute = standingFigure(t.world, "B", "BRUTE", {0, 0, 0});
    t.hero->heading = 0;
    EXPECT_EQ(*limbGripPosition(t.world, *t.hero, *named, "rthand"), (Vec3{103, 16 + 1024, 50}));
    EXPECT_EQ(*limbGripPosition(t.world, *t.hero, *brute, "RTHAND"), (Vec3{103, 16, 50}));
    // A limb the holder lacks, or a holder without a position, gives no grip at all.
    EXPECT_EQ(limbGripPosition(t.world, *t.hero, *brute, "CLAW"), std::nullopt);
    t.hero->pos.reset();
    EXPECT_EQ(limbGripPosition(t.world, *t.hero, *brute, "RTHAND"), std::nullopt);
}

TEST(FormsTest, ReleaseAndTheHoldersEnd) {
    FormGame t;
    const auto holder = t.as("HERO");
    t.run("GRABCRITTER", {"FOE", "RTHAND"}, holder);
    t.run("RELEASEFROMLIMB", {"HEAD"}, holder); // holds nobody there
    EXPECT_TRUE(t.foe->limbHolder);
    t.run("RELEASEFROMLIMB", {"RTHAND"}, holder);
    EXPECT_FALSE(t.foe->limbHolder);
    EXPECT_EQ(*t.foe->pos, (Vec3{0, 40, 0}));

    t.run("GRABCRITTER", {"FOE", "RTHAND"}, holder);
    // The link is a name, so the holder can vanish while FOE still refers to it. The next step has
    // to notice this and let go, without a warning.
    t.world.figures.setValue(std::nullopt, "HERO");
    stepHeldFigures(t.world);
    EXPECT_FALSE(t.foe->limbHolder);
    EXPECT_TRUE(t.world.warnings.empty());
}

// Holding must not form a ring, since a position taken from the holder would then depend on
// itself. The whole chain counts: HERO holds FOE and FOE holds THIRD, so THIRD may not take HERO
// although the two have no direct link. The refusals are silent.
TEST(FormsTest, NoFigureRidesItsOwnLimb) {
    FormGame t;
    t.run("GRABCRITTER", {"FOE", "RTHAND"});
    EXPECT_FALSE(t.foe->limbHolder);
    // HERO holds FOE; FOE cannot take HERO, nor can a third held by FOE take HERO.
    t.run("GRABCRITTER", {"FOE", "RTHAND"}, t.as("HERO"));
    t.run("GRABCRITTER", {"HERO", "RTHAND"});
    EXPECT_FALSE(t.hero->limbHolder);
    const auto third = standingFigure(t.world, "THIRD", "FIGHTER", {0, 0, 0});
    t.run("GRABCRITTER", {"THIRD", "RTHAND"});
    t.run("GRABCRITTER", {"HERO", "RTHAND"}, t.as("THIRD"));
    EXPECT_FALSE(t.hero->limbHolder);
    EXPECT_EQ(third->limbHolder->holder, "FOE");
    stepHeldFigures(t.world);
    EXPECT_TRUE(t.world.warnings.empty());
}

TEST(FormsTest, FreeHandStowsOrPutsDown) {
    FormGame t;
    const auto left = carriedItem(t.world, "KEY", *t.foe, "LTHAND");
    left->pos = Vec3{1, 2, 3};
    const auto right = carriedItem(t.world, "SWORD", *t.foe, "RTHAND");
    const auto stowed = carriedItem(t.world, "TORCH", *t.foe, "INVENTORY");

    // This hand is emptied at once: the key goes to the inventory, loses its own position, and the
    // process has nothing to wait for.
    t.run("FREEHAND", {"lthand"});
    EXPECT_EQ(left->slot, "INVENTORY");
    EXPECT_EQ(left->pos, std::nullopt);
    EXPECT_FALSE(t.process->waitPred);

    t.run("FREEHAND", {"INVENTORY"});
    EXPECT_EQ(stowed->slot, "INVENTORY");
    EXPECT_EQ(t.foe->motion, "STAND");

    t.foe->manualControl = true;
    // The sword needs a motion instead, so manual control is dropped and the process waits until
    // that motion holds its last frame.
    t.run("FREEHAND", {"RTHAND"});
    EXPECT_EQ(t.foe->motion, "PUT_DOWN_RTHAND");
    EXPECT_FALSE(t.foe->manualControl);
    EXPECT_EQ(right->slot, "RTHAND"); // the motion's own cues put it down
    ASSERT_TRUE(t.process->waitPred);
    EXPECT_FALSE(t.process->waitPred());
    t.foe->holdLastFrame();
    EXPECT_TRUE(t.process->waitPred());

    const auto other = t.as("FOE");
    t.world.call(CallKind::stmt, "FREEHAND", {"RTHAND"}, other);
    ASSERT_TRUE(other->waitPred);
    // Another motion also ends the wait, since the awaited one will no longer finish.
    t.foe->setMotion("WALK", true, false, false, false);
    EXPECT_TRUE(other->waitPred());
    // The predicate is tied to the figure and the motId of its motion. Once the fixture's pointer
    // and the world's entry are both dropped it reports done, so a script does not wait on a
    // figure that is gone.
    const auto gone = freeHandWaitPredicate(t.foe, t.foe->motId);
    EXPECT_FALSE(gone());
    t.foe.reset();
    t.world.figures.setValue(std::nullopt, "FOE");
    EXPECT_TRUE(gone());
}

} // namespace

namespace {

TEST(FormsTest, TickCarriesTheHeldFigureAfterEveryoneMoved) {
    FormGame t;
    t.run("GRABCRITTER", {"FOE", "RTHAND"}, t.as("HERO"));
    t.world.step();
    ASSERT_TRUE(t.foe->limbHolder);
    // The grip is worked out from HERO's place after the step. Had FOE been carried before HERO
    // moved, it could lag a step behind.
    EXPECT_EQ(*t.foe->pos, *limbGripPosition(t.world, *t.hero, *t.foe, "RTHAND"));
    EXPECT_EQ(t.foe->vz, 0); // no gravity while held
}

} // namespace
