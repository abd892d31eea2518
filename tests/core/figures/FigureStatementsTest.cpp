/*
 * Runs script statements by name against a small game and checks what they do to figures, items
 * and script records. StatementGame sends them through a process whose current figure is GUARD1
 * unless a test changes curFig. A statement that cannot be carried out either does nothing or
 * leaves a warning text, so the tests look at both the state and the warnings.
 */
#include "core/figures/FigureStatements.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "core/data/GameText.hpp"
#include "core/figures/Confronting.hpp"
#include "core/items/FigureHull.hpp"
#include "core/items/Item.hpp"
#include "tests/core/figures/StatementGame.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

using Args = std::vector<ScriptValue>;

} // namespace

// The two flags turn on for the word ON in any case, and another value such as YES, ON2 or 0 turns
// them off; COMBATMODE without an argument leaves its flag alone. TURN does not accept the string
// 90, so the heading stays at 180. DEFINEENEMY stores upper-cased text even for a list, which
// becomes its printed form.
TEST(FigureStatementsTest, FlagsHeadingAndUnknownNames) {
    const struct {
        const char* what;
        const char* name;
        Args args;
        // The off cases set the flag first, since a flag that was never on would prove nothing.
        std::function<void(Figure&)> before;
        std::function<void(const Figure&)> check;
    } cases[] = {
        {"on", "COMBATMODE", {"on"}, nullptr, [](const Figure& f) { EXPECT_TRUE(f.combat); }},
        {"off", "COMBATMODE", {"OFF"}, [](Figure& f) { f.combat = true; }, [](const Figure& f) { EXPECT_FALSE(f.combat); }},
        {"zero", "COMBATMODE", {0}, [](Figure& f) { f.combat = true; }, [](const Figure& f) { EXPECT_FALSE(f.combat); }},
        {"on2", "COMBATMODE", {"ON2"}, [](Figure& f) { f.combat = true; }, [](const Figure& f) { EXPECT_FALSE(f.combat); }},
        {"no argument", "COMBATMODE", {}, [](Figure& f) { f.combat = true; }, [](const Figure& f) { EXPECT_TRUE(f.combat); }},
        {"invulnerable", "INVULNERABLE", {"On"}, nullptr, [](const Figure& f) { EXPECT_TRUE(f.invulnerable); }},
        {"invulnerable yes", "INVULNERABLE", {"YES"}, [](Figure& f) { f.invulnerable = true; },
         [](const Figure& f) { EXPECT_FALSE(f.invulnerable); }},
        {"ai type", "SETAI", {"guard_b"}, nullptr, [](const Figure& f) { EXPECT_EQ(f.aiType, "GUARD_B"); }},
        {"enemy", "DEFINEENEMY", {"kai"}, nullptr, [](const Figure& f) { EXPECT_EQ(f.enemy, "KAI"); }},
        {"enemy list", "DEFINEENEMY", {ScriptValue::list({1, "a"})}, nullptr,
         [](const Figure& f) { EXPECT_EQ(f.enemy, "[1, 'A']"); }},
        {"turn", "TURN", {90}, nullptr, [](const Figure& f) { EXPECT_EQ(f.heading, 90.0); }},
        {"turn by a string", "TURN", {"90"}, nullptr, [](const Figure& f) { EXPECT_EQ(f.heading, 180.0); }},
        {"turn without argument", "TURN", {}, nullptr, [](const Figure& f) { EXPECT_EQ(f.heading, 180.0); }},
        {"stop", "STOPMOTION", {}, [](Figure& f) { f.confront = std::make_shared<ConfrontTask>(); },
         [](const Figure& f) {
             EXPECT_EQ(f.confront, nullptr);
             EXPECT_TRUE(f.stopped);
             EXPECT_TRUE(f.frozen);
         }},
        {"unknown name", "WIGGLE", {1, 2}, nullptr, [](const Figure& f) { EXPECT_EQ(f.heading, 180.0); }},
        {"individualize other", "INDIVIDUALIZE", {"CURITEM", "NEWNAME"}, nullptr,
         [](const Figure& f) { EXPECT_EQ(f.name, "GUARD1"); }},
        {"individualize short", "INDIVIDUALIZE", {"CURFIG"}, nullptr, [](const Figure& f) { EXPECT_EQ(f.name, "GUARD1"); }},
        {"avoid short", "ADDAVOIDANCEPOINT", {"START"}, nullptr, [](const Figure& f) { EXPECT_TRUE(f.avoid.empty()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StatementGame g;
        const auto guard = g.guard();
        // The cases that expect no effect compare with 180, so another starting heading would make
        // them meaningless.
        ASSERT_EQ(guard->heading, 180.0);
        if (c.before) c.before(*guard);
        g.stmt(c.name, c.args);
        c.check(*guard);
        EXPECT_TRUE(g.world.warnings.empty());
    }
}

TEST(FigureStatementsTest, SparWithPlayer) {
    StatementGame g;
    const auto hero = g.player();
    const auto guard = g.guard();
    g.stmt("SPARWITHPLAYER");
    EXPECT_TRUE(guard->spar);
    EXPECT_EQ(guard->enemy, "PLAYER");
    EXPECT_EQ(hero->enemy, "GUARD1");

    // The player's own figure only spars.
    StatementGame own;
    const auto self = own.player();
    // With the player as current figure there is no second party, so no enemy is set and the
    // figure does not become its own opponent.
    own.process->curFig = "PLAYER";
    own.stmt("SPARWITHPLAYER", {"x"});
    EXPECT_TRUE(self->spar);
    EXPECT_EQ(self->enemy, std::nullopt);
}

TEST(FigureStatementsTest, TurnToEnemyIsBoundedWithAnArgument) {
    // The mere presence of an argument limits the turn to 10 degrees; its value here is 0 and it
    // still counts. The full turn would be 180 degrees, and abs accepts either direction.
    for (const bool bounded : {true, false}) {
        StatementGame g;
        const auto guard = g.guard();
        g.player({300, -1000, 0}); // straight behind the guard, which faces +y
        guard->enemy = "PLAYER";
        g.stmt("TURNTOENEMY", bounded ? Args{0} : Args{});
        if (bounded) EXPECT_NEAR(std::abs(guard->heading - 180.0), 10.0, 1e-9);
        else EXPECT_NEAR(angleTo(*guard, 300, -1000), 0.0, 1e-9);
    }
}

TEST(FigureStatementsTest, IndividualizeMovesNameRecordProcessAndPlayer) {
    StatementGame g;
    const auto guard = g.guard();
    // With a second figure present, a rename that removed the key and appended it again would
    // change the order and be noticed.
    g.world.makeFigure("GUARD2");
    g.vm.objects["GUARD1"] = {ScriptValue(33)};
    // A stale record waits under the new name; the guard's own 33 has to replace this 5.
    g.vm.objects["BRUTE"] = {ScriptValue(5)};
    const std::vector<std::string> before = g.world.figures.keys();

    g.stmt("INDIVIDUALIZE", {"curfig", "brute"});
    EXPECT_EQ(guard->name, "BRUTE");
    std::vector<std::string> expected = before;
    std::replace(expected.begin(), expected.end(), std::string("GUARD1"), std::string("BRUTE"));
    EXPECT_EQ(g.world.figures.keys(), expected);
    EXPECT_EQ(*g.world.figures.find("BRUTE"), guard);
    EXPECT_EQ(g.process->curFig, "BRUTE");
    // Asked with count, since operator[] would create the very record it looks for.
    EXPECT_EQ(g.vm.objects.count("GUARD1"), 0u);
    EXPECT_EQ(g.vm.objects["BRUTE"], (std::vector<ScriptValue>{33}));

    // Its own name changes nothing.
    g.stmt("INDIVIDUALIZE", {"CURFIG", "BRUTE"});
    EXPECT_EQ(g.world.figures.keys(), expected);

    // Without a record under the old name, a record under the new one goes too.
    g.vm.objects["HULK"] = {ScriptValue(9)};
    // The figure now has no record to move. HULK's 9 must go as well, or the renamed figure would
    // take over values that were never its own.
    g.vm.objects.erase("BRUTE");
    g.stmt("INDIVIDUALIZE", {"CURFIG", "HULK"});
    EXPECT_EQ(g.vm.objects.count("HULK"), 0u);

    // The player's figure takes the player's name (and the god-mode key) with it.
    StatementGame p;
    const auto hero = p.player();
    // God mode is kept under a name in the vm, so that key has to follow the rename.
    p.world.setGodMode(true);
    p.process->curFig = "PLAYER";
    p.stmt("INDIVIDUALIZE", {"CURFIG", "hero"});
    EXPECT_EQ(hero->name, "HERO");
    EXPECT_EQ(p.world.playerName(), "HERO");
    EXPECT_EQ(p.world.player(), hero);
    EXPECT_EQ(p.vm.godKey, "HERO");
}

// Names are the keys of both figures and records, so taking one in use would overwrite another
// figure's entry. A refusal changes nothing: the key order, both records and the process's current
// figure stay as they were.
TEST(FigureStatementsTest, IndividualizeOntoANameInUseIsRefused) {
    for (const char* taken : {"GUARD2", "player"}) {
        SCOPED_TRACE(taken);
        StatementGame g;
        const auto guard = g.guard();
        const auto other = std::string(taken) == "GUARD2" ? g.world.makeFigure("GUARD2") : g.player();
        g.vm.objects["GUARD1"] = {ScriptValue(40)};
        g.vm.objects[other->name] = {ScriptValue(7)};
        const auto keys = g.world.figures.keys();

        g.stmt("INDIVIDUALIZE", {"CURFIG", taken});
        EXPECT_TRUE(g.warned("INDIVIDUALIZE " + GameText::upper(taken) + ": name in use"));
        EXPECT_EQ(guard->name, "GUARD1");
        EXPECT_EQ(g.world.figures.keys(), keys);
        EXPECT_EQ(*g.world.figures.find(other->name), other);
        EXPECT_EQ(g.vm.objects[other->name], (std::vector<ScriptValue>{7}));
        EXPECT_EQ(g.vm.objects["GUARD1"], (std::vector<ScriptValue>{40}));
        EXPECT_EQ(g.process->curFig, "GUARD1");
    }
}

// Owners and holders are stored as names, not pointers. A rename therefore has to rewrite the old
// name in carried items and held figures, or the torch and GUARD2 would refer to nobody.
TEST(FigureStatementsTest, IndividualizeKeepsCarriedItemsAndHeldFigures) {
    StatementGame g;
    const auto guard = g.guard();
    const auto held = g.world.makeFigure("GUARD2");
    held->limbHolder = Figure::LimbHolder{"GUARD1", "CLAW"};
    auto torch = g.world.addItem(std::make_shared<Item>("TORCH", "TORCH", std::string("GUARD1")));
    torch->slot = "LTHAND";
    auto lying = g.world.addItem(std::make_shared<Item>("ROCK", "ROCK", std::nullopt));

    g.stmt("INDIVIDUALIZE", {"CURFIG", "BRUTE"});
    EXPECT_EQ(torch->owner, "BRUTE");
    EXPECT_EQ(torch->slot, "LTHAND");
    EXPECT_EQ(lying->owner, std::nullopt);
    EXPECT_EQ(held->limbHolder->holder, "BRUTE");
    EXPECT_EQ(held->limbHolder->limb, "CLAW");
}

// An entry is a name and a radius. The name must be a known place or figure and the radius a
// number above zero, and the list holds at most eight. A request that breaks one of these rules is
// warned about and leaves the list as it is.
TEST(FigureStatementsTest, AvoidancePoints) {
    StatementGame g;
    const auto guard = g.guard();
    g.player();
    g.stmt("ADDAVOIDANCEPOINT", {"start", 30});
    g.stmt("ADDAVOIDANCEPOINT", {"player", 12});
    g.stmt("ADDAVOIDANCEPOINT", {"START", 99}); // listed: accepted silently, nothing added
    EXPECT_EQ(guard->avoid, (std::vector<std::pair<std::string, std::int64_t>>{{"START", 30}, {"PLAYER", 12}}));
    EXPECT_TRUE(g.world.warnings.empty());

    // The string 10 prints just like the number 10 but is refused, because a radius must be a
    // number. NOWHERE fails by its name although its radius is good.
    for (const auto& [name, radius, text] : {std::tuple<const char*, ScriptValue, const char*>{"exit", 0, "ADDAVOIDANCEPOINT EXIT 0: refused"},
                                             {"EXIT", -4, "ADDAVOIDANCEPOINT EXIT -4: refused"},
                                             {"EXIT", "10", "ADDAVOIDANCEPOINT EXIT 10: refused"},
                                             {"nowhere", 10, "ADDAVOIDANCEPOINT NOWHERE 10: refused"}}) {
        g.stmt("ADDAVOIDANCEPOINT", {name, radius});
        EXPECT_TRUE(g.warned(text)) << text;
    }
    g.stmt("ADDAVOIDANCEPOINT", {"nowhere", 10});
    EXPECT_EQ(g.world.warnings.size(), 4u); // each text once
    EXPECT_EQ(guard->avoid.size(), 2u);

    // Eight at most; removal finds an entry at any place.
    guard->avoid.clear();
    for (int i = 0; i < 8; ++i) g.world.data.points["P" + std::to_string(i)] = Vec3{double(i), 0, 0};
    // P8 is a known point, so its refusal further down can only come from the full list.
    g.world.data.points["P8"] = Vec3{8, 0, 0};
    for (int i = 0; i < 8; ++i) g.stmt("ADDAVOIDANCEPOINT", {"p" + std::to_string(i), i + 1});
    ASSERT_EQ(guard->avoid.size(), 8u);
    g.stmt("ADDAVOIDANCEPOINT", {"P8", 5});
    EXPECT_TRUE(g.warned("ADDAVOIDANCEPOINT P8 5: refused"));
    EXPECT_EQ(guard->avoid.size(), 8u);
    // Last, first and middle entry of the eight, leaving five. Removing P0 again or giving no name
    // then changes nothing.
    for (const int i : {7, 0, 4}) {
        g.stmt("REMOVEAVOIDANCEPOINT", {"p" + std::to_string(i)});
        for (const auto& entry : guard->avoid) EXPECT_NE(entry.first, "P" + std::to_string(i));
    }
    EXPECT_EQ(guard->avoid.size(), 5u);
    g.stmt("REMOVEAVOIDANCEPOINT", {"P0"});
    g.stmt("REMOVEAVOIDANCEPOINT", {});
    EXPECT_EQ(guard->avoid.size(), 5u);
    // The request refused at eight entries succeeds now that there is room, and goes to the end.
    g.stmt("ADDAVOIDANCEPOINT", {"P8", 5});
    EXPECT_EQ(guard->avoid.back(), (std::pair<std::string, std::int64_t>{"P8", 5}));
}

// The waypoint's height, 1000 for HIGH, replaces the usual foot offset and is counted from the
// floor below the figure. The plinth's top is 300 up, so the figure floats at 300 + 1000 = 1300
// there and returns to 1000 over the hall floor.
TEST(FigureStatementsTest, FloatAtHeightHoversOverAnyFloor) {
    StatementGame g(withHall());
    const auto guard = g.guard();
    setFigurePosition(g.world, *guard, {2500, 0, 0}, false);
    const double standing = (*guard->pos)[2];
    EXPECT_EQ(standing, static_cast<double>(footOffset(*guard)));

    g.stmt("FLOATATHEIGHT", {"high"});
    EXPECT_EQ(guard->footOverride, 1000);
    EXPECT_EQ(*guard->pos, (Vec3{2500, 0, 1000}));
    EXPECT_TRUE(g.world.warnings.empty());

    // Placed over the plinth, it floats above the plinth's top.
    setFigurePosition(g.world, *guard, {4500, 0, 1000}, false);
    EXPECT_EQ((*guard->pos)[2], 1300);
    setFigurePosition(g.world, *guard, {2200, 0, 1300}, false);
    EXPECT_EQ((*guard->pos)[2], 1000);

    // An empty second word is no MAXIMUM.
    g.stmt("FLOATATHEIGHT", {"START", ""});
    EXPECT_EQ(guard->footOverride, 0);
}

// With MAXIMUM the waypoint's height only becomes the cap in zCap; position and foot override
// stay. These warnings quote the arguments as the script wrote them, unlike the upper-cased names
// in the avoidance warnings.
TEST(FigureStatementsTest, FloatAtHeightMaximumAndWarnings) {
    StatementGame g(withHall());
    const auto guard = g.guard();
    setFigurePosition(g.world, *guard, {2500, 0, 0}, false);
    const Vec3 at = *guard->pos;
    g.stmt("FLOATATHEIGHT", {"HIGH", "maximum"});
    EXPECT_EQ(guard->zCap, 1000);
    EXPECT_EQ(*guard->pos, at);
    EXPECT_EQ(guard->footOverride, std::nullopt);

    g.stmt("FLOATATHEIGHT", {"Nowhere"});
    EXPECT_TRUE(g.warned("FLOATATHEIGHT Nowhere: no such waypoint"));
    g.stmt("FLOATATHEIGHT", {"high", "most"});
    EXPECT_TRUE(g.warned("FLOATATHEIGHT high most: expected MAXIMUM"));

    // Neither a recorded area nor a place; or an area of another level's boxes.
    guard->pos.reset();
    guard->area.reset();
    guard->zCap = 0;
    g.stmt("FLOATATHEIGHT", {"high", "MAXIMUM"});
    EXPECT_TRUE(g.warned("FLOATATHEIGHT high MAXIMUM: GUARD1 has no area"));
    // One past the last valid index, so the figure has an area number but no boxes behind it.
    guard->area = static_cast<std::int64_t>(g.world.data.phys.size());
    // The earlier call left the same text, so without clearing, the next check would pass by
    // itself.
    g.world.warnings.clear();
    g.stmt("FLOATATHEIGHT", {"high", "MAXIMUM"});
    EXPECT_TRUE(g.warned("FLOATATHEIGHT high MAXIMUM: GUARD1 has no area"));
    EXPECT_EQ(guard->zCap, 0);
}

// The first number among the arguments is the damage, and the word ENERGY, in any case, picks the
// kind; without it the hit is impact. Energy 40 with 12 damage ends at 40 - (12 - 4) = 32, while
// the armour stops impact and leaves 40. ENERGY inside a list is not found, and a call without a
// number still counts as a hit, for zero.
TEST(FigureStatementsTest, DamageIsAScriptedHitWithoutAttackerOrZone) {
    const struct {
        Args args;
        std::int64_t energy;
        std::vector<std::string> labels;
    } cases[] = {
        // Difficulty 1 takes 4 off a non-player's damage; impact armour 100 stops any impact hit.
        {{12, "energy"}, 32, {"ENERGY_DAMAGE", "GOT_HIT"}},
        {{"x", 12, 3, "Energy"}, 32, {"ENERGY_DAMAGE", "GOT_HIT"}},
        {{12}, 40, {"GOT_HIT"}},
        {{ScriptValue::list({"ENERGY"}), 12}, 40, {"GOT_HIT"}},
        {{"ENERGY"}, 40, {"HIT_FOR_ZERO"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(pyRepr(ScriptValue::list(c.args)));
        StatementGame g;
        const auto guard = g.guard();
        // Slot 0 of the record holds the figure's energy, which the hit lowers.
        g.vm.objects["GUARD1"] = std::vector<ScriptValue>(10, ScriptValue(0));
        g.vm.objects["GUARD1"][0] = ScriptValue(40);
        g.world.propOverrides["IMPACT_ARMOR"] = 100;
        std::vector<std::string> labels;
        g.world.labelProbe = [&](const std::string& name, const std::string& label, std::int64_t) {
            EXPECT_EQ(name, "GUARD1");
            labels.push_back(label);
            return true;
        };
        g.stmt("DAMAGE", c.args);
        EXPECT_EQ(g.world.energy(*guard), c.energy);
        EXPECT_EQ(labels, c.labels);
        ASSERT_EQ(g.world.hits.size(), 1u);
        EXPECT_EQ(g.world.hits[0].attacker, std::nullopt);
        EXPECT_EQ(g.world.hits[0].target, "GUARD1");
        EXPECT_EQ(g.world.hits[0].motion, "Unknown");
    }
    // Without an argument nothing happens.
    StatementGame g;
    g.guard();
    g.stmt("DAMAGE");
    EXPECT_TRUE(g.world.hits.empty());
}
