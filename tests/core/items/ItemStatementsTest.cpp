#include "core/items/ItemStatements.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "core/items/ItemDrawing.hpp"
#include "core/items/Leap.hpp"
#include "tests/support/ItemFixtures.hpp"

using namespace tarnveil;

namespace item_statements_test {

using namespace tarnveil::fixtures;

namespace {

using Args = std::vector<ScriptValue>;

// The hands game with a process to call from, its current figure the player standing at the origin.
struct StatementGame {
    RunningGame game = handsGame();
    World& w = *game.world;
    std::shared_ptr<Figure> hero;
    std::shared_ptr<ScriptProcess> p;

    StatementGame() {
        clearItems(w);
        hero = standingPlayer(w, {0, 0, 0});
        p = game.vm->process(game.vm->nativeHandle("CALLER", "level"));
        p->curFig = "PLAYER";
    }
    ScriptValue stmt(const std::string& name, const Args& args = {}) { return w.call(CallKind::stmt, name, args, p); }
    ScriptValue fn(const std::string& name, const Args& args = {}) { return w.call(CallKind::function, name, args, p); }
    std::shared_ptr<Item> current() { return w.items.contains(p->curItem.value_or("")) ? *w.items.find(*p->curItem) : nullptr; }
};

std::array<std::int64_t, 3> ints(std::int64_t x, std::int64_t y, std::int64_t z) { return {x, y, z}; }

} // namespace

TEST(ItemStatementsTest, Individualize) {
    StatementGame g;
    const auto a = lyingItem(g.w, "CUP", {0, 0, 0});
    const auto b = lyingItem(g.w, "CUP", {0, 0, 0});
    const auto c = lyingItem(g.w, "CUP", {0, 0, 0});
    g.w.items.setValue(std::nullopt, "CUP#2");
    g.p->curItem = "CUP#3";
    const auto other = g.game.vm->process(g.game.vm->nativeHandle("OTHER", "level"));
    other->curItem = "CUP#3";
    g.game.vm->objects["CUP#3"] = {7};
    g.w.itemState.pickTargets["GUARD1"] = "CUP#3";
    auto screen = std::make_shared<MonitorScreen>();
    auto list = std::make_shared<MonitorScreen::Element>("LIST", std::vector<CAMFrame>{});
    list->items = {"CUP", "CUP#3"};
    screen->elements["LIST"] = list;
    g.w.setMonitor(screen);

    // Its own name, with X#2 free: the item moves to X#2 at its place in the key order.
    g.stmt("INDIVIDUALIZE", {"curitem", "cup"});
    EXPECT_EQ(c->key, "CUP#2");
    EXPECT_EQ(g.w.items.keys(), (std::vector<std::string>{"CUP", "CUP#2"}));
    EXPECT_EQ(g.p->curItem, "CUP#2");
    EXPECT_EQ(other->curItem, "CUP#2");
    EXPECT_EQ(g.game.vm->objects.count("CUP#3"), 0U);
    EXPECT_EQ(g.game.vm->objects.at("CUP#2"), std::vector<ScriptValue>{7});
    EXPECT_EQ(g.w.itemState.pickTargets.at("GUARD1"), "CUP#2");
    EXPECT_EQ(list->items, (std::vector<std::string>{"CUP", "CUP#2"}));

    // The plain name stays; a taken name gets the first free number after it.
    g.p->curItem = "CUP";
    g.stmt("INDIVIDUALIZE", {"CURITEM", "CUP"});
    EXPECT_EQ(a->key, "CUP");
    g.game.vm->objects["MUG"] = {1};
    g.stmt("INDIVIDUALIZE", {"CURITEM", "mug"});
    EXPECT_EQ(a->key, "MUG");
    EXPECT_EQ(a->name, "MUG");
    EXPECT_EQ(g.game.vm->objects.count("MUG"), 0U); // no record moved: any under the new key goes
    g.p->curItem = "CUP#2";
    g.stmt("INDIVIDUALIZE", {"CURITEM", "MUG"});
    EXPECT_EQ(c->key, "MUG#2");
    EXPECT_EQ(g.w.items.keys(), (std::vector<std::string>{"MUG", "MUG#2"}));
    (void)b;
}

TEST(ItemStatementsTest, PlaceItem) {
    StatementGame g;
    const auto sword = lyingItem(g.w, "SWORD", {1, 2, 3});
    g.p->curItem = sword->key;

    g.stmt("PLACEITEM", {"coords", 10, 20, 30});
    EXPECT_EQ(sword->pos, (Vec3{2560, 5120, 7680}));
    EXPECT_EQ(sword->matrix, Mat3::identity);
    // Fewer than three values: the missing ones are 0; a text is 0 too.
    g.stmt("PLACEITEM", {"COORDS", 1, "x"});
    EXPECT_EQ(sword->pos, (Vec3{256, 0, 0}));
    g.stmt("PLACEITEM", {"COORDS", INT64_MAX, INT64_MIN, -1});
    EXPECT_EQ(sword->pos, (Vec3{-256, 0, -256}));

    g.stmt("PLACEITEM", {"WAYPT", "exit"});
    EXPECT_EQ(sword->pos, (Vec3{0, 950, 0}));
    g.stmt("PLACEITEM", {"WAYPT"});
    g.stmt("PLACEITEM", {"WAYPT", "NOWHERE"});
    EXPECT_EQ(sword->pos, (Vec3{0, 950, 0}));

    g.stmt("PLACEITEM", {"CARRY"});
    EXPECT_EQ(sword->owner, "PLAYER");
    EXPECT_EQ(sword->slot, "RTHAND");
    EXPECT_EQ(sword->pos, std::nullopt);
    // A full hand changes nothing.
    const auto second = lyingItem(g.w, "SWORD", {5, 5, 5});
    g.p->curItem = second->key;
    g.stmt("PLACEITEM", {"CARRY"});
    EXPECT_EQ(second->owner, std::nullopt);
    EXPECT_EQ(second->pos, (Vec3{5, 5, 5}));

    // An unknown slot gives the item to the figure and keeps its position; a limb or INVENTORY clears it.
    g.stmt("PLACEITEM", {"belt"});
    EXPECT_EQ(second->owner, "PLAYER");
    EXPECT_EQ(second->slot, "BELT");
    EXPECT_EQ(second->pos, (Vec3{5, 5, 5}));
    g.stmt("PLACEITEM", {"head"});
    EXPECT_EQ(second->slot, "HEAD");
    EXPECT_EQ(second->pos, std::nullopt);

    g.stmt("PLACEITEM", {"GROUND"});
    EXPECT_EQ(second->owner, std::nullopt);
    EXPECT_TRUE(second->pos);

    // Without a current figure only the slot words work, keeping the owner.
    g.p->curFig.reset();
    g.p->curItem = sword->key;
    g.stmt("PLACEITEM", {"GROUND"});
    EXPECT_EQ(sword->owner, "PLAYER");
    g.stmt("PLACEITEM", {"INVENTORY"});
    EXPECT_EQ(sword->slot, "INVENTORY");
    EXPECT_EQ(sword->owner, "PLAYER");
}

TEST(ItemStatementsTest, Queries) {
    StatementGame g;
    const auto guard = g.w.makeFigure("GUARD1");
    carriedItem(g.w, "KEY", *g.hero, "INVENTORY");
    carriedItem(g.w, "SWORD", *g.hero, "RTHAND");
    const auto unplaced = g.w.addItem(std::make_shared<Item>("CUP", "CUP", std::string("PLAYER")));
    lyingItem(g.w, "KEY", {0, -10, 0}); // farther from the player than the one it carries

    EXPECT_EQ(g.fn("ISCARRYING", {"inventory", "key"}), ScriptValue(1));
    EXPECT_EQ(g.fn("ISCARRYING", {"ANYWHERE", "SWORD"}), ScriptValue(1));
    EXPECT_EQ(g.fn("ISCARRYING", {"INVENTORY", "SWORD"}), ScriptValue(0));
    EXPECT_EQ(g.fn("ISCARRYING", {"RTHAND", "sword"}), ScriptValue(1));
    EXPECT_EQ(g.fn("ISCARRYING", {"LTHAND", "SWORD"}), ScriptValue(0));
    EXPECT_EQ(g.fn("ISCARRYING", {"INVENTORY"}), ScriptValue(0));
    EXPECT_EQ(g.fn("ISCARRYINGANYTHING", {"rthand"}), ScriptValue(1));
    EXPECT_EQ(g.fn("ISCARRYINGANYTHING", {"LTHAND"}), ScriptValue(0));
    // An owned item not yet placed counts anywhere.
    g.w.items.setValue(std::nullopt, "KEY");
    g.w.items.setValue(std::nullopt, "SWORD");
    EXPECT_EQ(g.fn("ISCARRYINGANYTHING", {"ANYWHERE"}), ScriptValue(1));
    EXPECT_EQ(g.fn("ISCARRYINGANYTHING", {"INVENTORY"}), ScriptValue(0));
    g.w.items.setValue(std::nullopt, unplaced->key);
    EXPECT_EQ(g.fn("ISCARRYINGANYTHING", {"ANYWHERE"}), ScriptValue(0));

    const auto held = carriedItem(g.w, "CUP", *guard, "LTHAND");
    g.p->curFig = "GUARD1";
    EXPECT_EQ(g.fn("SETCURRENTITEM", {"lthand"}), ScriptValue(1));
    EXPECT_EQ(g.p->curItem, held->key);
    EXPECT_EQ(g.fn("SETCURRENTITEM", {"RTHAND"}), ScriptValue(0));
    EXPECT_EQ(g.p->curItem, held->key);
    EXPECT_EQ(g.fn("SETCURRENTITEM", {"key"}), ScriptValue(1));
    EXPECT_EQ(g.p->curItem, "KEY#2");
    EXPECT_EQ(g.fn("SETCURRENTITEM"), ScriptValue(0));
}

TEST(ItemStatementsTest, ThrowCurrentItem) {
    StatementGame g;
    const auto sword = carriedItem(g.w, "SWORD", *g.hero, "RTHAND");
    sword->vel = {1, 2, 3};
    g.p->curItem = sword->key;
    g.hero->heading = 90;
    const auto hand = itemWorldPosition(g.w, *sword);
    g.stmt("THROWCURITEM", {Args{0}, 100});
    EXPECT_EQ(sword->owner, std::nullopt);
    EXPECT_EQ(sword->slot, std::nullopt);
    EXPECT_EQ(sword->pos, (Vec3{std::nearbyint(hand->pos[0]), std::nearbyint(hand->pos[1]), std::nearbyint(hand->pos[2])}));
    EXPECT_EQ(sword->matrix, hand->matrix);
    EXPECT_TRUE(sword->physicsLoaded);
    EXPECT_EQ(sword->extent, ints(204, 204, 204));
    // Row 1 of the heading matrix points away from the facing, (256, 0, 0) at 90 degrees; the throw adds to the
    // velocity.
    EXPECT_EQ(sword->vel, ints(1 + 2048, 2, 3));

    // Without numbers it is freed where it is and keeps its velocity; a lying item stays where it lies.
    const auto key = carriedItem(g.w, "KEY", *g.hero, "LTHAND");
    key->vel = {5, 6, 7};
    g.p->curItem = key->key;
    g.stmt("THROWCURITEM");
    EXPECT_EQ(key->owner, std::nullopt);
    EXPECT_EQ(key->vel, ints(5, 6, 7));

    // An item the figure has in its inventory has no place to be thrown from.
    const auto packed = carriedItem(g.w, "KEY", *g.hero, "INVENTORY");
    g.p->curItem = packed->key;
    g.stmt("THROWCURITEM", {0, 100});
    EXPECT_EQ(packed->owner, "PLAYER");

    // Speeds wrap in 32 bits.
    const auto far = lyingItem(g.w, "SWORD", {0, 0, 0});
    g.p->curItem = far->key;
    g.hero->heading = 0;
    g.stmt("THROWCURITEM", {0, INT64_MAX});
    const std::int32_t s = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(INT64_MAX) * 2048)) / 100;
    EXPECT_EQ(far->vel, ints(0, static_cast<std::int32_t>((std::int64_t{256} * s) >> 8), 0));

    EXPECT_TRUE(g.w.warnings.empty());
    g.p->curItem = "NOTHING";
    g.stmt("THROWCURITEM");
    g.stmt("THROWCURITEM");
    g.p->curItem.reset();
    g.stmt("THROWCURITEM");
    g.p->curFig = "NOBODY";
    g.stmt("THROWCURITEM");
    EXPECT_EQ(g.w.warnings, (std::vector<std::string>{"THROWCURITEM: no current item (error 0x62)",
                                                      "THROWCURITEM: no current figure (error 0x4d)"}));
}

