#include "core/items/Physics.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>

#include "core/items/FigureHull.hpp"
#include "tests/support/WorldFixture.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

std::vector<std::int64_t> indices(std::size_t n) {
    std::vector<std::int64_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::int64_t>(i);
    return v;
}

// A world on TITLE whose PHYS volumes are exactly the given ones.
struct Boxes {
    RunningGame game = RunningGame::start();
    World& world = *game.world;

    explicit Boxes(std::vector<Phys> phys) { world.data.phys = std::move(phys); }
    std::vector<std::int64_t> all() const { return indices(world.data.phys.size()); }
};

Phys box(const std::string& name, Vec3 lo, Vec3 hi, std::int64_t state) { return Phys{name, lo, hi, state, {}}; }

} // namespace

TEST(PhysicsTest, StateOverrideGlobals) {
    Boxes b({box("HALL", {0, 0, 0}, {100, 100, 100}, 0), box("CRATE", {10, 10, 0}, {20, 20, 20}, 1),
             box("ODD", {30, 30, 0}, {40, 40, 40}, 7)});
    const auto states = [&] {
        std::vector<std::int64_t> s;
        for (const PhysBox& p : b.world.physBoxes()) s.push_back(p.state);
        return s;
    };
    const auto anchors = [&] {
        std::vector<std::int64_t> a;
        for (const PhysArea& area : physAreas(b.world)) a.push_back(area.anchor);
        return a;
    };
    EXPECT_EQ(states(), (std::vector<std::int64_t>{0, 1, 7}));
    EXPECT_EQ(anchors(), (std::vector<std::int64_t>{0}));

    auto& globals = b.game.vm->globals;
    globals["_crate_space"] = ScriptValue(0); // a solid volume opened
    globals["_hall_space"] = ScriptValue(257); // low eight bits: solid, yet an anchor since the global exists
    globals["_odd_space"] = ScriptValue("open"); // a string keeps the state but makes an anchor
    EXPECT_EQ(states(), (std::vector<std::int64_t>{1, 0, 7}));
    EXPECT_EQ(anchors(), (std::vector<std::int64_t>{0, 1, 2}));
    globals["_hall_space"] = ScriptValue(-255);
    EXPECT_EQ(physState(b.world, "HALL", 0), 1);

    b.game.vm.reset(); // without an interpreter the stored states stand
    EXPECT_EQ(physState(b.world, "HALL", 0), 0);
}

TEST(PhysicsTest, TheTickHoldsOneBoxListAndAtMostOneAreaList) {
    Boxes b({box("HALL", {0, 0, 0}, {100, 100, 100}, 0), box("CRATE", {10, 10, 0}, {20, 20, 20}, 1)});
    auto& globals = b.game.vm->globals;

    // Between ticks every query sees the globals as they are now, and areas are never stored.
    EXPECT_EQ(physAreas(b.world).size(), 1u);
    EXPECT_FALSE(b.world.areaCache);
    globals["_crate_space"] = ScriptValue(0);
    EXPECT_EQ(physAreas(b.world).size(), 2u);

    // During a tick the list built at its start stands; the areas are built once and kept.
    b.world.boxes = b.world.physBoxes();
    globals["_crate_space"] = ScriptValue(1);
    EXPECT_EQ(b.world.physBoxes()[1].state, 0);
    EXPECT_EQ(physAreas(b.world).size(), 2u);
    ASSERT_TRUE(b.world.areaCache);
    b.world.areaCache->front().members = {0};
    EXPECT_EQ(physAreas(b.world).front().members, (std::vector<std::int64_t>{0}));

    b.world.boxes.reset();
    b.world.areaCache.reset();
    EXPECT_EQ(b.world.physBoxes()[1].state, 1);
}

