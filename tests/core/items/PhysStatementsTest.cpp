/*
 * Checks two script statements that act on the level's PHYS volumes. SETFLOOROFPHYS moves a volume
 * up or down, and TELEPORTALLONPHYS carries the items and figures on one volume to another. Both
 * read their arguments through wordsAndNumbers, and a refused call logs one warning and changes
 * nothing. The statements share state through the figures: a floor move stores the hull of each
 * placed figure with the current tick, and a teleport in the same tick judges figures by that hull
 * instead of their present place. Tests therefore set the tick by hand and depend on the order of
 * the calls.
 */
#include "core/items/PhysStatements.hpp"

#include <gtest/gtest.h>

#include "core/figures/Missile.hpp"
#include "core/items/Physics.hpp"
#include "tests/support/WorldFixture.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

using Args = std::vector<ScriptValue>;

// The small game with extra volumes far east of its room: an open lift shaft LIFT 512 high, a solid platform
// SLAB 512 high, the open pads PADA (1024 square) and PADB (2048 square, floor at 100) and the solid BLOCK.
struct PhysGame {
    RunningGame game = RunningGame::start();
    World& w = *game.world;
    std::shared_ptr<ScriptProcess> p;

    PhysGame() {
        addPhys("LIFT", {2000, 3000, 0}, {2400, 3400, 512}, 0);
        addPhys("SLAB", {3000, 3000, 0}, {3400, 3400, 512}, 1);
        addPhys("PADA", {2000, 0, 0}, {3024, 1024, 400}, 0);
        addPhys("PADB", {6000, 0, 100}, {8048, 2048, 600}, 0);
        addPhys("BLOCK", {9000, 0, 0}, {10024, 1024, 300}, 1);
        p = game.vm->process(game.vm->nativeHandle("CALLER", "level"));
    }
    void addPhys(const std::string& name, const Vec3& lo, const Vec3& hi, std::int64_t state) {
        // State 0 makes the volume open, so things stand on its bottom; state 1 makes it solid, so
        // they stand on its top.
        w.data.phys.push_back(Phys{name, lo, hi, state, {}});
    }
    // The reference points into w.data.phys and is lost when addPhys grows the vector. A wrong
    // name throws, so that a typing error in a test cannot pass unnoticed.
    const Phys& phys(const std::string& name) const {
        for (const Phys& v : w.data.phys)
            if (v.name == name) return v;
        throw std::runtime_error("no " + name);
    }
    void stmt(const std::string& name, const Args& args) { w.call(CallKind::stmt, name, args, p); }
    std::shared_ptr<Figure> standing(const std::string& name, const Vec3& at) {
        auto f = std::make_shared<Figure>(name, "KAI", game.resources->worldAssets("KAI"), 512, 200);
        f->setMotion("STAND", true, false, true, false);
        w.figures.setValue(f, name);
        setFigurePosition(w, *f, at, false);
        return f;
    }
    std::shared_ptr<Item> lying(const std::string& type, const Vec3& at) {
        auto item = w.addItem(std::make_shared<Item>(type, type, std::nullopt));
        item->pos = at;
        return item;
    }
};

} // namespace

TEST(PhysStatementsTest, WordsAndNumbersSpliceOneLevelOfLists) {
    // The 9 sits two lists deep and is dropped. The 7 after the list keeps its place behind the
    // list's numbers, and words come out in capitals.
    const WordsAndNumbers got =
        wordsAndNumbers({ScriptValue("lift"), ScriptValue(4), ScriptValue::list({ScriptValue("Pad"), ScriptValue(-2),
                                                                                  ScriptValue::list({ScriptValue(9)})}),
                         ScriptValue(7)});
    EXPECT_EQ(got.names, (std::vector<std::string>{"LIFT", "PAD"}));
    EXPECT_EQ(got.numbers, (std::vector<std::int64_t>{4, -2, 7}));
}

