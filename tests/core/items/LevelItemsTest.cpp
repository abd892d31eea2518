/*
 * Runs small games through level loads and checks which items the world then holds, under which
 * keys and with which owners. Items that stay behind move from the world's item table into
 * levelItems under the level's name, together with their script locals, and come back from there
 * on the next load of that level. A returning item is keyed again, so its key can differ from the
 * one it left with.
 */
#include <gtest/gtest.h>

#include "core/script/ScriptVM.hpp"
#include "core/world/World.hpp"
#include "tests/support/WorldFixture.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

std::shared_ptr<Item> item(const std::string& name, std::optional<std::string> owner = std::nullopt) {
    return std::make_shared<Item>(name, name, std::move(owner));
}

} // namespace

TEST(LevelItemsTest, KeysAreMadeUniqueFromTheName) {
    auto g = GameBuilder::smallGame();
    g.levels.at("TITLE") = LevelFileWriter();
    const auto game = RunningGame::start(g, "TITLE", false);
    World& w = *game.world;
    EXPECT_EQ(w.addItem(item("X"))->key, "X");
    EXPECT_EQ(w.addItem(item("X"))->key, "X#2");
    EXPECT_EQ(w.addItem(item("X"))->key, "X#3");
    // The suffix goes on the whole name, even one that looks like a key: X#2 is taken, so this
    // item becomes X#2#2.
    EXPECT_EQ(w.addItem(item("X#2"))->key, "X#2#2");
    w.items.setValue(std::nullopt, "X#2");
    // Removing X#2 frees its number, and the search takes the first free one, not the next after
    // X#3. The item still goes to the end of the order.
    EXPECT_EQ(w.addItem(item("X"))->key, "X#2");
    EXPECT_EQ(w.items.keys(), (std::vector<std::string>{"X", "X#3", "X#2#2", "X#2"}));
}

TEST(LevelItemsTest, LevelItemRecordsWithBadOwnersAreSkipped) {
    auto g = GameBuilder::smallGame();
    LevelFileWriter& title = g.levels.at("TITLE");
    ObjRecWriter onCamera = ObjRecWriter::item("BAD1");
    onCamera.holder = 1; // CAMR
    ObjRecWriter pastEnd = ObjRecWriter::item("BAD2");
    pastEnd.holder = 99;
    ObjRecWriter inventory = ObjRecWriter::item("COIN");
    inventory.holder = 9; // GUARD2
    // One byte more than the built record is enough to have it skipped.
    Bytes tooLong = ObjRecWriter::item("BAD3").build();
    tooLong.push_back(0);
    title.add("ITEM", onCamera.build()).add("ITEM", pastEnd.build()).add("ITEM", inventory.build()).add("ITEM", tooLong);
    const auto game = RunningGame::start(g, "TITLE", false);
    const World& w = *game.world;
    // Of the four added records only COIN arrives. Its record names no hand, so GUARD2 has it in
    // the INVENTORY slot.
    EXPECT_EQ(w.items.keys(), (std::vector<std::string>{"SWORD", "KEY", "SPAREKEY", "COIN"}));
    EXPECT_EQ((*w.items.find("COIN"))->owner, "GUARD2");
    EXPECT_EQ((*w.items.find("COIN"))->slot, "INVENTORY");
}

TEST(LevelItemsTest, AFigureWithoutItsOwnNameOwnsByItsType) {
    auto g = GameBuilder::smallGame();
    LevelFileWriter& title = g.levels.at("TITLE");
    title.add("FIGR", ObjRecWriter::figure("GUARD", "").build()); // object 13
    ObjRecWriter held = ObjRecWriter::item("ROPE");
    held.holder = 13;
    held.hand = "LTHAND";
    title.add("ITEM", held.build());
    const auto game = RunningGame::start(g, "TITLE", false);
    EXPECT_EQ((*game.world->items.find("ROPE"))->owner, "GUARD");
    EXPECT_EQ((*game.world->items.find("ROPE"))->slot, "LTHAND");
}

TEST(LevelItemsTest, WithoutAnInterpreterRecordsStayInTheLevelData) {
    const auto game = RunningGame::start(GameBuilder::smallGame(), "TITLE", false);
    World& w = *game.world;
    w.data.recordLocals["SWORD"] = objectLocals({5});
    w.addItem(item("ROCK"));
    w.loadLevelFile("SECOND", {}, {});
    const auto& left = w.levelItems.at("TITLE");
    ASSERT_EQ(left.size(), 4u);
    EXPECT_EQ(left[0].locals, objectLocals({5}));
    EXPECT_EQ(left[3].item->key, "ROCK");
    // ROCK was added during play and has no entry in recordLocals, so it leaves with a single
    // local of 0.
    EXPECT_EQ(left[3].locals, objectLocals({0}));

    w.loadLevelFile("TITLE", {}, {});
    EXPECT_EQ(w.items.keys(), (std::vector<std::string>{"SWORD", "KEY", "SPAREKEY", "ROCK"}));
    EXPECT_EQ(w.data.recordLocals.at("SWORD"), objectLocals({5}));
    EXPECT_EQ(w.data.recordLocals.at("ROCK"), objectLocals({0}));
}

TEST(LevelItemsTest, AnEmptiedLevelStaysEmpty) {
    const auto game = RunningGame::start();
    World& w = *game.world;
    const auto hero = w.makeFigure(std::string("PLAYER"));
    for (const auto& i : w.items.values()) i->owner = "PLAYER";
    w.loadLevelFile("SECOND", {}, {});
    // The player took everything along, which leaves an empty list for TITLE, not a missing one.
    // The difference matters on return: the empty list keeps the file's own records from being
    // loaded again.
    EXPECT_TRUE(w.levelItems.at("TITLE").empty());
    for (const auto& i : w.items.values()) i->owner.reset();
    // Nobody owns the items now, so the third argument names them to come along. A second set from
    // the level file would show up as SWORD#2 and so on.
    w.loadLevelFile("TITLE", {}, {"SWORD", "KEY", "SPAREKEY"});
    EXPECT_EQ(w.items.keys(), (std::vector<std::string>{"SWORD", "KEY", "SPAREKEY"}));
    EXPECT_FALSE(w.levelItems.count("TITLE"));
}

TEST(LevelItemsTest, ReturningItemsAreKeyedAgainFromTheirNames) {
    const auto game = RunningGame::start();
    World& w = *game.world;
    w.makeFigure(std::string("PLAYER"));
    // The player carries an item named SWORD while the level's sword waits there.
    w.loadLevelFile("SECOND", {}, {});
    // The level's sword waits in levelItems, outside the world's table, so the key SWORD is free
    // for the carried item.
    auto carried = w.addItem(item("SWORD", "PLAYER"));
    EXPECT_EQ(carried->key, "SWORD");
    w.loadLevelFile("TITLE", {}, {});
    EXPECT_EQ(w.items.keys(), (std::vector<std::string>{"SWORD", "SWORD#2", "KEY", "SPAREKEY"}));
    EXPECT_EQ((*w.items.find("SWORD#2"))->pos, (Vec3{10, 20, 0}));
    EXPECT_EQ(game.vm->objects.at("SWORD#2"), objectLocals({7}));
}