// The last area list built is taken again for boxes that give the same areas; anything the areas depend on
// that differs builds them anew, during a tick and between ticks, and another world's boxes do not mix in.
TEST(PhysicsTest, AreasAreBuiltAgainWhenTheirBoxesChange) {
    Boxes b({box("HALL", {0, 0, 0}, {100, 100, 100}, 0), box("CRATE", {4000, 0, 0}, {4100, 100, 100}, 1),
             box("FAR", {9000, 0, 0}, {9100, 100, 100}, 0)});
    Boxes other({box("ROOM", {0, 0, 0}, {10, 10, 10}, 0)});
    auto& globals = b.game.vm->globals;
    const auto tickAreas = [](Boxes& w) {
        w.world.boxes = w.world.physBoxes();
        w.world.areaCache.reset();
        std::vector<PhysArea> scratch;
        std::vector<PhysArea> areas = currentAreas(w.world, scratch);
        w.world.boxes.reset();
        w.world.areaCache.reset();
        return areas;
    };
    const std::vector<PhysArea> start{{0, {0, 1}}, {2, {2}}};
    EXPECT_EQ(tickAreas(b), start);
    EXPECT_EQ(tickAreas(b), start);
    EXPECT_EQ(physAreas(b.world), start);
    EXPECT_EQ(tickAreas(other), (std::vector<PhysArea>{{0, {0}}}));
    EXPECT_EQ(physAreas(b.world), start);

    const struct {
        std::function<void()> change;
        std::vector<PhysArea> expected;
        const char* what;
    } cases[] = {
        {[&] { globals["_crate_space"] = ScriptValue(1); }, {{0, {0, 1}}, {1, {0, 1}}, {2, {2}}},
         "an override global makes an anchor, even with the state kept"},
        {[&] { globals.erase("_crate_space"); }, {{0, {0, 1}}, {2, {2}}}, "the global gone again"},
        {[&] { b.world.data.phys[2].lo = {4150, 0, 0}; }, {{0, {0, 1, 2}}, {2, {0, 1, 2}}}, "a box grown near"},
        {[&] {
             b.world.data.phys[1].lo = {4000, 0, -5000};
             b.world.data.phys[1].hi = {4100, 100, -4097};
         },
         {{0, {0, 2}}, {2, {0, 2}}}, "a box moved out of reach"},
        {[&] { b.world.data.phys.pop_back(); }, {{0, {0}}}, "a box fewer"},
        {[&] { b.world.data.phys[0].state = 1; }, {}, "no anchor left"},
    };
    for (const auto& c : cases) {
        c.change();
        EXPECT_EQ(tickAreas(b), c.expected) << c.what;
        EXPECT_EQ(physAreas(b.world), c.expected) << c.what;
        EXPECT_EQ(tickAreas(b), c.expected) << c.what;
    }
}

TEST(PhysicsTest, AreaMembersTouchTheGrownAnchorFacesIncluded) {
    Boxes b({box("HALL", {0, 0, 0}, {100, 100, 100}, 0),
             box("NEAR", {4196, 0, 0}, {5000, 100, 100}, 1),   // lo.x = 100 + 4096: touches
             box("FAR", {4197, 0, 0}, {5000, 100, 100}, 1),    // one unit beyond
             box("BELOW", {0, 0, -5000}, {100, 100, -4096}, 7), // touches from below, any state
             box("SIDE", {-4200, 0, 0}, {-1, 100, 100}, 0)});   // another anchor
    const auto areas = physAreas(b.world);
    ASSERT_EQ(areas.size(), 2u);
    EXPECT_EQ(areas[0], (PhysArea{0, {0, 1, 3, 4}}));
    EXPECT_EQ(areas[1].anchor, 4);
    EXPECT_EQ(areas[1].members, (std::vector<std::int64_t>{0, 3, 4}));

    EXPECT_TRUE(pointInBox(b.world, 0, {100, 0, 100})); // faces count
    EXPECT_FALSE(pointInBox(b.world, 0, {101, 0, 100}));
    EXPECT_FALSE(pointInBox(b.world, 9, {0, 0, 0}));
}

TEST(PhysicsTest, BlockedVolume) {
    Boxes b({box("HALL", {0, 0, 0}, {1000, 1000, 1000}, 0), box("CRATE", {500, 500, 0}, {600, 600, 100}, 1),
             box("ODD", {0, 0, 0}, {1000, 1000, 1000}, 5)});
    // Volumes are in units of 65536: a cube of 256 is 256.
    const struct {
        ICorner lo, hi;
        std::int64_t expected;
        const char* what;
    } cases[] = {
        {{100, 100, 0}, {356, 356, 256}, 0, "wholly inside open space"},
        {{900, 100, 0}, {1156, 356, 256}, 156, "half out: the outside part's volume"},
        {{400, 400, 0}, {656, 656, 256}, 15, "overlapping the crate by 100 a side"},
        {{600, 600, 0}, {856, 856, 256}, 0, "touching the crate's faces only"},
        {{-256, 0, 0}, {0, 256, 256}, 256, "touching the hall's face only"},
    };
    for (const auto& c : cases) EXPECT_EQ(freeVolume(b.world, b.all(), c.lo, c.hi), c.expected) << c.what;
    EXPECT_EQ(boxVolume32(156, 256, 256), 156);

    // Only the listed members count; indices outside the list count for nothing.
    EXPECT_EQ(freeVolume(b.world, std::vector<std::int64_t>{1, 17, -3}, {0, 0, 0}, {256, 256, 256}), 256);

    // Without PHYS volumes everything is blocked.
    b.world.data.phys.clear();
    EXPECT_EQ(freeVolume(b.world, std::vector<std::int64_t>{}, {0, 0, 0}, {512, 512, 512}), 2048);
}