TEST(PhysStatementsTest, SetFloorRefusesWithItsWarnings) {
    PhysGame g;
    // The global _slab_space outranks the volume's own state 1, which is how SLAB comes to be
    // refused for state 2.
    g.game.vm->globals["_slab_space"] = ScriptValue(2);
    const struct {
        Args args;
        std::string warning;
    } cases[] = {
        {{}, "SETFLOOROFPHYS: needs a PHYS name (error 0xfc)"},
        {{ScriptValue(4)}, "SETFLOOROFPHYS: needs a PHYS name (error 0xfc)"},
        {{ScriptValue(""), ScriptValue(4)}, "SETFLOOROFPHYS: needs a PHYS name (error 0xfc)"},
        {{ScriptValue("lift")}, "SETFLOOROFPHYS LIFT: needs a non-zero floor (error 0xfd)"},
        {{ScriptValue("LIFT"), ScriptValue(0)}, "SETFLOOROFPHYS LIFT: needs a non-zero floor (error 0xfd)"},
        {{ScriptValue("LIFT"), ScriptValue(65536)}, "SETFLOOROFPHYS LIFT: needs a non-zero floor (error 0xfd)"},
        {{ScriptValue("NOPE"), ScriptValue(4)}, "SETFLOOROFPHYS NOPE: no such PHYS (error 0x8b)"},
        {{ScriptValue("SLAB"), ScriptValue(4)}, "SETFLOOROFPHYS SLAB: PHYS state 2 (error 0x100)"},
    };
    const std::vector<Phys> before = g.w.data.phys;
    for (const auto& c : cases) {
        // The first three cases share one text. Emptying the list lets it be logged again, while
        // the two calls below must still leave only one entry.
        g.w.warnings.clear();
        g.stmt("SETFLOOROFPHYS", c.args);
        g.stmt("SETFLOOROFPHYS", c.args);
        EXPECT_EQ(g.w.warnings, std::vector<std::string>{c.warning}) << c.warning;
        EXPECT_EQ(g.w.data.phys, before) << c.warning;
    }
}

TEST(PhysStatementsTest, SetFloorPutsTheStandingFaceAtTheFloorKeepingTheHeight) {
    // A floor step is 256 units and only the low 16 bits of the number count, read as signed:
    // 65537 becomes 1, so the bottom of LIFT goes to 256 and its top to 768. INT64_MIN + 3 becomes
    // 3, so the top of SLAB goes to 768 and its bottom to 256. For the same reason 65536 is
    // refused above as a zero floor.
    const struct {
        std::string phys;
        ScriptValue floor;
        double lo, hi;
    } cases[] = {
        {"LIFT", ScriptValue(-1), -256, 256},     // open: its bottom is the floor
        {"LIFT", ScriptValue(65537), 256, 768},   // the low 16 bits count
        {"LIFT", ScriptValue(4), 1024, 1536},
        {"LIFT", ScriptValue(-32768), -8388608, -8388096},
        {"SLAB", ScriptValue(4), 512, 1024},      // solid: its top is the floor
        {"SLAB", ScriptValue(INT64_MIN + 3), 256, 768},
    };
    for (const auto& c : cases) {
        PhysGame g;
        // Name and floor come inside one list here, so this also relies on lists being spliced
        // into the arguments.
        g.stmt("SETFLOOROFPHYS", {ScriptValue::list({ScriptValue(c.phys), c.floor})});
        EXPECT_EQ(g.phys(c.phys).lo[2], c.lo) << c.phys << " " << c.floor.asInt();
        EXPECT_EQ(g.phys(c.phys).hi[2], c.hi) << c.phys << " " << c.floor.asInt();
        EXPECT_EQ(g.phys(c.phys).lo[0], c.phys == "LIFT" ? 2000 : 3000); // only heights change
        EXPECT_TRUE(g.w.warnings.empty());
    }
}

TEST(PhysStatementsTest, SetFloorRebuildsBuiltBoxesAtOnceAndDropsTheAreas) {
    PhysGame g;
    g.stmt("SETFLOOROFPHYS", {ScriptValue("LIFT"), ScriptValue(2)});
    EXPECT_FALSE(g.w.boxes); // nothing built between ticks: nothing built now

    // With boxes present, as during a tick, the statement has to replace them itself, or the rest
    // of the tick would use the shaft's old height.
    g.w.boxes = g.w.physBoxes();
    g.w.areaCache = physAreas(g.w);
    g.stmt("SETFLOOROFPHYS", {ScriptValue("LIFT"), ScriptValue(3)});
    ASSERT_TRUE(g.w.boxes);
    // The areas are only dropped, not built again like the boxes.
    EXPECT_FALSE(g.w.areaCache);
    const auto lift = std::find_if(g.w.boxes->begin(), g.w.boxes->end(), [](const PhysBox& b) { return b.name == "LIFT"; });
    ASSERT_NE(lift, g.w.boxes->end());
    EXPECT_EQ(lift->lo[2], 768);
    EXPECT_EQ(lift->hi[2], 1280);
}

