/*
 * Runs a small game tick by tick and checks what World::step leaves behind in the figures, the
 * show, the script processes and the script objects. The tests start their own game, write fields
 * directly to bring a figure into the wanted state, step the world and read the fields back. Order
 * matters in that set-up: setMotion comes before the fields of the motion clock, since these
 * belong to the motion then current. Two rates recur in the expected numbers: a tick adds 512 to a
 * figure's phase and 2 to the show's clock.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/script/ScriptVM.hpp"
#include "core/world/World.hpp"
#include "demo/FlicWriter.hpp"
#include "tests/support/WorldFixture.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

// Frame i carries the number i in one place and zeros elsewhere, so the frames can be told apart:
// a frameCount of 2 gives frames with 0 and 1. A count of 0 or less leaves the motion without
// frames.
MotionWriter motion(const std::string& name, int frameTime, int frameCount) {
    MotionWriter w;
    w.motion.name = name;
    w.motion.frameTime = frameTime;
    for (int i = 0; i < frameCount; ++i) w.motion.frames.push_back({{0, 0, 0}, {0, 0, 0}, {{i, 0, 0}, {0, 0, 0}}});
    return w;
}

// The small game whose GUARD type also has the motions of `extra` and lacks those named in `missing`.
GameBuilder withGuardMotions(const std::vector<MotionWriter>& extra, const std::vector<std::string>& missing = {}) {
    GameBuilder g = GameBuilder::smallGame();
    for (FigureWriter& type : g.figures) {
        if (type.type != "GUARD") continue;
        // Only the first motion file of the type is changed, and front() needs at least one to be
        // there.
        auto& motions = type.motionFiles.front().second;
        std::erase_if(motions, [&](const MotionWriter& m) {
            return std::find(missing.begin(), missing.end(), m.motion.name) != missing.end();
        });
        // The extras go in after the removal, so a motion named in both lists is replaced by the
        // new one and not lost.
        for (const MotionWriter& m : extra) motions.push_back(m);
    }
    return g;
}

// Pins the frame duration of the figure's current motion.
void pinDuration(Figure& f, std::int64_t duration) {
    f.duration = duration;
    // Ties the duration to the motion current at this call. Pin after setMotion: a pin set earlier
    // would carry the id of the motion that was current then.
    f.durId = f.motId;
}

} // namespace

// Phase 100 plus the tick's 512 makes 612, which holds two whole frames of 300 and leaves 12. So
// the index goes from 0 to 2, and the 12 stays in the phase for the next tick.
TEST(WorldTickTest, FrameClockAdvancesWholeFramesAndKeepsTheRest) {
    auto game = RunningGame::start();
    Figure& guard = figureNamed(*game.world, "GUARD1");
    ASSERT_TRUE(guard.setMotion("WALK", true, false, false, false));
    guard.phase = 100;
    pinDuration(guard, 300);
    game.world->step();
    EXPECT_EQ(game.world->frames, 1);
    EXPECT_EQ(guard.idx, 2);
    EXPECT_EQ(guard.phase, 12);
}

TEST(WorldTickTest, FrameDurationBelowOneAdvancesOneFrameATickFromPhaseZero) {
    // Zero, a small negative and the lowest 16-bit value must take the same path: one frame a
    // tick, with the phase left at 0 and not at 512, so that no rest piles up for a later tick.
    for (const std::int64_t duration : {0, -5, -32768}) {
        SCOPED_TRACE(duration);
        auto game = RunningGame::start();
        Figure& guard = figureNamed(*game.world, "GUARD1");
        ASSERT_TRUE(guard.setMotion("WALK", true, false, false, false));
        pinDuration(guard, duration);
        game.world->step();
        EXPECT_EQ(guard.idx, 1);
        EXPECT_EQ(guard.phase, 0);
        game.world->step();
        EXPECT_EQ(guard.idx, 2);
        EXPECT_EQ(guard.phase, 0);
    }
}

// The frame counter goes up even while the dialog holds the world, but neither the show's clock
// nor a figure's phase moves. Hence frames reads 2 at the end while clock and phase show the gain
// of a single tick.
TEST(WorldTickTest, OpenDialogStopsTheTickAfterTheScreens) {
    auto game = RunningGame::start();
    World& world = *game.world;
    Figure& guard = figureNamed(world, "GUARD1");
    world.show.flic = oneFrameFlic();
    auto dialog = std::make_shared<Options>();
    // The test keeps its own pointer to the dialog so that it can still set resumed on it below.
    world.setOptions(dialog);
    world.step();
    EXPECT_EQ(world.frames, 1);
    EXPECT_EQ(world.show.clock, 0);
    EXPECT_EQ(guard.phase, 0);

    dialog->resumed = true; // a resumed dialog lets the world run under it
    world.step();
    EXPECT_EQ(world.frames, 2);
    EXPECT_EQ(world.show.clock, 2);
    EXPECT_EQ(guard.phase, 512);
}

TEST(WorldTickTest, FrozenShowAdvancesItsClockButNoFigure) {
    auto game = RunningGame::start();
    World& world = *game.world;
    world.show.flic = oneFrameFlic();
    world.show.frozen = true;
    const auto phase = figureNamed(world, "GUARD1").phase;
    world.step();
    world.step();
    // Two ticks of 2 each, the same rate as in a show that is not frozen.
    EXPECT_EQ(world.show.clock, 4);
    EXPECT_EQ(figureNamed(world, "GUARD1").phase, phase);
    EXPECT_EQ(world.boxes, std::nullopt);
}

TEST(WorldTickTest, SceneProcessesEndOnceNoFlicRuns) {
    auto game = RunningGame::start();
    World& world = *game.world;
    ScriptVM& vm = *game.vm;
    vm.loadLevel("TITLE", game.resources->library());
    world.show.flic = oneFrameFlic();
    const auto scene = vm.spawn(ScriptValue("TITLE_LOAD"));
    ASSERT_TRUE(scene);
    scene->scene = true;
    // Both processes run the same script and only the first is marked as a scene, so it is the
    // mark, not the script, that decides which of them ends.
    const auto waiter = vm.spawn(ScriptValue("TITLE_LOAD"));
    // The wait is linked from both ends. When the scene ends, waitOn has to be cleared, or the
    // waiter would go on waiting for a process that is gone; the waiter itself must live on.
    waiter->waitOn = scene;
    scene->waiters.push_back(waiter);

    world.step(); // the FLIC runs: the scene lives on
    EXPECT_FALSE(scene->done);
    // The FLIC stays set and only stops running, which is enough for the next tick to end the
    // scene and take its handle out of use.
    world.show.flic->running = false;
    world.step();
    EXPECT_TRUE(scene->done);
    EXPECT_EQ(vm.process(scene->handle), nullptr);
    EXPECT_EQ(waiter->waitOn, nullptr);
    EXPECT_FALSE(waiter->done);
}

TEST(WorldTickTest, PhysicsBoxesAreHeldOnlyDuringTheTick) {
    auto game = RunningGame::start();
    game.world->step();
    EXPECT_EQ(game.world->boxes, std::nullopt);
    EXPECT_EQ(game.world->areaCache, std::nullopt);
    // Asked between ticks, physBoxes() still gives two boxes although the held list is empty, so
    // callers outside a tick do not depend on that list.
    EXPECT_EQ(game.world->physBoxes().size(), 2u);
}

TEST(WorldTickTest, SkippedFiguresKeepTheirClock) {
    auto game = RunningGame::start();
    World& world = *game.world;
    Figure& guard = figureNamed(world, "GUARD1");
    struct Case {
        const char* what;
        std::function<void(Figure&)> set;
    };
    const std::vector<Case> cases = {
        {"unplaced", [](Figure& f) { f.pos.reset(); }},
        {"no frames", [](Figure& f) { f.frames.reset(); }},
        {"empty frames", [](Figure& f) { f.frames = std::vector<MotionFrame>{}; }},
        {"hidden", [](Figure& f) { f.hidden = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(guard.setMotion("STAND", true, false, false, false));
        // One guard serves all the cases, so the position and the hidden flag that an earlier case
        // took away are put back first. Otherwise a later case could be skipped for an earlier
        // case's reason.
        guard.pos = Vec3{300, 0, 0};
        guard.hidden = false;
        // Filled in so that its removal can be seen: a held pose is dropped even for a figure
        // whose clock is skipped.
        guard.heldPose = HeldPose{};
        c.set(guard);
        world.step();
        EXPECT_EQ(guard.phase, 0);
        EXPECT_EQ(guard.heldPose, std::nullopt);
    }
}

TEST(WorldTickTest, CarrierThatVanishedIsDroppedAndTheFigureMovesByItself) {
    auto game = RunningGame::start();
    World& world = *game.world;
    Figure& carried = figureNamed(world, "GUARD1");
    // This carrier exists, so the tie to it stays, and the movement set below is reset to zero
    // during the tick, along with the two flags.
    carried.carrier = "SWORD";
    carried.rootDelta = {3, 4};
    carried.rootMoved = true;
    carried.step = {1, 2, 3};
    carried.arriving = true;
    world.step();
    EXPECT_EQ(carried.carrier, "SWORD");
    EXPECT_EQ(carried.rootDelta, (std::pair<double, double>{0, 0}));
    EXPECT_FALSE(carried.rootMoved);
    EXPECT_EQ(carried.step, (std::array<std::int64_t, 3>{0, 0, 0}));
    EXPECT_FALSE(carried.arriving);

    // Two twins, one of them carried by an item that no longer exists: the same tick moves both alike.
    auto twins = RunningGame::start();
    auto other = RunningGame::start();
    // Only this world gets the missing carrier. The other one is the yardstick, which spares the
    // test from spelling out the resulting position and speed.
    figureNamed(*twins.world, "GUARD1").carrier = "GONE";
    for (auto* w : {twins.world.get(), other.world.get()}) {
        Figure& f = figureNamed(*w, "GUARD1");
        f.pos = Vec3{0, 0, 300};
        f.rootDelta = {3, 4};
        f.step = {1, 2, 3};
        w->step();
    }
    const Figure& dropped = figureNamed(*twins.world, "GUARD1");
    const Figure& free = figureNamed(*other.world, "GUARD1");
    EXPECT_EQ(dropped.carrier, std::nullopt);
    EXPECT_EQ(dropped.pos, free.pos);
    EXPECT_EQ(dropped.vz, free.vz);
    EXPECT_EQ(dropped.step, free.step);
    EXPECT_EQ(dropped.rootDelta, free.rootDelta);
}

TEST(WorldTickTest, RecoilEndClearsTheRecoilMarkOfTheRecord) {
    struct Case {
        std::vector<ScriptValue> record;
        bool finished;
        bool sameMotion;
        std::vector<ScriptValue> expected;
        bool recoilKept;
    };
    const std::vector<ScriptValue> one{40, 0, 0, 1, 0};
    // The recoil ends when its motion has finished or another motion is current, and then recoilId
    // is dropped. Only the third case meets neither condition and keeps both the id and the mark.
    // The mark is the fourth value of the record and goes from 1 to 0 only if it is the number 1:
    // a 2, the text "1" and a record of three values stay as they are, though the id is dropped
    // for them too.
    const std::vector<Case> cases = {
        {one, true, true, {40, 0, 0, 0, 0}, false},
        {one, false, false, {40, 0, 0, 0, 0}, false},
        {one, false, true, one, true},
        {{40, 0, 0, 2, 0}, true, true, {40, 0, 0, 2, 0}, false},
        {{40, 0, 1}, true, true, {40, 0, 1}, false},
        {{40, 0, 0, ScriptValue("1")}, true, true, {40, 0, 0, ScriptValue("1")}, false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        auto game = RunningGame::start();
        Figure& guard = figureNamed(*game.world, "GUARD1");
        game.vm->objects["GUARD1"] = c.record;
        ASSERT_TRUE(guard.setMotion("STAND", true, false, false, true));
        // One less than the current id stands for a recoil whose motion has since given way to
        // another.
        guard.recoilId = c.sameMotion ? guard.motId : guard.motId - 1;
        guard.finished = c.finished;
        guard.frozen = true; // keeps the figure on its frame
        game.world->step();
        EXPECT_EQ(game.vm->objects["GUARD1"], c.expected);
        EXPECT_EQ(guard.recoilId.has_value(), c.recoilKept);
    }
}

TEST(WorldTickTest, IdleRequestStartsTheIdleOfTheModeEvenWhenMissing) {
    // A request asks for exactly the idle of the current mode. With ATK_STAND taken out, a guard
    // in combat does not fall back to STAND, unlike one whose motion has run out.
    auto game = RunningGame::start(withGuardMotions({}, {"ATK_STAND"}));
    World& world = *game.world;
    Figure& guard = figureNamed(world, "GUARD1");
    ASSERT_TRUE(guard.setMotion("WALK", true, false, false, false));
    guard.idleRequest = true;
    guard.combat = true;
    guard.pos = Vec3{300, 0, 77};
    guard.gravity = false; // held above the table: the height is the idle start's to keep, not the floor's
    const auto motId = guard.motId;
    world.step();
    // GUARD has no ATK_STAND: nothing starts, the request is used up and the pose held.
    EXPECT_FALSE(guard.idleRequest);
    EXPECT_EQ(guard.motion, "WALK");
    EXPECT_EQ(guard.motId, motId);
    ASSERT_TRUE(guard.heldPose.has_value());
    EXPECT_EQ(guard.heldPose->motion, "WALK");

    guard.combat = false;
    guard.idleRequest = true;
    world.step();
    EXPECT_EQ(guard.motion, "STAND");
    EXPECT_TRUE(guard.engineRequest);
    EXPECT_TRUE(guard.loop);
    EXPECT_EQ((*guard.pos)[2], 77);
}

TEST(WorldTickTest, IdleRequestOfADeadFigureWaits) {
    auto game = RunningGame::start();
    Figure& guard = figureNamed(*game.world, "GUARD1");
    // Energy 0 makes the figure count as dead. The request is then neither carried out nor used
    // up, and no pose is held.
    setEnergy(*game.vm, "GUARD1", 0);
    ASSERT_TRUE(guard.setMotion("WALK", true, false, false, false));
    guard.idleRequest = true;
    const auto motId = guard.motId;
    game.world->step();
    EXPECT_TRUE(guard.idleRequest);
    EXPECT_EQ(guard.motion, "WALK");
    EXPECT_EQ(guard.motId, motId);
    EXPECT_EQ(guard.heldPose, std::nullopt);
}

// In combat ATK_STAND is preferred and STAND takes its place if the type lacks it; out of combat
// STAND is chosen even if ATK_STAND is there.
TEST(WorldTickTest, FinishedMotionTurnsIntoTheIdleItsTypeHas) {
    struct Case {
        bool hasCombatStand;
        bool combat;
        std::string expected;
    };
    for (const Case& c : std::vector<Case>{{false, true, "STAND"}, {true, true, "ATK_STAND"}, {true, false, "STAND"}}) {
        SCOPED_TRACE(c.expected + (c.combat ? " in combat" : ""));
        auto game = RunningGame::start(c.hasCombatStand ? GameBuilder::smallGame() : withGuardMotions({}, {"ATK_STAND"}));
        Figure& guard = figureNamed(*game.world, "GUARD1");
        ASSERT_TRUE(guard.setMotion("WALK", false, false, false, false));
        guard.combat = c.combat;
        // With a phase of 0 and a duration of 512, a single tick fills this frame exactly and runs
        // the motion out. The held pose must then show WALK at index 2, the frame the figure was
        // leaving, and not the start of the idle.
        guard.idx = 2;
        pinDuration(guard, 512);
        game.world->step();
        EXPECT_EQ(guard.motion, c.expected);
        ASSERT_TRUE(guard.heldPose.has_value());
        EXPECT_EQ(guard.heldPose->motion, "WALK");
        EXPECT_EQ(guard.heldPose->idx, 2);
    }
}

TEST(WorldTickTest, FinishedMotionStaysWhenSomethingHoldsIt) {
    struct Case {
        const char* what;
        std::function<void(Figure&, ScriptVM&)> set;
    };
    const std::vector<Case> cases = {
        {"no idle", [](Figure& f, ScriptVM&) { f.noIdle = true; }},
        {"frozen", [](Figure& f, ScriptVM&) { f.frozen = true; }},
        {"dead", [](Figure&, ScriptVM& vm) { setEnergy(vm, "GUARD1", 0); }},
        {"walking to a target", [](Figure& f, ScriptVM&) { f.go = std::make_shared<Go>(std::pair<double, double>{0, 0}, 0, "WALK", 10); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto game = RunningGame::start();
        Figure& guard = figureNamed(*game.world, "GUARD1");
        ASSERT_TRUE(guard.setMotion("WALK", false, false, false, false));
        guard.holdLastFrame();
        c.set(guard, *game.vm);
        // Taken after the case has made its change. The id is compared besides the name because a
        // WALK started anew would bear the same name.
        const auto motId = guard.motId;
        game.world->step();
        EXPECT_EQ(guard.motion, "WALK");
        EXPECT_EQ(guard.motId, motId);
    }
    // A finished DIE of a living figure stays too.
    auto game = RunningGame::start();
    Figure& guard = figureNamed(*game.world, "GUARD1");
    ASSERT_TRUE(guard.setMotion("DIE", false, false, false, false));
    guard.holdLastFrame();
    game.world->step();
    EXPECT_EQ(guard.motion, "DIE");
}

// A landing that has run out is treated differently from other motions: neither a target nor the
// frozen flag holds it. A living figure with a target goes on with the motion named in its Go,
// here RUN, and one without a target stands. Only the dead one keeps its landing motion, even
// though it has a target.
TEST(WorldTickTest, LandingResumesTheWalkOrStands) {
    const auto game = [] { return RunningGame::start(GameBuilder::smallGame()); };
    struct Case {
        const char* what;
        bool go;
        bool frozen;
        std::int64_t energy;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"walking to a target", true, false, 40, "RUN"},
        {"frozen, walking", true, true, 40, "RUN"},
        {"standing", false, false, 40, "STAND"},
        {"dead", true, false, 0, "LAND_SOFT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto g = game();
        Figure& guard = figureNamed(*g.world, "GUARD1");
        setEnergy(*g.vm, "GUARD1", c.energy);
        ASSERT_TRUE(guard.setMotion("LAND_SOFT", false, c.frozen, true, false));
        if (c.go) guard.go = std::make_shared<Go>(std::pair<double, double>{0, 0}, 0, "RUN", 10);
        guard.holdLastFrame();
        g.world->step();
        EXPECT_EQ(guard.motion, c.expected);
        // The resumed walk must loop and be unfrozen, also in the case that landed frozen, or the
        // figure would not get on towards its target.
        if (c.go && c.energy > 0) {
            EXPECT_FALSE(guard.engineRequest);
            EXPECT_TRUE(guard.loop);
            EXPECT_FALSE(guard.frozen);
        }
    }
}

// With no interpreter to supply the energy, the figure is treated as living and the landing ends
// in STAND. It is also the case of a frozen landing without a target.
TEST(WorldTickTest, LandingWithoutInterpreterIgnoresEnergy) {
    auto game = RunningGame::start(withGuardMotions({motion("LAND_HARD", 2, 2)}), "TITLE", false);
    Figure& guard = figureNamed(*game.world, "GUARD1");
    ASSERT_TRUE(guard.setMotion("LAND_HARD", false, true, false, false));
    guard.holdLastFrame();
    game.world->step();
    EXPECT_EQ(guard.motion, "STAND");
}

// A figure removed or replaced while an earlier figure steps is not stepped this tick, nor is its replacement.
TEST(WorldTickTest, FigureRemovedOrReplacedMidTickIsSkipped) {
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replaced" : "removed");
        auto game = RunningGame::start(GameBuilder::smallGame().withHands());
        World& world = *game.world;
        // The order of the keys is the order of stepping. GUARD2 has to come after GUARD1, or it
        // would already have been stepped when the probe takes it away.
        const auto keys = world.figures.keys();
        const auto first = std::find(keys.begin(), keys.end(), "GUARD1");
        ASSERT_NE(first, keys.end());
        ASSERT_NE(std::find(first, keys.end(), "GUARD2"), keys.end()); // stepped after GUARD1

        Figure& guard1 = figureNamed(world, "GUARD1");
        ASSERT_TRUE(guard1.setMotion("GRAB", true, false, true, false));
        guard1.idx = 3; // its cues, a sound among them, run on this tick
        // This pointer keeps the old figure alive after the world has let go of it, so its phase
        // and prevPos can still be read.
        const std::shared_ptr<Figure> old = *world.figures.find("GUARD2");
        ASSERT_TRUE(old->setMotion("STAND", true, false, false, false));
        old->hidden = false; // the kit hides it; only a shown figure is stepped
        old->prevPos.reset(); // a stepped figure records where it started
        const std::int64_t oldPhase = old->phase;
        std::shared_ptr<Figure> fresh;
        world.motionCueProbe = [&](Figure& by, std::int64_t) {
            // Acts once, on a cue of GUARD1: as soon as fresh is set, later calls return at once.
            if (by.name != "GUARD1" || fresh || !world.figures.contains("GUARD2")) return;
            // The copy is made in both cases. When GUARD2 is only removed, the copy never enters
            // the world and just proves that the probe ran. It takes over the empty prevPos, so a
            // value there later means that the copy itself was stepped.
            fresh = std::make_shared<Figure>(*old);
            if (replace) world.figures.setValue(fresh, "GUARD2");
            else world.figures.setValue(std::nullopt, "GUARD2");
        };
        world.step();
        ASSERT_TRUE(fresh);
        EXPECT_EQ(old->phase, oldPhase);
        EXPECT_EQ(old->prevPos, std::nullopt);
        EXPECT_EQ(fresh->prevPos, std::nullopt);
        EXPECT_EQ(world.figures.contains("GUARD2"), replace);

        world.motionCueProbe = nullptr;
        world.step(); // the next tick steps whatever stands under the name
        EXPECT_EQ(fresh->prevPos.has_value(), replace);
        EXPECT_EQ(old->prevPos, std::nullopt);
    }
}