TEST(PhysicsTest, VolumesWrapIn32Bits) {
    // 65536 × 65536 wraps to 0 before the first shift.
    EXPECT_EQ(boxVolume32(65536, 65536, 256), 0);
    // 2^20 × 2^12 = 2^32 also wraps; 2^19 × 2^12 = 2^31 is negative, shifted arithmetically, then taken whole.
    EXPECT_EQ(boxVolume32(1 << 19, 1 << 12, 256), (std::int64_t{1} << 31) >> 8);
    // Edges longer than 32 bits are taken modulo 2^32.
    EXPECT_EQ(boxVolume32((std::int64_t{1} << 32) + 512, 256, 256), boxVolume32(512, 256, 256));
    EXPECT_EQ(overlapVolume32({0, 0, 0}, {512, 512, 512}, {256, 256, 256}, {1024, 1024, 1024}),
              boxVolume32(256, 256, 256));
}

TEST(PhysicsTest, FloorUnderABox) {
    Boxes b({box("HALL", {0, 0, 100}, {1000, 1000, 2000}, 0),     // 0
             box("STEP", {0, 0, 0}, {300, 300, 150}, 1),          // 1
             box("QWELL", {600, 600, -500}, {800, 800, 100}, 0),  // 2
             box("QNARROW", {400, 0, -900}, {420, 20, 100}, 0),   // 3: too narrow for the query
             box("ODD", {0, 0, 0}, {1000, 1000, 1900}, 3)});      // 4
    const std::vector<std::int64_t> members{0, 1, 2, 3, 4};
    // Over the step: its top; the floor face of the hall starts at 100.
    EXPECT_EQ(floorUnder(b.world, 0, &members, {100, 100, 150}, {200, 200, 300}), 150);
    // Beside the step, no "Q" box under: the hall's floor.
    EXPECT_EQ(floorUnder(b.world, 0, &members, {350, 350, 150}, {390, 390, 300}), 100);
    // Over the well that fits: lowered to its bottom.
    EXPECT_EQ(floorUnder(b.world, 0, &members, {650, 650, 100}, {750, 750, 300}), -500);
    // Over the narrow well: the query does not fit, the floor stays.
    EXPECT_EQ(floorUnder(b.world, 0, &members, {390, 0, 100}, {430, 20, 300}), 100);
    // The same segment at a point drops without the fit test.
    EXPECT_EQ(floorUnderPoint(b.world, 410, 10, 100, 300, 0, &members), -900);
    // A solid box overlapping in plan and reaching the query's height stops the "Q" pass.
    b.world.data.phys.push_back(box("LID", {700, 700, 200}, {800, 800, 250}, 1));
    const std::vector<std::int64_t> withLid{0, 1, 2, 3, 4, 5};
    EXPECT_EQ(floorUnder(b.world, 0, &withLid, {650, 650, 100}, {750, 750, 300}), 250);
    // Only the last solid box in plan counts for touching: a shelf wholly above the query lets the pass run.
    b.world.data.phys.push_back(box("SHELF", {600, 600, 1500}, {800, 800, 1600}, 1));
    const std::vector<std::int64_t> withShelf{0, 1, 2, 3, 4, 5, 6};
    EXPECT_EQ(floorUnder(b.world, 0, &withShelf, {650, 650, 100}, {750, 750, 300}), -500);

    // Without members: every box, from the absence of a floor.
    EXPECT_EQ(floorUnder(b.world, 0, nullptr, {5000, 5000, 0}, {5100, 5100, 100}), kNoFloor);
    EXPECT_EQ(floorUnder(b.world, 0, nullptr, {100, 100, 150}, {200, 200, 300}), 150);
    // The anchor's floor face: the top of a solid anchor, no floor for a neutral one, none out of range.
    EXPECT_EQ(floorUnder(b.world, 1, &members, {5000, 5000, 0}, {5100, 5100, 100}), 150);
    EXPECT_EQ(floorUnder(b.world, 4, &members, {5000, 5000, 0}, {5100, 5100, 100}), kNoFloor);
    EXPECT_EQ(floorUnder(b.world, 99, &members, {5000, 5000, 0}, {5100, 5100, 100}), kNoFloor);
    // Touching in plan counts.
    EXPECT_EQ(floorUnderPoint(b.world, 300, 300, 150, 300, 0, &members), 150);
}

