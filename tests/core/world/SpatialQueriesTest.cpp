/*
 * Checks the queries with which scripts ask where things are: distances, angles, headings, boxes
 * and contact with volumes. Apart from the plain distance conversion, each test starts a fresh
 * game, moves figures or adds items, and compares the results. Names are looked up ignoring case,
 * and CURFIG and CURITEM stand for the figure and item of the calling process. An integer query
 * whose object or target is missing returns 0. Some of these also leave a warning in the world, so
 * the tests check that list after the silent calls and again after the others.
 */
#include <gtest/gtest.h>

#include "core/script/ScriptProcess.hpp"
#include "core/world/SpatialQueries.hpp"
#include "core/world/World.hpp"
#include "tests/support/WorldFixture.hpp"

using namespace tarnveil;

namespace spatial_queries_test {

using namespace tarnveil::fixtures;

namespace {

// An item whose box is its position ± the given half sizes, its physics taken as read.
std::shared_ptr<Item> boxedItem(World& w, const std::string& type, Vec3 pos, std::int64_t half) {
    auto item = w.addItem(std::make_shared<Item>(type, type, std::nullopt));
    item->pos = pos;
    item->extent = {half, half, half};
    item->physicsLoaded = true;
    return item;
}

// Member order matters: w refers to the world reached through game, and both figures are looked up
// through w. The shared pointers keep the figures alive after a test takes them out of the table,
// so a newly made figure can be told from the old one.
struct Game {
    RunningGame game = RunningGame::start();
    World& w = *game.world;
    std::shared_ptr<Figure> guard1 = *w.figures.find("GUARD1");
    std::shared_ptr<Figure> guard2 = *w.figures.find("GUARD2");
};

} // namespace

TEST(SpatialQueriesTest, ScriptDistance) {
    // 2048 units count as 100, but not by plain division: 20 gives 1 although 20 * 100 / 2048 is
    // about 0.98, and -2048 gives -99 rather than -100.
    const struct { std::int64_t r, d; } cases[] = {{0, 0}, {19, 0}, {20, 1}, {2048, 100}, {10000, 488}, {-2048, -99}};
    for (const auto& c : cases) EXPECT_EQ(scriptDistance(c.r), c.d) << c.r;
    scriptDistance(INT64_MAX); // wraps, no overflow
}

TEST(SpatialQueriesTest, WaypointQueries) {
    Game g;
    World& w = g.w;
    const auto p = processWith("GUARD1", "SWORD");
    w.data.waypoints["AHEAD"] = {300, -100, 0};
    w.data.waypoints["LEFT"] = {400, 0, 0};
    w.data.waypoints["BEHIND"] = {300, 100, 0};
    w.data.waypoints["NEAR"] = {10.7, 20.2, 0.9};
    w.data.waypoints["HERE"] = {300, 0, 0};
    // Heading 0 faces -y. Seen from (300, 0, 0), AHEAD is therefore at 0, LEFT, toward +x, at 90,
    // and BEHIND, toward +y, at 180.
    g.guard1->heading = 0;
    const auto q = [&](const char* name, ScriptValue object, const char* waypoint) {
        return waypointQuery(w, p, name, object, ScriptValue(waypoint));
    };

    g.guard1->pos = Vec3{0, 0, 0};
    EXPECT_EQ(q("DISTFROMWAYPOINT", "GUARD1", "start"), 0);
    g.guard1->pos = Vec3{2048, 0, 0};
    EXPECT_EQ(q("DISTFROMWAYPOINT", "CURFIG", "START"), 100);
    EXPECT_EQ(q("2DDISTFROMWAYPOINT", "guard1", "START"), 100);
    // The whole offset is in z now, so the full distance is 100 while the 2D form, which ignores
    // z, gives 0.
    g.guard1->pos = Vec3{0, 0, 2048.4};
    EXPECT_EQ(q("DISTFROMWAYPOINT", "GUARD1", "START"), 100);
    EXPECT_EQ(q("2DDISTFROMWAYPOINT", "GUARD1", "START"), 0);

    g.guard1->pos = Vec3{300, 0, 0};
    EXPECT_EQ(q("ANGLEFROMWAYPOINT", "GUARD1", "AHEAD"), 0);
    EXPECT_EQ(q("ANGLEFROMWAYPOINT", "GUARD1", "LEFT"), 90);
    EXPECT_EQ(q("ANGLEFROMWAYPOINT", "GUARD1", "BEHIND"), 180);
    EXPECT_EQ(q("ANGLEFROMWAYPOINT", "CURITEM", "AHEAD"), 0); // items have no heading

    // The waypoint is truncated into the item's box, which here is the point (10, 20, 0).
    EXPECT_EQ(q("AMINWAYPOINT", "CURITEM", "NEAR"), 1);
    EXPECT_EQ(q("AMINWAYPOINT", "CURITEM", "START"), 0);
    // A figure's box is its hull; one without motion frames has none.
    EXPECT_EQ(q("AMINWAYPOINT", "GUARD1", "HERE"), 1);
    g.guard1->frames.reset();
    EXPECT_EQ(q("AMINWAYPOINT", "GUARD1", "HERE"), 0);
    g.guard1->pos.reset();
    EXPECT_EQ(q("DISTFROMWAYPOINT", "GUARD1", "START"), 0);

    EXPECT_TRUE(w.warnings.empty());
    // Each failing query runs twice but its warning is stored once. A figure that exists without a
    // position, as just above, gives 0 with no warning.
    EXPECT_EQ(q("DISTFROMWAYPOINT", "nobody", "START"), 0);
    EXPECT_EQ(q("DISTFROMWAYPOINT", "nobody", "START"), 0);
    EXPECT_EQ(q("AMINWAYPOINT", "GUARD2", "nowhere"), 0);
    EXPECT_EQ(q("AMINWAYPOINT", "GUARD2", "nowhere"), 0);
    EXPECT_EQ(w.warnings, (std::vector<std::string>{"DISTFROMWAYPOINT nobody START: no such object",
                                                    "AMINWAYPOINT GUARD2 nowhere: no such waypoint"}));
}

TEST(SpatialQueriesTest, TriggersAndExtents) {
    Game g;
    World& w = g.w;
    const auto p = processWith();
    // DOOR spans (-50, 900, 0) to (50, 1000, 200).
    const auto touching = boxedItem(w, "TOUCHING", {55, 1000, 0}, 5);
    const auto apart = boxedItem(w, "APART", {56, 1000, 0}, 5);
    // Boxes that only touch count as overlapping: TOUCHING starts at x 55 - 5 = 50, the door's
    // edge, while APART starts at 51. An unknown trigger or object is silent here, unlike in
    // amInExtent below.
    EXPECT_EQ(amInTrigger(w, p, ScriptValue("touching"), ScriptValue("door")), 1);
    EXPECT_EQ(amInTrigger(w, p, ScriptValue("APART"), ScriptValue("DOOR")), 0);
    EXPECT_EQ(amInTrigger(w, p, ScriptValue("TOUCHING"), ScriptValue("NOPE")), 0);
    EXPECT_EQ(amInTrigger(w, p, ScriptValue("NOBODY"), ScriptValue("DOOR")), 0);
    EXPECT_TRUE(w.warnings.empty());

    // The bounds are cut toward zero, to -10 and 10. Rounding down would put the lower bound at
    // -11, and UNDER would then touch it.
    w.data.phys.push_back(Phys{"Ledge", {-10.7, -10.7, -10.7}, {10.7, 10.7, 10.7}, 0, {}});
    const auto inside = boxedItem(w, "INSIDE", {-15, 0, 0}, 5);  // box reaches -10
    const auto outside = boxedItem(w, "OUTSIDE", {16, 0, 0}, 5); // box starts at 11
    const auto under = boxedItem(w, "UNDER", {-16, 0, 0}, 5);    // box reaches -11
    EXPECT_EQ(amInExtent(w, p, ScriptValue("INSIDE"), ScriptValue("ledge")), 1);
    EXPECT_EQ(amInExtent(w, p, ScriptValue("OUTSIDE"), ScriptValue("LEDGE")), 0);
    EXPECT_EQ(amInExtent(w, p, ScriptValue("UNDER"), ScriptValue("LEDGE")), 0);
    // An empty extent name is reported as a missing object, although INSIDE exists.
    EXPECT_EQ(amInExtent(w, p, ScriptValue("INSIDE"), ScriptValue("")), 0);
    EXPECT_EQ(amInExtent(w, p, ScriptValue("ghost"), ScriptValue("LEDGE")), 0);
    EXPECT_EQ(amInExtent(w, p, ScriptValue("INSIDE"), ScriptValue("roof")), 0);
    EXPECT_EQ(w.warnings, (std::vector<std::string>{"AMINEXTENT INSIDE : no such object",
                                                    "AMINEXTENT ghost LEDGE: no such object",
                                                    "AMINEXTENT INSIDE roof: no such extent"}));
}

TEST(SpatialQueriesTest, DistancesToVolumes) {
    Game g;
    World& w = g.w;
    const auto p = processWith("GUARD1");
    w.data.triggers.push_back(Trigger{"ODD", {-3, -3, -3}, {0, 0, 0}, false, ""});
    // The probe shares x and y with the centre, and 2047 - (-1) = 2048 units in z make 100.
    boxedItem(w, "PROBE", {-1, -1, 2047}, 0);
    // The centre of ODD is (-1, -1, -1), truncated toward zero.
    EXPECT_EQ(distFromVolume(w, p, "DISTFROMTRIGGER", ScriptValue("probe"), ScriptValue("ODD")), 100);
    // ROOM's centre is (0, 0, 250); GUARD1 stands at (300, 0, 0).
    EXPECT_EQ(distFromVolume(w, p, "DISTFROMEXTENT", ScriptValue("CURFIG"), ScriptValue("room")), 18);
    g.guard2->pos.reset();
    EXPECT_EQ(distFromVolume(w, p, "DISTFROMEXTENT", ScriptValue("GUARD2"), ScriptValue("ROOM")), 0);
    EXPECT_TRUE(w.warnings.empty());

    // Triggers and extents are looked up separately, so ODD is unknown as an extent. The object is
    // checked before the volume: in the last query both names are unknown and only the object is
    // reported.
    EXPECT_EQ(distFromVolume(w, p, "DISTFROMTRIGGER", ScriptValue("GUARD1"), ScriptValue("even")), 0);
    EXPECT_EQ(distFromVolume(w, p, "DISTFROMEXTENT", ScriptValue("GUARD1"), ScriptValue("ODD")), 0);
    EXPECT_EQ(distFromVolume(w, p, "DISTFROMEXTENT", ScriptValue("nobody"), ScriptValue("ROOM")), 0);
    EXPECT_EQ(distFromVolume(w, p, "DISTFROMTRIGGER", ScriptValue("nobody"), ScriptValue("nothing")), 0);
    EXPECT_EQ(w.warnings, (std::vector<std::string>{"DISTFROMTRIGGER GUARD1 even: no such trigger",
                                                    "DISTFROMEXTENT GUARD1 ODD: no such extent",
                                                    "DISTFROMEXTENT nobody ROOM: no such object",
                                                    "DISTFROMTRIGGER nobody nothing: no such object"}));
}

TEST(SpatialQueriesTest, DistancesToTheCurrentItemAndToCoordinates) {
    Game g;
    World& w = g.w;
    // SWORD lies at (10, 20, 0), GUARD1 stands at (300, 0, 0).
    EXPECT_EQ(distFromCurrentItem(w, processWith("GUARD1", "SWORD"), "DISTFROMITEM"), 14);
    g.guard1->pos = Vec3{10, 20, 2048};
    EXPECT_EQ(distFromCurrentItem(w, processWith("guard1", "SWORD"), "DISTFROMITEM"), 100);
    EXPECT_EQ(distFromCurrentItem(w, processWith("GUARD1", "SWORD"), "2DDISTFROMITEM"), 0);
    g.guard2->pos.reset();
    EXPECT_EQ(distFromCurrentItem(w, processWith("GUARD2", "SWORD"), "DISTFROMITEM"), 0);
    // A process without a current item, or whose current figure does not exist, gives 0 and a
    // warning. GUARD2, which exists but has no position, gave 0 silently.
    EXPECT_EQ(distFromCurrentItem(w, processWith("GUARD1"), "DISTFROMITEM"), 0);
    EXPECT_EQ(distFromCurrentItem(w, processWith("NOBODY", "SWORD"), "2DDISTFROMITEM"), 0);
    EXPECT_EQ(w.warnings, (std::vector<std::string>{"DISTFROMITEM: no current item", "2DDISTFROMITEM: no current figure"}));

    w.warnings.clear();
    g.guard1->pos = Vec3{300, 0, 0};
    const auto p = processWith();
    // The coordinates count steps of 256 units: 9 becomes 2304, which is 2004 away from GUARD1's x
    // of 300, and 2004 * 100 / 2048 is 97 after truncation.
    EXPECT_EQ(distFromCoords2D(w, p, ScriptValue("GUARD1"), 9, 0), 97);
    EXPECT_EQ(distFromCoords2D(w, p, ScriptValue("sword"), 0, 0), 1);
    // This is 0 and not 14 only because GUARD2 lost its position earlier in the test.
    EXPECT_EQ(distFromCoords2D(w, p, ScriptValue("GUARD2"), 0, 0), 0);
    // Coordinates far outside a level wrap instead of overflowing.
    distFromCoords2D(w, p, ScriptValue("GUARD1"), INT64_MAX, INT64_MIN);
    EXPECT_EQ(distFromCoords2D(w, p, ScriptValue(5), 0, 0), 0);
    EXPECT_EQ(w.warnings, std::vector<std::string>{"2DDISTFROMCOORDS 5: no such object"});
}

TEST(SpatialQueriesTest, EnemyQueries) {
    Game g;
    World& w = g.w;
    EXPECT_EQ(enemyQuery(w, g.guard1, "ATTACKRADIUS"), 45);
    // The radius is looked up again on each call, so an override takes effect at once.
    w.propOverrides["PERSONAL_RADIUS"] = 100;
    EXPECT_EQ(enemyQuery(w, g.guard1, "ATTACKRADIUS"), 100);
    w.propOverrides["PERSONAL_RADIUS"] = INT64_MAX; // wraps, no overflow
    enemyQuery(w, g.guard1, "ATTACKRADIUS");
    EXPECT_EQ(enemyQuery(w, nullptr, "ATTACKRADIUS"), 0);

    EXPECT_EQ(enemyQuery(w, g.guard1, "DISTFROMENEMY"), 0);
    g.guard1->enemy = "guard2";
    g.guard1->heading = 0;
    // GUARD1 at (300, 0, 0), GUARD2 at (-300, 0, 0).
    EXPECT_EQ(enemyQuery(w, g.guard1, "DISTFROMENEMY"), 29);
    // With heading 0 facing -y, an enemy toward -x is at -90, matching the +90 of a waypoint
    // toward +x.
    EXPECT_EQ(enemyQuery(w, g.guard1, "ANGLEFROMENEMY"), -90);
    g.guard1->enemy = "NOBODY";
    EXPECT_EQ(enemyQuery(w, g.guard1, "DISTFROMENEMY"), 0);
    g.guard1->enemy = "GUARD2";
    g.guard2->pos.reset();
    EXPECT_EQ(enemyQuery(w, g.guard1, "DISTFROMENEMY"), 0);
    EXPECT_TRUE(w.warnings.empty());
}

TEST(SpatialQueriesTest, Compass) {
    Game g;
    World& w = g.w;
    const struct { double heading; std::int64_t degrees; } cases[] = {{0, 0}, {90, 90}, {-90, -90}, {45, 45}, {180, 180}};
    for (const auto& c : cases) {
        g.guard1->heading = c.heading;
        EXPECT_EQ(compass(w, g.guard1), c.degrees) << c.heading;
    }
    EXPECT_EQ(compass(w, nullptr), 0);
}

TEST(SpatialQueriesTest, Heading) {
    Game g;
    World& w = g.w;
    const auto p = processWith("GUARD1");
    // 666 is the answer when there is no movement to measure. Differences are taken in 16 bits, so
    // a move of 65536 along x wraps to 0 and counts as standing still. The signs are opposite to
    // those of the angle queries: moving toward +x gives -90 here, while a target toward +x is at
    // +90.
    const struct {
        Vec3 previous, current;
        std::int64_t heading;
    } cases[] = {
        {{5, 5, 0}, {5, 5, 9}, 666},      // not moved in the plane
        {{0, 10, 0}, {0, 0, 0}, 0},       // toward -y
        {{0, 0, 0}, {0, 10, 0}, 180},     // toward +y
        {{10, 0, 0}, {0, 0, 0}, 90},      // toward -x
        {{0, 0, 0}, {10, 0, 0}, -90},     // toward +x
        {{10, 10, 0}, {0, 0, 0}, 45},     //
        {{0.4, 0, 0}, {0, 0, 0}, 666},    // less than a unit
        {{65536, 0, 0}, {0, 0, 0}, 666},  // a whole 16-bit turn
    };
    for (const auto& c : cases) {
        g.guard1->prevPos = c.previous;
        g.guard1->pos = c.current;
        EXPECT_EQ(headingQuery(w, p, ScriptValue("CURFIG")), c.heading) << c.previous[0] << "," << c.previous[1];
    }
    // Without a previous position there is no movement, hence 666. Without a current position the
    // answer is 0, even though the previous one is missing as well.
    g.guard1->prevPos.reset();
    EXPECT_EQ(headingQuery(w, p, ScriptValue("guard1")), 666);
    g.guard1->pos.reset();
    EXPECT_EQ(headingQuery(w, p, ScriptValue("GUARD1")), 0);

    // This process has no current item, yet curitem gives 0 without a warning, just as the
    // existing item SWORD does. Only the unknown name warns.
    EXPECT_EQ(headingQuery(w, p, ScriptValue("curitem")), 0);
    EXPECT_EQ(headingQuery(w, p, ScriptValue("sword")), 0);
    EXPECT_TRUE(w.warnings.empty());
    EXPECT_EQ(headingQuery(w, p, ScriptValue("Nobody")), 0);
    EXPECT_EQ(w.warnings, std::vector<std::string>{"HEADING Nobody: no such object"});
}

TEST(SpatialQueriesTest, FirstFigureOfType) {
    Game g;
    World& w = g.w;
    EXPECT_EQ(firstFigureOfType(w, "guard"), g.guard1);
    EXPECT_EQ(firstFigureOfType(w, "KAI"), nullptr);
    // Without figures the level's definitions are made, never a killed one.
    w.figures.setValue(std::nullopt, "GUARD1");
    w.figures.setValue(std::nullopt, "GUARD2");
    // Storing nullopt has taken both figures out of the table, so this call makes a new GUARD1:
    // same name, different object. The removal is repeated before the later calls so that a figure
    // made by an earlier one does not answer them.
    const auto made = firstFigureOfType(w, "GUARD");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->name, "GUARD1");
    EXPECT_NE(made, g.guard1);
    w.figures.setValue(std::nullopt, "GUARD1");
    w.killedFigures.insert("GUARD1");
    EXPECT_EQ(firstFigureOfType(w, "GUARD")->name, "GUARD2");
    w.figures.setValue(std::nullopt, "GUARD2");
    w.killedFigures.insert("GUARD2");
    EXPECT_EQ(firstFigureOfType(w, "GUARD"), nullptr);
}

TEST(SpatialQueriesTest, ObjectBoxes) {
    Game g;
    World& w = g.w;
    // The centre is rounded to whole units, ties to even, before the half size is applied: 10.5
    // becomes 10, 11.5 becomes 12 and -0.5 becomes 0, which gives 7 to 13, 9 to 15 and -3 to 3.
    const auto item = boxedItem(w, "CRATE", {10.5, 11.5, -0.5}, 3);
    const auto box = objectBox(w, nullptr, item);
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->lo, (std::array<std::int64_t, 3>{7, 9, -3}));
    EXPECT_EQ(box->hi, (std::array<std::int64_t, 3>{13, 15, 3}));
    // The item comes first when both are given.
    EXPECT_EQ(objectBox(w, g.guard1, item)->lo, box->lo);
    item->pos.reset();
    // An item without a position has no box, and the figure is not used in its place even though
    // it has one.
    EXPECT_FALSE(objectBox(w, g.guard1, item).has_value());
    EXPECT_TRUE(objectBox(w, g.guard1, nullptr).has_value());
    EXPECT_FALSE(objectBox(w, nullptr, nullptr).has_value());
}

} // namespace spatial_queries_test
