/*
 * Checks a map that remembers the order in which its keys were first set, seen through its key
 * list, its value list, lookup by key and access by place. Setting an empty optional removes a
 * key. Several cases start from the same three entries and compare whole lists, so a wrong order
 * fails as surely as a wrong value.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/world/OrderedMap.hpp"
#include "core/data/GameText.hpp"

using namespace tarnveil;

namespace {

using KeyList = std::vector<std::string>;

OrderedMap<int> abc() {
    OrderedMap<int> m;
    m.setValue(1, "A");
    m.setValue(2, "B");
    m.setValue(3, "C");
    return m;
}

} // namespace

TEST(OrderedMapTest, SettingKeepsFirstInsertionOrder) {
    OrderedMap<int> m = abc();
    // Overwriting changes the value where it stands: A stays first with 10 instead of moving
    // behind C.
    m.setValue(10, "A");
    EXPECT_EQ(m.keys(), (KeyList{"A", "B", "C"}));
    EXPECT_EQ(m.values(), (std::vector<int>{10, 2, 3}));
    ASSERT_NE(m.find("A"), nullptr);
    EXPECT_EQ(*m.find("A"), 10);
    EXPECT_EQ(m.find("Z"), nullptr);
    EXPECT_EQ(m.find("a"), nullptr); // keys are exact
}

TEST(OrderedMapTest, RemovingAndSettingAgainAppends) {
    OrderedMap<int> m = abc();
    m.setValue(std::nullopt, "B");
    EXPECT_EQ(m.keys(), (KeyList{"A", "C"}));
    EXPECT_FALSE(m.contains("B"));
    m.setValue(std::nullopt, "Q"); // absent: nothing changes
    EXPECT_EQ(m.keys(), (KeyList{"A", "C"}));
    // B lost its place when it was removed, so it comes back behind C, not between A and C.
    m.setValue(20, "B");
    EXPECT_EQ(m.keys(), (KeyList{"A", "C", "B"}));
    EXPECT_EQ(m.values(), (std::vector<int>{1, 3, 20}));
    EXPECT_EQ(m.dict().size(), 3u);
}

TEST(OrderedMapTest, EmptyMapHasNoValues) {
    OrderedMap<int> m;
    EXPECT_TRUE(m.values().empty());
    EXPECT_TRUE(m.empty());
}

TEST(OrderedMapTest, RenamingKeepsThePlace) {
    const OrderedMap<int> m = abc();
    const OrderedMap<int> renamed = m.renamingKey("B", "D");
    EXPECT_EQ(renamed.keys(), (KeyList{"A", "D", "C"}));
    EXPECT_EQ(renamed.values(), (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(renamed.contains("B"));
    EXPECT_EQ(m.keys(), (KeyList{"A", "B", "C"})); // the original stays

    // An absent key changes nothing, so D does not appear. Renaming B to itself must not drop the
    // entry as a clash with its own name.
    EXPECT_EQ(m.renamingKey("Q", "D").keys(), (KeyList{"A", "B", "C"}));
    EXPECT_EQ(m.renamingKey("B", "B").values(), (std::vector<int>{1, 2, 3}));

    // Onto an existing key: the renamed entry takes it over at its own place, each key stays once.
    const OrderedMap<int> merged = m.renamingKey("C", "A");
    // A's old value 1 is gone; C's value 3 now stands under A, behind B.
    EXPECT_EQ(merged.keys(), (KeyList{"B", "A"}));
    EXPECT_EQ(merged.values(), (std::vector<int>{2, 3}));
    EXPECT_EQ(merged.dict().size(), 2u);
}

TEST(OrderedMapTest, IsAValueOverSharedObjects) {
    struct Figure {
        std::string name;
    };
    OrderedMap<std::shared_ptr<Figure>> figures;
    auto hero = std::make_shared<Figure>(Figure{"HERO"});
    figures.setValue(hero, "HERO");
    // Copying the map copies the pointers, so both maps refer to one Figure, yet removing the
    // entry from the copy leaves the first map's entry alone.
    OrderedMap<std::shared_ptr<Figure>> copy = figures;
    copy.setValue(std::nullopt, "HERO");
    EXPECT_EQ(figures.keys(), (KeyList{"HERO"}));
    EXPECT_EQ(*figures.find("HERO"), hero);

    OrderedMap<std::vector<std::string>> entries;
    entries.setValue(std::vector<std::string>{"K1"}, "LIST");
    // find gives a pointer to the stored value itself, so an edit through it shows up in values().
    entries.find("LIST")->push_back("K2");
    EXPECT_EQ(entries.values(), (std::vector<std::vector<std::string>>{{"K1", "K2"}}));
}

TEST(OrderedMapTest, ValuesByPlaceFollowTheKeys) {
    const auto byPlace = [](const OrderedMap<int>& m) {
        std::vector<int> out;
        for (std::size_t i = 0; i < m.size(); ++i) out.push_back(m.valueAt(i));
        return out;
    };
    OrderedMap<int> m = abc();
    for (int i = 0; i < 100; ++i) m.setValue(i, GameText::concat({"K", std::to_string(i)})); // grows the table past rehashing
    // B moves to the end while A keeps the front: of the 103 entries, place 0 reads 30 and the
    // last reads 20.
    m.setValue(std::nullopt, "B");
    m.setValue(20, "B");
    m.setValue(30, "A");
    EXPECT_EQ(byPlace(m), m.values());
    EXPECT_EQ(byPlace(m).front(), 30);
    EXPECT_EQ(byPlace(m).back(), 20);

    // A copy reads its own values, not the original's.
    OrderedMap<int> copy = m;
    m.setValue(-1, "A");
    copy.valueAt(0) = 7;
    EXPECT_EQ(m.valueAt(0), -1);
    EXPECT_EQ(copy.valueAt(0), 7);
    EXPECT_EQ(*copy.find("A"), 7);
    copy = m;
    EXPECT_EQ(copy.valueAt(0), -1);
    OrderedMap<int> moved = std::move(copy);
    EXPECT_EQ(byPlace(moved), m.values());

    // m begins with A, C here. The rename drops A's old entry, so C's value 3 moves up to place 0.
    const OrderedMap<int> renamed = m.renamingKey("C", "A");
    EXPECT_EQ(byPlace(renamed), renamed.values());
    EXPECT_EQ(renamed.valueAt(0), 3);
}