TEST(ItemStatementsTest, Leap) {
    StatementGame g;
    const auto guard = g.w.makeFigure("GUARD1");
    guard->heading = 0;
    // Pitch 0, speed 100, no target: 2048 along row 1 of the heading matrix.
    g.stmt("LEAP", {"guard1", 0, 100});
    EXPECT_EQ((std::array<std::int64_t, 3>{guard->vx, guard->vy, guard->vz}), ints(0, 2048, 0));
    // Two leaps add up.
    g.stmt("LEAP", {"GUARD1", 0, 100});
    EXPECT_EQ(guard->vy, 4096);

    // A target straight above: row 1 up, row 0 (256, 0, 0); the pitch turns it toward row 2.
    guard->vx = guard->vy = guard->vz = 0;
    guard->pos = Vec3{0, 950, -1000};
    g.stmt("LEAP", {"GUARD1", "EXIT", 0, 100});
    EXPECT_EQ((std::array<std::int64_t, 3>{guard->vx, guard->vy, guard->vz}), ints(0, 0, 2048));
    guard->vx = guard->vy = guard->vz = 0;
    g.stmt("LEAP", {"GUARD1", "EXIT", 90, 100});
    EXPECT_EQ((std::array<std::int64_t, 3>{guard->vx, guard->vy, guard->vz}), ints(0, -2048, 0));

    // An item uses its own matrix.
    const auto sword = lyingItem(g.w, "SWORD", {0, 0, 0});
    sword->matrix = Mat3{{Vec3{0, 1, 0}, Vec3{-1, 0, 0}, Vec3{0, 0, 1}}};
    g.stmt("LEAP", {"SWORD", 0, 100});
    EXPECT_EQ(sword->vel, ints(-2048, 0, 0));
    EXPECT_TRUE(sword->physicsLoaded);

    for (int i = 0; i < 3; ++i) g.stmt("LEAP", {"GUARD1", "nowhere", 0, 100});
    g.stmt("LEAP", {"GUARD1", Args{1, 2}, 0, 100});
    EXPECT_EQ(g.w.warnings, (std::vector<std::string>{"LEAP nowhere: no such object", "LEAP [1, 2]: no such object"}));
    // Pitch and speed at the ends of the script range wrap as the game's 32-bit values do.
    guard->vx = guard->vy = guard->vz = 0;
    guard->heading = 0;
    g.stmt("LEAP", {"GUARD1", INT64_MIN, INT64_MAX});
    EXPECT_EQ((std::array<std::int64_t, 3>{guard->vx, guard->vy, guard->vz}), ints(0, -20, 0));
    // Malformed: nothing at all.
    g.stmt("LEAP", {"GUARD1", 0, "fast"});
    g.stmt("LEAP", {"NOBODY", 0, 100});
    EXPECT_EQ(g.w.warnings.size(), 2U);

    EXPECT_EQ(unitVector256({0, 0, 0}), (IVec3{0, 0, 0}));
    EXPECT_EQ(unitVector256({3, 4, 0}), (IVec3{154, 205, 0}));
    EXPECT_EQ(matrixRow256({0.5 / 256, 1.5 / 256, -0.5 / 256}), (IVec3{0, 2, 0}));
}

} // namespace item_statements_test
