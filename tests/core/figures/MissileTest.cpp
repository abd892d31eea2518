/*
 * Drives missiles from launch to end: FIRE and MAKEMISSILE called as scripts call them,
 * launchMissile called directly, and whole ticks through world.step(). A flight step moves the
 * missile and records what it met, a cargo step brings along what it carries, and the update then
 * settles the hit, ends the missile and starts its hit script. The scripts loaded by MissileGame
 * report back through the globals _wall and _plain. A missile is known by its key in world.items
 * and by the handle of a script process, which other scripts can wait on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/figures/Missile.hpp"
#include "core/world/IntegerGeometry.hpp"
#include "tests/support/CombatGame.hpp"
#include "tests/support/ItemFixtures.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

using Args = std::vector<ScriptValue>;

// The combat game on TITLE with its scripts and hit blocks; a process without current objects calls the
// functions. GUN is at (0, -800, 100), FAR at (0, 800, 100), the trigger DOOR's centre at (0, 950, 100); the
// open ROOM spans -1000 to 1000 and 0 to 500 high, the solid TABLE (100, 100, 0) to (200, 200, 50).
struct MissileGame {
    RunningGame game = RunningGame::start(combatGame());
    World& world = *game.world;
    ScriptVM& vm = *game.vm;
    std::shared_ptr<ScriptProcess> process;

    // BOLT_HIT_GUARD and BOLT_HIT end in a WAIT so that their processes are still listed after the
    // hit. BOLT_HIT gets no argument, so ~0 counts as 0 and _plain becomes 1. _wall starts at 0,
    // which lets a test tell whether the wall script ran.
    MissileGame() {
        game.loadScripts();
        loadScriptText(game, "{BOLT_HIT_GUARD\nWAIT 100\n}\n{BOLT_HIT\n_plain = ~0 + 1\nWAIT 100\n}\n"
                             "{BOLT_HIT_WALL\n_wall = 1\n}\n");
        vm.globals["_wall"] = ScriptValue(0);
        process = vm.spawn(ScriptValue("GUARD_AI"));
    }
    // Without a process of its own a call runs as the one spawned in the constructor, which has no
    // current figure or item. MAKEMISSILE depends on that context, so its tests pass another
    // process.
    std::int64_t call(const std::string& function, const Args& args, std::shared_ptr<ScriptProcess> p = nullptr) {
        return world.call(CallKind::function, function, args, p ? p : process).asInt();
    }
    // Null stands both for an unknown key and for an item that isn't a missile. The returned
    // pointer shares ownership, so a test can still inspect a missile that has left world.items.
    std::shared_ptr<Missile> missile(const std::string& key) {
        const auto* item = world.items.find(key);
        return item ? std::dynamic_pointer_cast<Missile>(*item) : nullptr;
    }
    // One tick of the missile's own: its flight, its cargo, then its update.
    void fly(Missile& m) {
        // Cargo goes after flight because it takes the position the missile has just reached. The
        // update comes last, since it may end the missile and let the cargo go.
        stepMissileFlight(world, m);
        stepMissileCargo(world, m);
        if (!m.dead) m.update(world);
    }
    std::int64_t global(const std::string& name) { return vm.globals[name].asInt(); }
};

TEST(MissileTest, FireFliesTowardTheDestination) {
    MissileGame t;
    const std::int64_t handle = t.call("FIRE", {"bolt", "GUN", "DOOR", 10});
    const auto m = t.missile("BOLT");
    ASSERT_TRUE(m);
    EXPECT_EQ(handle, m->handle);
    // The handle belongs to a live process running a MISSILE block, which is what makes
    // SUSPENDWHILE on the result of FIRE work.
    ASSERT_TRUE(t.vm.process(handle));
    EXPECT_EQ(t.vm.process(handle)->block->name, "MISSILE");
    EXPECT_EQ(m->type, "BOLT");
    EXPECT_EQ(*m->pos, (Vec3{0, -800, 100}));
    EXPECT_EQ(m->vel, (std::array<std::int64_t, 3>{0, 682, 0})); // 20480 a second, 682 a tick
    // From GUN at y = -800 to the DOOR's centre at y = 950 is 1750, and that distance is the
    // range.
    EXPECT_EQ(m->dist, 1750);
    EXPECT_EQ(m->extent, (std::array<std::int64_t, 3>{61, 61, 61}));
    // Row 1 is stored against the flight.
    EXPECT_EQ(m->rows, (IntRows{IntVector{0, 0, -256}, IntVector{0, -256, 0}, IntVector{-256, 0, 0}}));
    // The matrix holds the rows divided by 256, the integer form of 1.
    EXPECT_EQ(m->matrix->r[1], (Vec3{0, -1, 0}));
    EXPECT_NE(m->sound, 0);

    t.call("FIRE", {"BOLT", "GUN", "DOOR", 10});
    t.call("FIRE", {"BOLT", "GUN", "DOOR", 10});
    // The earlier missiles are still alive, so the key BOLT is taken and the later ones get a
    // numbered suffix. Once a BOLT has ended, its plain key can be used again.
    EXPECT_TRUE(t.missile("BOLT_2"));
    EXPECT_TRUE(t.missile("BOLT_3"));
}

TEST(MissileTest, FireAtCoordinatesAndItsSpin) {
    MissileGame t;
    t.call("FIRE", {"BOLT", "GUN", "at", 1, 2, 3, 5, 40000, 0, -1});
    const auto m = t.missile("BOLT");
    ASSERT_TRUE(m);
    // The coordinates 1, 2, 3 become 256, 512, 768, and GUN's position (0, -800, 100) is
    // subtracted.
    const IntVector d{256, 512 + 800, 768 - 100};
    EXPECT_EQ(m->dist, approxLength3(d[0], d[1], d[2]));
    const IntVector f = normalize256(d);
    // The direction is in 256ths, so the shift by 8 brings the product back to units a tick. It
    // rounds down, also for negative components.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(m->vel[k], (f[k] * 341) >> 8); // 5 × 2048 a second is 341 a tick
    // Spin is kept as a signed 16-bit number: 40000 - 65536 = -25536, while 0 and -1 already fit.
    EXPECT_EQ(m->spin, (std::vector<std::int64_t>{-25536, 0, -1}));
}

TEST(MissileTest, FireRefusals) {
    MissileGame t;
    EXPECT_EQ(t.call("FIRE", {"BOLT", "GUN"}), 0);
    EXPECT_EQ(t.call("FIRE", {"BOLT", "GUN", 7}), 0);
    EXPECT_EQ(t.call("FIRE", {"BOLT", "GUN", "nowhere", 10}), 0);
    EXPECT_EQ(t.call("FIRE", {"BOLT", "NOWHERE", "AT", 1, 2, 3}), 0);
    // Four refused calls leave three warnings: the two without a usable destination account for a
    // single line. Names are reported in upper case, and the AT form quotes the word AT and leaves
    // out the coordinates.
    EXPECT_EQ(t.world.warnings, (std::vector<std::string>{"FIRE: needs a type, a start and a destination",
                                                          "FIRE BOLT GUN NOWHERE: no such object",
                                                          "FIRE BOLT NOWHERE AT: no such object"}));
    EXPECT_FALSE(t.missile("BOLT"));
    EXPECT_EQ(t.call("MAKEMISSILE", {}), 0);
    EXPECT_EQ(t.world.warnings.back(), "MAKEMISSILE: needs a missile type");
}

TEST(MissileTest, StartingInAWallNeverFlies) {
    MissileGame t;
    // A start inside the solid TABLE doesn't make FIRE refuse. The missile is created with no
    // velocity, and its first update ends it through the wall script, so a script waiting on the
    // handle is still released.
    t.call("FIRE", {"BOLT", "TABLE", "FAR", 10});
    const auto m = t.missile("BOLT");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->dist, Missile::kStuck);
    EXPECT_EQ(m->vel, (std::array<std::int64_t, 3>{0, 0, 0}));
    t.fly(*m);
    EXPECT_TRUE(m->dead);
    EXPECT_FALSE(t.world.items.contains("BOLT"));
    EXPECT_EQ(t.global("_wall"), 1);
    EXPECT_EQ(t.vm.process(m->handle), nullptr);

    // From its own destination: no direction, no velocity, gone at the first update.
    t.vm.globals["_wall"] = ScriptValue(0);
    t.call("FIRE", {"BOLT", "GUN", "GUN", 10});
    const auto still = t.missile("BOLT");
    ASSERT_TRUE(still);
    EXPECT_EQ(still->vel, (std::array<std::int64_t, 3>{0, 0, 0}));
    t.fly(*still);
    EXPECT_TRUE(still->dead);
    EXPECT_EQ(t.global("_wall"), 1);
}

TEST(MissileTest, RangeRunsOut) {
    MissileGame t;
    // Row 1 of the rows passed in is the flight direction, here +y, and the speed is already in
    // units a second: 20480 / 30 cut to 682.
    const auto m = launchMissile(t.world, "BOLT", {0, -800, 100}, IntRows{IntVector{256, 0, 0}, {0, 256, 0}, {0, 0, 256}},
                                 20480, 1000, {0, 0, 0}, nullptr);
    EXPECT_EQ(m->vel, (std::array<std::int64_t, 3>{0, 682, 0}));
    t.fly(*m);
    EXPECT_FALSE(m->dead);
    // 1000 - 682 = 318 is less than another tick's 682, so the second tick uses up the range and
    // ends the missile as a wall would.
    EXPECT_EQ(m->dist, 318);
    EXPECT_EQ(*m->pos, (Vec3{0, -118, 100}));
    t.fly(*m);
    EXPECT_TRUE(m->dead);
    EXPECT_EQ(t.global("_wall"), 1);
    EXPECT_EQ(t.world.soundStops.size(), 1u);
    // Cleared so that a second run of the wall script would show. The count of sound stops guards
    // the other half of ending twice.
    t.vm.globals["_wall"] = ScriptValue(0);
    endMissile(t.world, *m); // a second end does nothing
    EXPECT_EQ(t.world.soundStops.size(), 1u);
    EXPECT_EQ(t.global("_wall"), 0);
}

TEST(MissileTest, WallStopsItInTheFlightAndEndsItInTheUpdate) {
    MissileGame t;
    // Across the TABLE's top: without sub-steps it would land beyond the table.
    const auto m = launchMissile(t.world, "BOLT", {-300, 150, 100}, IntRows{IntVector{0, -256, 0}, {256, 0, 0}, {0, 0, 256}},
                                 20480, 5000, {0, 0, 0}, nullptr);
    EXPECT_EQ(m->vel, (std::array<std::int64_t, 3>{682, 0, 0}));
    stepMissileFlight(t.world, *m);
    EXPECT_EQ(*m->pos, (Vec3{-28, 150, 100})); // sub-steps of 136: the third, at x = 108, meets the table's top
    // The flight step takes back the blocked sub-step and clears the velocity, but leaves the
    // missile alive. Ending it and running the wall script is left to the update.
    EXPECT_EQ(m->vel, (std::array<std::int64_t, 3>{0, 0, 0}));
    m->update(t.world);
    EXPECT_TRUE(m->dead);
    EXPECT_EQ(t.global("_wall"), 1);

    // A box of no size is never blocked: it passes through the table.
    const auto speck = launchMissile(t.world, "SPECK", {-300, 150, 100},
                                     IntRows{IntVector{0, -256, 0}, {256, 0, 0}, {0, 0, 256}}, 20480, 5000, {0, 0, 0}, nullptr);
    stepMissileFlight(t.world, *speck);
    // The full tick is covered: -300 + 682 = 382.
    EXPECT_EQ(*speck->pos, (Vec3{382, 150, 100}));
}

TEST(MissileTest, HitScriptsByFigureName) {
    MissileGame t;
    const auto guard = standingFigure(t.world, "GUARD", "FIGHTER", {0, 0, 100});
    t.call("FIRE", {"BOLT", "GUN", "FAR", 10});
    const auto m = t.missile("BOLT");
    t.fly(*m); // its box meets GUARD's at y = -200, in the first tick's sub-steps
    EXPECT_TRUE(m->dead);
    EXPECT_FALSE(t.world.items.contains("BOLT"));
    EXPECT_EQ(t.global("_wall"), 0);
    std::shared_ptr<ScriptProcess> script;
    // A block named after both the missile type and the figure is preferred to the plain BOLT_HIT.
    // Its process runs with the struck figure and the missile as current objects, although the
    // missile has already left world.items.
    for (const auto& p : t.vm.processes())
        if (p->block->name == "BOLT_HIT_GUARD") script = p;
    ASSERT_TRUE(script);
    EXPECT_EQ(script->curFig, "GUARD");
    EXPECT_EQ(script->curItem, "BOLT");

    const auto other = standingFigure(t.world, "OTHER", "FIGHTER", {0, 500, 100});
    // GUARD is taken out of the world so that the next bolt can reach OTHER, for which there is no
    // block of its own and BOLT_HIT runs instead.
    t.world.figures.setValue(std::nullopt, "GUARD");
    t.call("FIRE", {"BOLT", "GUN", "FAR", 10});
    const auto second = t.missile("BOLT");
    for (int i = 0; i < 3 && !second->dead; ++i) t.fly(*second);
    EXPECT_TRUE(second->dead);
    EXPECT_EQ(t.global("_plain"), 1);

    // An invulnerable figure is passed through.
    other->invulnerable = true;
    t.call("FIRE", {"BOLT", "GUN", "FAR", 10});
    const auto third = t.missile("BOLT");
    t.fly(*third);
    // Two ticks bring the bolt to y = -800 + 2 × 682 = 564, where its box overlaps OTHER at y =
    // 500, yet its range simply goes on shrinking.
    t.fly(*third);
    EXPECT_FALSE(third->dead);
    EXPECT_EQ(third->dist, 1600 - 2 * 682);
    EXPECT_EQ(t.global("_plain"), 1);
}

TEST(MissileTest, ReflectiveMissileGlancesOffAReflectiveFigure) {
    MissileGame t;
    standingFigure(t.world, "M", "MIRROR", {0, 0, 100});
    t.call("FIRE", {"GLANCER", "GUN", "FAR", 10});
    const auto m = t.missile("GLANCER");
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->reflective);
    stepMissileFlight(t.world, *m);
    ASSERT_TRUE(m->hit);
    // The generator is copied after the flight and before the update, then advanced by the two
    // draws a glance makes. If the next numbers agree, the update took just those draws; another
    // draw, or a different order, would shift later random results.
    PyRandom expected = t.world.rng;
    expected.randbelow(351);
    expected.randbelow(41);
    m->update(t.world);
    EXPECT_FALSE(m->dead);
    EXPECT_EQ(t.world.rng.randbelow(1000000), expected.randbelow(1000000));
    const double speed = std::sqrt(double(m->vel[0]) * m->vel[0] + double(m->vel[1]) * m->vel[1] + double(m->vel[2]) * m->vel[2]);
    // The turned velocity is made of whole numbers, so its length may differ a little from 682.
    EXPECT_NEAR(speed, 682, 8);
    EXPECT_NE(m->vel[0], 0); // turned at least 5 degrees
}

TEST(MissileTest, ScriptWaitingOnTheMissileResumes) {
    MissileGame t;
    loadScriptText(t.game, "{WAITER\n~0 = FIRE \"BOLT\" \"GUN\" \"FAR\" 10\nSUSPENDWHILE ~0\n_resumed = 1\n}\n");
    // The last argument starts the script at once, so FIRE has run by the time spawn returns.
    t.vm.spawn(ScriptValue("WAITER"), {}, std::nullopt, true);
    ASSERT_TRUE(t.missile("BOLT"));
    // The range of 1600 lasts two ticks of 682 and ends in the third. Scripts tick before the
    // world steps, so the waiter resumes in the fourth round at the earliest; six leave some room.
    for (int i = 0; i < 6; ++i) {
        t.vm.tickOnce();
        t.world.step();
    }
    EXPECT_FALSE(t.missile("BOLT"));
    EXPECT_EQ(t.global("_resumed"), 1);
}

// A process acting for the missile ends with it the way every process ends, waking whoever waits on it.
TEST(MissileTest, ProcessesOfTheMissileWakeTheirWaiters) {
    MissileGame t;
    loadScriptText(t.game, "{BOUND\nWAIT 1000\n}\n{WATCHER\nSUSPENDWHILE ~0\n_watched = 1\n}\n");
    t.call("FIRE", {"BOLT", "GUN", "FAR", 10});
    const auto m = t.missile("BOLT");
    // Naming BOLT as its current item ties this process to the missile, so that endMissile
    // finishes it long before its WAIT runs out.
    const auto bound = t.vm.spawn(ScriptValue("BOUND"), {}, ScriptContext{std::nullopt, "BOLT", "level"}, true);
    t.vm.spawn(ScriptValue("WATCHER"), {bound->handle}, std::nullopt, true);
    endMissile(t.world, *m);
    EXPECT_TRUE(bound->done);
    EXPECT_EQ(t.vm.process(bound->handle), nullptr);
    // WATCHER gets its turn in this tick and finds the handle it waits on gone.
    t.vm.tickOnce();
    EXPECT_EQ(t.global("_watched"), 1);
}

TEST(MissileTest, CargoRidesAndDropsWhereItIs) {
    MissileGame t;
    const auto hero = t.world.makeFigure("PLAYER");
    hero->pos = Vec3{0, 0, 0};
    t.call("FIRE", {"BOLT", "GUN", "FAR", 10, "carry", "player"});
    const auto m = t.missile("BOLT");
    ASSERT_TRUE(m);
    // A missile with CARRY doesn't collide, otherwise it could strike the figure it carries.
    EXPECT_TRUE(m->noCollide);
    EXPECT_EQ(hero->carrier, "BOLT");
    t.fly(*m);
    EXPECT_EQ(*hero->pos, (Vec3{0, -118, 100}));
    // lastGood follows the carried position, so the figure's last good place is where the missile
    // has brought it.
    EXPECT_EQ(*hero->lastGood, *hero->pos);
    endMissile(t.world, *m);
    EXPECT_EQ(hero->carrier, std::nullopt);
    EXPECT_EQ(*hero->pos, (Vec3{0, -118, 100}));

    const auto torch = lyingItem(t.world, "TORCH", {500, 500, 0});
    t.call("FIRE", {"BOLT", "GUN", "FAR", 10, "CARRY", "TORCH"});
    const auto n = t.missile("BOLT");
    // A carried item is tied to the missile by slot and owner, where a figure has its carrier
    // field. Both are cleared when the missile ends, and the item stays where it was let go.
    EXPECT_EQ(torch->slot, "CARRIED");
    EXPECT_EQ(torch->owner, "BOLT");
    t.fly(*n);
    t.fly(*n);
    EXPECT_FALSE(n->dead);
    EXPECT_EQ(*torch->pos, (Vec3{0, 564, 100}));
    t.fly(*n);
    EXPECT_TRUE(n->dead);
    EXPECT_EQ(torch->slot, std::nullopt);
    EXPECT_EQ(torch->owner, std::nullopt);
    // The last tick moves a full 682 although 1600 - 2 × 682 = 236 of the range was left: -800 + 3
    // × 682 = 1246.
    EXPECT_EQ(*torch->pos, (Vec3{0, 1246, 100}));
}

TEST(MissileTest, MissileNeverCarriesItself) {
    MissileGame t;
    t.call("FIRE", {"BOLT", "GUN", "FAR", 10, "CARRY", "BOLT"});
    const auto m = t.missile("BOLT");
    ASSERT_TRUE(m);
    // A CARRY name that is the missile's own key or belongs to nothing leaves it without cargo,
    // and FIRE still succeeds. Were it to own itself, it would follow and drop itself.
    EXPECT_FALSE(m->carries());
    EXPECT_TRUE(m->noCollide);
    EXPECT_EQ(m->owner, std::nullopt);
    t.call("FIRE", {"BOLT", "GUN", "FAR", 10, "CARRY", "NOBODY"});
    EXPECT_FALSE(t.missile("BOLT_2")->carries());
}

TEST(MissileTest, MakeMissileFromALimbOrTheHeldItem) {
    MissileGame t;
    const auto foe = standingFigure(t.world, "FOE", "FIGHTER", {0, 40, 100});
    const auto asFoe = t.vm.spawn(ScriptValue("GUARD_AI"), {}, ScriptContext{"FOE", std::nullopt, "level"});
    // A limb the figure lacks gives 0 without a warning, unlike a missing type.
    EXPECT_EQ(t.call("MAKEMISSILE", {"BOLT", "CLAW", 4, 3}, asFoe), 0);
    EXPECT_TRUE(t.world.warnings.empty());

    // The limb, speed and range may also come packed in one list. Speed 4 gives 4 × 2048 = 8192 a
    // second, or 273 a tick, and range 3 gives 3 × 2048 = 6144.
    const std::int64_t handle = t.call("MAKEMISSILE", {"bolt", ScriptValue::list({"rthand", 4, 3})}, asFoe);
    const auto m = t.missile("BOLT");
    ASSERT_TRUE(m);
    EXPECT_EQ(handle, m->handle);
    // RTHAND starts at (3, 50, 100) and points along +y: pushed 256 on, out of FOE's box.
    EXPECT_EQ(*m->pos, (Vec3{3, 306, 100}));
    EXPECT_EQ(m->vel, (std::array<std::int64_t, 3>{0, 273, 0}));
    EXPECT_EQ(m->dist, 6144);
    EXPECT_EQ(m->ownerFig.lock(), foe);

    const auto key = lyingItem(t.world, "KEY", {10, 20, 130});
    // With an item and no figure as context, the missile starts at the item's own position,
    // without the push that clears a figure's box. Once the item has no position there is nowhere
    // to start, and the result is 0.
    const auto withItem = t.vm.spawn(ScriptValue("GUARD_AI"), {}, ScriptContext{std::nullopt, key->key, "level"});
    t.call("MAKEMISSILE", {"BOLT", 4}, withItem);
    const auto n = t.missile("BOLT_2");
    ASSERT_TRUE(n);
    EXPECT_EQ(*n->pos, (Vec3{10, 20, 130}));
    EXPECT_EQ(n->vel, (std::array<std::int64_t, 3>{0, -273, 0}));
    key->pos.reset();
    EXPECT_EQ(t.call("MAKEMISSILE", {"BOLT", 4}, withItem), 0);
}

TEST(MissileTest, SpinTurnsTheRowsEachTick) {
    const IntRows turned = rotateRowsBySpin(IntRows{IntVector{256, 0, 0}, {0, 256, 0}, {0, 0, 256}}, {0, 0, 10});
    // A spin of 10 turns by 10 degrees: 256 × cos 10° is 252.1 and 256 × sin 10° is 44.5, kept as
    // 252 and 44.
    EXPECT_EQ(turned, (IntRows{IntVector{252, 44, 0}, IntVector{-44, 252, 0}, IntVector{0, 0, 256}}));
    // 3/5 and 4/5 of 256 are 153.6 and 204.8, which become 154 and 205. A vector of no length
    // stays zero, which is how a shot at its own start ends up without velocity.
    EXPECT_EQ(normalize256({3, 4, 0}), (IntVector{154, 205, 0}));
    EXPECT_EQ(normalize256({0, 0, 0}), (IntVector{0, 0, 0}));
    EXPECT_EQ(cross256({256, 0, 0}, {0, 256, 0}), (IntVector{0, 0, 256}));
    // The product is divided by 256 rounding down, so -1/256 becomes -1 and not 0.
    EXPECT_EQ(cross256({-1, 0, 0}, {0, 1, 0}), (IntVector{0, 0, -1}));
}

} // namespace

namespace {

// The tick flies missiles before the figures move and settles their hits after: a bolt fired at a figure in
// reach hits it within the same tick.
TEST(MissileTest, TickFliesThenHitsInTheSameTick) {
    MissileGame t;
    standingFigure(t.world, "OTHER", "FIGHTER", {0, -500, 0});
    t.call("FIRE", {"BOLT", "GUN", "FAR", 10});
    t.world.step();
    EXPECT_FALSE(t.world.items.contains("BOLT"));
    EXPECT_EQ(t.global("_plain"), 1);
}

// Each missile looks for figures as they are when it flies: a figure that a missile earlier in the tick has
// carried into place can be hit by a later one in the same tick, but not by one that flew before it.
TEST(MissileTest, FigurePlacedByCargoMeetsOnlyTheMissilesFlyingAfterIt) {
    for (const bool carrierFirst : {true, false}) {
        SCOPED_TRACE(carrierFirst);
        MissileGame t;
        const auto rider = standingFigure(t.world, "RIDER", "FIGHTER", {0, 0, 100});
        // Without a position RIDER can't be struck, so whether the plain bolt hits depends on the
        // carrier having flown first.
        rider->pos.reset();
        const auto carry = [&] { t.call("FIRE", {"BOLT", "GUN", "FAR", 10, "CARRY", "RIDER"}); };
        const auto plain = [&] { t.call("FIRE", {"BOLT", "GUN", "FAR", 10}); };
        if (carrierFirst) {
            carry();
            plain();
        } else {
            plain();
            carry();
        }
        // Keys go by order of firing, so the plain bolt is BOLT_2 when the carrier was fired
        // first.
        const std::string plainKey = carrierFirst ? "BOLT_2" : "BOLT";
        ASSERT_TRUE(t.missile(plainKey));
        ASSERT_FALSE(t.missile(plainKey)->carries());
        t.world.step();
        // The carrier's first step put RIDER at (0, -118, 100), where the plain bolt's flight ends.
        ASSERT_TRUE(rider->pos);
        EXPECT_EQ(*rider->pos, (Vec3{0, -118, 100}));
        EXPECT_EQ(t.world.items.contains(plainKey), !carrierFirst);
        EXPECT_EQ(t.global("_plain"), carrierFirst ? 1 : 0);
    }
}

// A bouncy missile meeting a wall is thrown back instead of stopping.
TEST(MissileTest, BouncyMissileBouncesOffTheWall) {
    MissileGame t;
    const auto m = launchMissile(t.world, "BALLBOLT", {-300, 150, 100},
                                 IntRows{IntVector{0, -256, 0}, {256, 0, 0}, {0, 0, 256}}, 20480, 5000, {0, 0, 0}, nullptr);
    EXPECT_TRUE(m->bouncy);
    t.fly(*m);
    EXPECT_FALSE(m->dead);
    EXPECT_EQ(m->vel[0], -682);
    // The table's near face is at x = 100 and the box reaches 61 ahead, so below 39 it is clear of
    // the table.
    EXPECT_LT((*m->pos)[0], 100 - 61);
}

} // namespace

namespace {

// Speeds, ranges, coordinates and spins are script integers: any of them wraps instead of overflowing.
TEST(MissileTest, ExtremeNumbersWrap) {
    MissileGame t;
    const std::int64_t most = std::numeric_limits<std::int64_t>::max();
    const std::int64_t least = std::numeric_limits<std::int64_t>::min();
    t.call("FIRE", {"BOLT", "GUN", "AT", most, least, most, most, least, most, least});
    t.call("FIRE", {"BOLT", "GUN", "FAR", least, most, least, most});
    const auto foe = standingFigure(t.world, "FOE", "FIGHTER", {0, 40, 100});
    const auto asFoe = t.vm.spawn(ScriptValue("GUARD_AI"), {}, ScriptContext{"FOE", std::nullopt, "level"});
    t.call("MAKEMISSILE", {"BOLT", "RTHAND", most, least, most, least, most}, asFoe);
    for (const auto& value : t.world.items.values()) {
        if (const auto m = std::dynamic_pointer_cast<Missile>(value)) {
            for (int i = 0; i < 3 && !m->dead; ++i) t.fly(*m);
            // Spins wrap to signed 16 bits, so the largest script integer comes out as -1 and the
            // smallest as 0. Flights are capped at three because a wrapped range may be very long.
            for (const std::int64_t s : m->spin) EXPECT_TRUE(s >= -32768 && s <= 32767);
        }
    }
}

} // namespace