TEST(PhysicsTest, FloorsUnderPointsAgreeWithOnePointAtATime) {
    Boxes b({box("HALL", {0, 0, 100}, {1000, 1000, 2000}, 0),     // 0
             box("STEP", {0, 0, 0}, {300, 300, 150}, 1),          // 1
             box("QWELL", {600, 600, -500}, {800, 800, 100}, 0),  // 2
             box("QNARROW", {400, 0, -900}, {420, 20, 100}, 0),   // 3
             box("ODD", {0, 0, 0}, {1000, 1000, 1900}, 3),        // 4
             box("LID", {700, 700, 200}, {800, 800, 250}, 1),     // 5: stops the "Q" pass under it
             box("SHELF", {0, 600, 1500}, {650, 800, 1600}, 1)}); // 6: wholly above, over part of the well
    // Points on faces, inside, outside everything, over the well with and without a lid or shelf; more than
    // one walk's worth of them.
    const std::vector<PlanXY> points{{100, 100}, {300, 300}, {301, 300}, {410, 10},   {650, 650}, {750, 750},
                                     {620, 700}, {5000, 5000}, {-1, 0},   {1000, 1000}, {800, 600}, {420, 20}};
    struct Case {
        const char* what;
        std::int64_t anchor;
        std::optional<std::vector<std::int64_t>> members;
        std::int64_t zLo, zHi;
    };
    const Case cases[] = {
        {"every member", 0, std::vector<std::int64_t>{0, 1, 2, 3, 4, 5, 6}, 100, 300},
        {"members out of order and out of range", 0, std::vector<std::int64_t>{6, 5, -1, 2, 99, 3, 1, 0}, 100, 300},
        {"a solid anchor, a low segment", 1, std::vector<std::int64_t>{1, 2, 3, 5}, -600, 120},
        {"without members", 0, std::nullopt, 150, 1550},
        {"no points reach", 4, std::vector<std::int64_t>{4}, 0, 10},
    };
    for (const Case& c : cases) {
        const std::vector<std::int64_t>* members = c.members ? &*c.members : nullptr;
        std::vector<std::int64_t> floors(points.size(), 12345);
        floorsUnderPoints(b.world, points, c.zLo, c.zHi, c.anchor, members, floors);
        for (std::size_t i = 0; i < points.size(); ++i) {
            EXPECT_EQ(floors[i], floorUnderPoint(b.world, points[i].x, points[i].y, c.zLo, c.zHi, c.anchor, members))
                << c.what << ", point " << i;
        }
    }
    std::vector<std::int64_t> none;
    floorsUnderPoints(b.world, std::span<const PlanXY>(), 0, 10, 0, nullptr, none); // nothing asked, nothing written
}

TEST(PhysicsTest, AreaOfAFigure) {
    RunningGame game = RunningGame::start(GameBuilder::smallGame().withCourse());
    World& w = *game.world;
    auto f = std::make_shared<Figure>("H", "HIKER", game.resources->worldAssets("HIKER"), 512, 200);
    w.figures.setValue(f, "H");

    // Inside ROOM's box: area 0 recorded.
    auto area = areaOf(w, {0, 0, 10}, *f);
    ASSERT_TRUE(area);
    EXPECT_EQ(area->anchor, 0);
    EXPECT_EQ(f->area, 0);

    // In the yard the area changes.
    area = areaOf(w, {21000, 0, 10}, *f);
    ASSERT_TRUE(area);
    EXPECT_EQ(area->anchor, 2);
    EXPECT_EQ(area->members, (std::vector<std::int64_t>{2, 3, 4, 5, 6}));
    EXPECT_EQ(f->area, 2);

    // Where two anchors hold the point, the recorded one stays.
    w.data.phys.push_back(Phys{"ANNEX", {20500, -100, 0}, {21500, 100, 500}, 0, {}});
    EXPECT_EQ(areaOf(w, {21000, 0, 10}, *f)->anchor, 2);
    f->area.reset();
    EXPECT_EQ(areaOf(w, {21000, 0, 10}, *f)->anchor, 2); // the first in order
    w.data.phys.pop_back();

    // The point is outside every anchor but the hull touches one: that area.
    area = areaOf(w, {19900, 0, 10}, *f);
    ASSERT_TRUE(area);
    EXPECT_EQ(area->anchor, 2);

    // Nothing near: the recorded area is given back unchanged; without one, none.
    EXPECT_EQ(areaOf(w, {90000, 0, 0}, *f)->anchor, 2);
    f->area.reset();
    EXPECT_FALSE(areaOf(w, {90000, 0, 0}, *f));
    EXPECT_FALSE(f->area);
}