TEST(PhysStatementsTest, SetFloorStoresEachPlacedFigureHullOnceATick) {
    PhysGame g;
    g.game.vm->tick = 40;
    const auto rider = g.standing("RIDER", {2200, 3200, 0});
    const auto unplaced = std::make_shared<Figure>("GHOST", "KAI", g.game.resources->worldAssets("KAI"), 512, 200);
    g.w.figures.setValue(unplaced, "GHOST");
    // Taken before the statement, because the stored hull must show the figure as it stood before
    // the floor moved.
    const Hull before = standingHull(g.w, *rider);

    g.stmt("SETFLOOROFPHYS", {ScriptValue("LIFT"), ScriptValue(1)});
    ASSERT_TRUE(rider->storedHull);
    EXPECT_EQ(rider->storedHull->tick, 40);
    EXPECT_EQ(rider->storedHull->lo, before.lo);
    EXPECT_EQ(rider->storedHull->hi, before.hi);
    EXPECT_FALSE(unplaced->storedHull);

    // A second move in the same tick keeps the first hull; the next tick stores a new one.
    rider->pos = Vec3{2250, 3200, 0};
    g.stmt("SETFLOOROFPHYS", {ScriptValue("LIFT"), ScriptValue(2)});
    EXPECT_EQ(rider->storedHull->lo, before.lo);
    g.game.vm->tick = 41;
    g.stmt("SETFLOOROFPHYS", {ScriptValue("LIFT"), ScriptValue(1)});
    EXPECT_EQ(rider->storedHull->tick, 41);
    // The rider was shifted by 50 in x, and the hull stored in tick 41 follows it, while the one
    // of tick 40 did not.
    EXPECT_EQ(rider->storedHull->lo[0], before.lo[0] + 50);
}

TEST(PhysStatementsTest, TeleportRefusesWithItsWarnings) {
    PhysGame g;
    // As with SLAB above, the global makes PADB count as state 2 whatever its record says.
    g.game.vm->globals["_padb_space"] = ScriptValue(2);
    const struct {
        Args args;
        std::string warning;
    } cases[] = {
        {{}, "TELEPORTALLONPHYS: needs two PHYS names (error 0xff)"},
        {{ScriptValue("PADA"), ScriptValue(3)}, "TELEPORTALLONPHYS: needs two PHYS names (error 0xff)"},
        {{ScriptValue(""), ScriptValue("PADA")}, "TELEPORTALLONPHYS: needs two PHYS names (error 0xff)"},
        {{ScriptValue("nope"), ScriptValue("none")}, "TELEPORTALLONPHYS NOPE: no such PHYS (error 0x15)"},
        {{ScriptValue("PADA"), ScriptValue("NONE")}, "TELEPORTALLONPHYS NONE: no such PHYS (error 0x15)"},
        {{ScriptValue("PADA"), ScriptValue("PADB")}, "TELEPORTALLONPHYS PADB: PHYS state 2"},
    };
    // The cup lies inside PADA, so a teleport that went ahead in spite of its warning would move
    // it. With two unknown names only the first is reported.
    const auto cup = g.lying("CUP", {2500, 500, 0});
    for (const auto& c : cases) {
        g.w.warnings.clear();
        g.stmt("TELEPORTALLONPHYS", c.args);
        g.stmt("TELEPORTALLONPHYS", c.args);
        EXPECT_EQ(g.w.warnings, std::vector<std::string>{c.warning}) << c.warning;
        EXPECT_EQ(cup->pos, (Vec3{2500, 500, 0})) << c.warning;
    }
}

TEST(PhysStatementsTest, TeleportCarriesItemsInsideThePlanScaledToTheTarget) {
    PhysGame g;
    const auto cup = g.lying("CUP", {2100.4, 300.5, 50});
    cup->vel = {5, 6, 7};
    cup->step = {1, 1, 1};
    const auto high = g.lying("CUP", {2500, 500, 99999}); // any height
    const auto low = g.lying("CUP", {2500, 500, -99999});
    const auto edge = g.lying("CUP", {2000, 500, 0});     // on the side: strictly inside only
    // Positions are rounded before the test for being inside: 3023.6 becomes 3024, which is the
    // far side of PADA, so this item stays although its exact position is inside.
    const auto corner = g.lying("CUP", {3023.6, 1023.4, 0});
    const auto loaded = g.lying("BALL", {2001, 1, 0});
    loaded->physicsLoaded = true;
    loaded->extent = {3, 4, 12};
    // The cast makes the pointer an Item for addItem, while the object remains a Missile.
    const auto missile = std::static_pointer_cast<Item>(std::make_shared<Missile>("BOLT", "BOLT", std::nullopt));
    g.w.addItem(missile);
    missile->pos = Vec3{2512, 512, 40};
    missile->extent = {1, 1, 7};
    // A held item has no position, so it lies on no volume and has to be passed over.
    const auto held = g.w.addItem(std::make_shared<Item>("KEY", "KEY", std::string("GUARD1")));

    // PADB is twice as wide as PADA. The cup at 2100.4 rounds to 2100, which is 100 from the low
    // side; doubled and added to 6000 this gives 6200. The extra number 9 is ignored.
    g.stmt("TELEPORTALLONPHYS", {ScriptValue("pada"), ScriptValue("padb"), ScriptValue(9)});
    EXPECT_TRUE(g.w.warnings.empty());
    // Offsets from PADA's low corner doubled onto PADB's, the floor of PADB under them.
    EXPECT_EQ(cup->pos, (Vec3{6200, 600, 100})); // 300.5 rounds to 300
    EXPECT_EQ(cup->vel, (std::array<std::int64_t, 3>{0, 0, 0}));
    EXPECT_EQ(cup->step, (std::array<std::int64_t, 3>{0, 0, 0}));
    EXPECT_EQ(high->pos, (Vec3{7000, 1000, 100}));
    EXPECT_EQ(low->pos, (Vec3{7000, 1000, 100}));
    EXPECT_EQ(edge->pos, (Vec3{2000, 500, 0}));
    EXPECT_EQ(corner->pos, (Vec3{3023.6, 1023.4, 0})); // rounds onto the far corner
    // The offset of 1 in x and y doubles to 2. The height is PADB's floor at 100 plus the extent
    // of 12, so that the item rests on the floor instead of sinking into it.
    EXPECT_EQ(loaded->pos, (Vec3{6002, 2, 112}));       // lifted by its half height
    EXPECT_EQ(missile->pos, (Vec3{7024, 1024, 107}));
    EXPECT_FALSE(held->pos);

    // Onto a solid block the top is the floor; the scale may shrink.
    g.stmt("TELEPORTALLONPHYS", {ScriptValue("PADB"), ScriptValue("BLOCK")});
    EXPECT_EQ(cup->pos, (Vec3{9100, 300, 300}));
}

