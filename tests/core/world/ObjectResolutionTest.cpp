/*
 * Checks how World turns a script value into a figure, an item or a position. Names are matched
 * without regard to case, and the words CURITEM, CURFIG and PLAYER stand for something that
 * depends on the process or the world. Objects, velocity targets and destinations are resolved by
 * separate functions. The destination tests also fix how fractions are handled, which differs
 * between box centres and single points. The last test walks the figure list, whose position is
 * kept in the process itself.
 */
#include <gtest/gtest.h>

#include "core/script/ScriptVM.hpp"
#include "core/world/World.hpp"
#include "tests/support/WorldFixture.hpp"

using namespace tarnveil;

namespace object_resolution_test {

using namespace tarnveil::fixtures;

namespace {

using Point = std::array<std::int64_t, 3>;

} // namespace

TEST(ObjectResolutionTest, ProcessObjects) {
    const auto game = RunningGame::start();
    World& w = *game.world;
    const auto sword = *w.items.find("SWORD");
    const auto g1 = *w.figures.find("GUARD1");
    // The first argument becomes the process's current figure and the second its current item, and
    // either may be left out.
    const auto p = processWith("GUARD1", "SWORD");

    EXPECT_EQ(w.resolveProcessObject(p, ScriptValue("cUrItEm")).item, sword);
    EXPECT_EQ(w.resolveProcessObject(p, ScriptValue("CURITEM")).figure, nullptr);
    EXPECT_EQ(w.resolveProcessObject(processWith(), ScriptValue("CURITEM")).item, nullptr);
    EXPECT_EQ(w.resolveProcessObject(p, ScriptValue("curfig")).figure, g1);
    EXPECT_EQ(w.resolveProcessObject(p, ScriptValue("guard1")).figure, g1);
    // Items are found by type, never by their key.
    EXPECT_EQ(w.resolveProcessObject(p, ScriptValue("key")).item, *w.items.find("KEY"));
    EXPECT_EQ(w.resolveProcessObject(p, ScriptValue("SPAREKEY")).item, nullptr);
    EXPECT_EQ(w.resolveProcessObject(p, ScriptValue(12)).item, nullptr);

    // A killed figure is never found; an item of that type is.
    w.addItem(std::make_shared<Item>("GUARD2", "GUARD2", std::nullopt));
    w.killedFigures.insert("GUARD2");
    const auto found = w.resolveProcessObject(p, ScriptValue("GUARD2"));
    EXPECT_EQ(found.figure, nullptr);
    EXPECT_EQ(found.item, *w.items.find("GUARD2"));
}

TEST(ObjectResolutionTest, ThePlayerByName) {
    const auto game = RunningGame::start();
    World& w = *game.world;
    const auto p = processWith();
    // Without a player name set by the test, the word still yields a figure, and that figure is
    // called PLAYER.
    const auto made = w.resolveProcessObject(p, ScriptValue("player")).figure;
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->name, "PLAYER");
    w.setPlayerName("GUARD1");
    EXPECT_EQ(w.resolveProcessObject(p, ScriptValue("PLAYER")).figure, *w.figures.find("GUARD1"));
}

TEST(ObjectResolutionTest, VelocityObjects) {
    const auto game = RunningGame::start();
    World& w = *game.world;
    const auto g1 = *w.figures.find("GUARD1");
    const auto sword = *w.items.find("SWORD");
    // This process has no current figure, so CURFIG can only come from the figure passed as the
    // second argument.
    const auto p = processWith(std::nullopt, "SWORD");

    auto v = w.resolveVelocityObject(ScriptValue("curitem"), nullptr, p);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->item(), sword);
    // Resolving an item for velocity also loads its physics, a side effect that the caller depends
    // on before it moves the item.
    EXPECT_TRUE(sword->physicsLoaded);
    EXPECT_EQ(w.resolveVelocityObject(ScriptValue("CURFIG"), g1, p)->figure(), g1);
    EXPECT_FALSE(w.resolveVelocityObject(ScriptValue("CURFIG"), nullptr, p).has_value());
    EXPECT_EQ(w.resolveVelocityObject(ScriptValue("Guard1"), nullptr, p)->figure(), g1);
    EXPECT_EQ(w.resolveVelocityObject(ScriptValue("key"), nullptr, p)->item(), *w.items.find("KEY"));
    EXPECT_FALSE(w.resolveVelocityObject(ScriptValue("NONE"), nullptr, p).has_value());
}