TEST(PhysicsTest, TheRecordedAreaIsFoundInAnyAreaList) {
    Boxes b({box("A", {0, 0, 0}, {100, 100, 100}, 0), box("WALL", {100, 0, 0}, {110, 100, 100}, 1),
             box("B", {110, 0, 0}, {210, 100, 100}, 0), box("C", {9000, 0, 0}, {9100, 100, 100}, 0)});
    Figure f("H", "GUARD", b.game.resources->worldAssets("GUARD"), 512, 200);
    b.world.boxes = b.world.physBoxes();
    const std::vector<PhysArea> built = physAreas(b.world);
    ASSERT_EQ(built.size(), 3u);
    for (const std::int64_t anchor : {0, 2, 3}) {
        f.area = anchor;
        ASSERT_TRUE(cachedArea(b.world, f)) << anchor;
        EXPECT_EQ(cachedArea(b.world, f)->anchor, anchor);
    }
    f.area = 1; // a box that anchors no area
    EXPECT_FALSE(cachedArea(b.world, f));

    // A list set in another order still gives the area with the recorded anchor.
    b.world.areaCache = std::vector<PhysArea>(built.rbegin(), built.rend());
    for (const std::int64_t anchor : {0, 2, 3}) {
        f.area = anchor;
        ASSERT_TRUE(cachedArea(b.world, f)) << anchor;
        EXPECT_EQ(*cachedArea(b.world, f), built[anchor == 0 ? 0 : anchor == 2 ? 1 : 2]);
    }
    f.area = 1;
    EXPECT_FALSE(cachedArea(b.world, f));
    b.world.boxes.reset();
    b.world.areaCache.reset();
}

TEST(PhysicsTest, AreaRecordedOnAnotherLevelIsNoArea) {
    RunningGame game = RunningGame::start();
    World& w = *game.world;
    auto f = std::make_shared<Figure>("H", "GUARD", game.resources->worldAssets("GUARD"), 512, 200);
    f->setMotion("STAND", true, false, false, false);
    f->area = 40; // a box index of a larger level
    EXPECT_FALSE(cachedArea(w, *f));
    // The probe falls back to every box; the anchor is never read.
    const FloorProbe p = floorProbe(w, *f, Vec3{150, 150, 500});
    EXPECT_EQ(p.floor, 50);
    // Placement without a valid recorded area keeps its height.
    f->gravity = true;
    f->area = 40;
    w.data.phys.clear(); // and no area to be found either
    setFigurePosition(w, *f, {150, 150, 777}, false);
    EXPECT_EQ((*f->pos)[2], 777);
    EXPECT_EQ(f->area, 40);
}

TEST(PhysicsTest, HugeAndNonFinitePositionsGiveDefinedAnswers) {
    RunningGame game = RunningGame::start();
    World& w = *game.world;
    auto f = std::make_shared<Figure>("H", "GUARD", game.resources->worldAssets("GUARD"), 512, 200);
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Saturated far away: no area, blocked everywhere.
    for (const Vec3 p : {Vec3{inf, -inf, 0}, Vec3{1e300, -1e300, 1e300}, Vec3{-inf, 0, inf}}) {
        f->area.reset();
        EXPECT_FALSE(areaOf(w, p, *f));
        EXPECT_TRUE(isBlocked(w, *f, p));
        EXPECT_FALSE(f->area);
    }
    // NaN rounds to 0: the room's middle.
    EXPECT_EQ(hull(w, *f, {nan, nan, nan}).lo, (std::array<std::int64_t, 3>{-204, -409, hull(w, *f, {0, 0, 0}).lo[2]}));
    EXPECT_EQ(areaOf(w, {nan, nan, nan}, *f)->anchor, 0);
}