TEST(PhysStatementsTest, TeleportPlacesFiguresWhoseHullLiesInsideAndSettlesThem) {
    PhysGame g;
    const auto inside = g.standing("INSIDE", {2500, 512, 0});
    const Hull hull = standingHull(g.w, *inside);
    // Half the hull's width in x. A figure this far from the side at 2000 has its hull just
    // touching it, which does not count as inside, and one unit less puts the hull across it. All
    // three figures share y 512, well inside, so x alone decides.
    const std::int64_t half = (hull.hi[0] - hull.lo[0]) / 2;
    const auto touching = g.standing("TOUCHING", {2000.0 + static_cast<double>(half), 512, 0});
    const auto out = g.standing("OUT", {2000.0 + static_cast<double>(half) - 1, 512, 0});
    inside->vx = 30;

    g.stmt("TELEPORTALLONPHYS", {ScriptValue("PADA"), ScriptValue("PADB")});
    ASSERT_TRUE(inside->pos);
    EXPECT_EQ((*inside->pos)[0], 7000);
    EXPECT_EQ((*inside->pos)[1], 1024);
    EXPECT_EQ((*inside->pos)[2], static_cast<double>(100 + footOffset(*inside))); // on PADB's floor
    // A figure's position is not at its feet, so footOffset is added to the floor height of 100.
    EXPECT_EQ(inside->vx, 0);
    EXPECT_EQ((*touching->pos)[0], 2000.0 + static_cast<double>(half));
    EXPECT_EQ((*out->pos)[0], 2000.0 + static_cast<double>(half) - 1);
}

TEST(PhysStatementsTest, TeleportInTheTickOfAFloorMoveJudgesFiguresByTheirStoredHull) {
    PhysGame g;
    // The tick is what ties a stored hull to the teleport: it counts only while its own tick is
    // the current one.
    g.game.vm->tick = 7;
    const auto rider = g.standing("RIDER", {2500, 512, 0});
    // LIFT is far from the rider. A floor move stores the hulls of all placed figures, not just
    // those on the moved volume.
    g.stmt("SETFLOOROFPHYS", {ScriptValue("LIFT"), ScriptValue(1)}); // stores the rider's hull on PADA
    rider->pos = Vec3{-500, -500, 0};                                   // moved without a placement
    g.stmt("TELEPORTALLONPHYS", {ScriptValue("PADA"), ScriptValue("PADB")});
    EXPECT_NE(*rider->pos, (Vec3{-500, -500, 0})); // the stored hull decided

    g.game.vm->tick = 8;
    const auto other = g.standing("OTHER", {2500, 512, 0});
    g.stmt("SETFLOOROFPHYS", {ScriptValue("LIFT"), ScriptValue(2)});
    other->pos = Vec3{-500, -500, 0};
    g.game.vm->tick = 9; // its hull is stale now
    g.stmt("TELEPORTALLONPHYS", {ScriptValue("PADA"), ScriptValue("PADB")});
    // With the hull of tick 8 out of date in tick 9, the figure's present place decides, and that
    // is outside PADA, so it is not carried.
    EXPECT_EQ(*other->pos, (Vec3{-500, -500, 0}));
}