TEST(ObjectResolutionTest, Destinations) {
    auto g = GameBuilder::smallGame();
    LevelFileWriter& title = g.levels.at("TITLE");
    Bytes box = LevelFileWriter::record("SPACE", {-3, 0, 10}, 60);
    title.add("PHYS", box);
    title.object("IMAG", "GATE", {-3, 0, 10}, {6, 4, 21}, 60);
    title.object("IMAG", "gate2", {0, 0, 0}, {2, 2, 2}, 60);
    const auto game = RunningGame::start(g);
    World& w = *game.world;
    // A PHYS volume from (-3.5, 0, 10) to (6.2, 4, 20.9).
    w.data.phys.back().lo = {-3.5, 0, 10};
    w.data.phys.back().hi = {6.2, 4, 20.9};
    w.data.waypoints["HALF"] = {2.5, 3.5, -0.5};
    const auto p = processWith(std::nullopt, "SWORD");

    // The exact centre is (1.35, 2, 15.45), and the fractions are dropped.
    EXPECT_EQ(w.parseDestination(p, ScriptValue("space")), (Point{1, 2, 15}));
    // Here the centre is (1.5, 2, 15.5). Rounding halves to even would give 2 and 16, so 1 and 15
    // show that a box centre is cut and not rounded.
    EXPECT_EQ(w.parseDestination(p, ScriptValue("GATE")), (Point{1, 2, 15}));
    // A waypoint is rounded with halves to even instead: 2.5 gives 2, 3.5 gives 4 and -0.5 gives
    // 0.
    EXPECT_EQ(w.parseDestination(p, ScriptValue("half")), (Point{2, 4, 0}));
    EXPECT_EQ(w.parseDestination(p, ScriptValue("exit")), (Point{0, 950, 0}));
    EXPECT_EQ(w.parseDestination(p, ScriptValue("room")), (Point{0, 0, 250}));
    EXPECT_EQ(w.parseDestination(p, ScriptValue("curitem")), (Point{10, 20, 0}));
    EXPECT_EQ(w.parseDestination(p, ScriptValue("guard1")), (Point{300, 0, 0}));
    // Trigger names are compared as they are, and only upper-case ones can match.
    w.data.triggers.back().name = "gate2";
    EXPECT_EQ(w.parseDestination(p, ScriptValue("gate2")), std::nullopt);
    EXPECT_EQ(w.parseDestination(p, ScriptValue("KEY")), (Point{300, 0, 0})); // carried by GUARD1
    (*w.figures.find("GUARD1"))->pos.reset();
    EXPECT_EQ(w.parseDestination(p, ScriptValue("KEY")), std::nullopt);
    EXPECT_EQ(w.parseDestination(p, ScriptValue("GUARD1")), std::nullopt);
    EXPECT_EQ(w.parseDestination(p, ScriptValue("NOWHERE")), std::nullopt);
}

TEST(ObjectResolutionTest, DestinationCentresKeepTheirLow32Bits) {
    const auto game = RunningGame::start();
    World& w = *game.world;
    // The exact centres are 2^32, -2^32 - 1 and 3. As signed 32-bit numbers they are 0, -1 and 3.
    w.data.triggers.push_back(Trigger{"WIDE", {0, 0, 0}, {std::int64_t{1} << 33, -(std::int64_t{1} << 33) - 2, 6}, false, ""});
    EXPECT_EQ(w.parseDestination(processWith(), ScriptValue("WIDE")), (Point{0, -1, 3}));
}

TEST(ObjectResolutionTest, RoundedPositionsHalvesToEven) {
    EXPECT_EQ(roundedPosition({2.5, 3.5, -0.5}), (Point{2, 4, 0}));
    // A value beyond the integer range is held at the limit, because converting it directly would
    // be undefined.
    EXPECT_EQ(roundedPosition({-1.5, 1e300, -2.6}), (Point{-2, INT64_MAX, -3}));
}

TEST(ObjectResolutionTest, FigureIteration) {
    auto g = GameBuilder::smallGame();
    g.levels.at("TITLE").add("FIGR", ObjRecWriter::figure("GUARD", "GUARD3").build());
    const auto game = RunningGame::start(g);
    World& w = *game.world;
    const auto p = processWith("START");
    // With true the search starts over at the first figure and returns 0 even though it found one.
    // With false it returns 1 for each step forward and 0 at the end, where the current figure and
    // the index stay on the last one.
    EXPECT_EQ(w.findFigure(p, true), 0);
    EXPECT_EQ(p->curFig, "GUARD1");
    EXPECT_EQ(w.findFigure(p, false), 1);
    EXPECT_EQ(w.findFigure(p, false), 1);
    EXPECT_EQ(w.findFigure(p, false), 0);
    EXPECT_EQ(p->curFig, "GUARD3");
    EXPECT_EQ(p->figIndex, 2);

    // A position from a saved game outside the list is never read.
    p->figIndex = -7;
    EXPECT_EQ(w.findFigure(p, false), 1);
    EXPECT_EQ(p->curFig, "GUARD1");
    p->figIndex = 1000;
    EXPECT_EQ(w.findFigure(p, false), 0);

    w.figures = OrderedMap<std::shared_ptr<Figure>>();
    const auto q = processWith("KEEP");
    EXPECT_EQ(w.findFigure(q, true), 0);
    // Starting over in an empty list leaves the current figure untouched.
    EXPECT_EQ(q->curFig, "KEEP");
    EXPECT_EQ(w.findFigure(q, false), 0);
    // Nor is a saved position below the list when there are no figures at all.
    q->figIndex = -7;
    EXPECT_EQ(w.findFigure(q, false), 0);
    EXPECT_EQ(q->figIndex, -7);
    EXPECT_EQ(q->curFig, "KEEP");
}

} // namespace object_resolution_test
