/*
 * Checks how stored key bindings are read and how an older form, holding Mac key codes, is turned
 * into usages. MacKeyCodes supplies the two-way table, usagesFromMac converts a whole property
 * list with it, and load chooses between the two stored forms. The current key wins when it is
 * present; otherwise the older one is converted and the result stored under the current key, with
 * the older entry left in place. MemoryStore stands for the settings store, so each test can
 * inspect what load wrote.
 */
#include <gtest/gtest.h>

#include "host/BindingsMigration.hpp"
#include "host/MemoryStore.hpp"

using namespace tarnveil;
using nlohmann::json;

TEST(BindingsMigrationTest, MacKeyCodeTableAndItsInverse) {
    const std::vector<std::pair<std::uint16_t, std::uint16_t>> pairs{
        {0, 4}, {11, 5}, {8, 6}, {2, 7}, {14, 8}, {3, 9}, {5, 10}, {4, 11}, {34, 12}, {38, 13}, {40, 14}, {37, 15},
        {46, 16}, {45, 17}, {31, 18}, {35, 19}, {12, 20}, {15, 21}, {1, 22}, {17, 23}, {32, 24}, {9, 25}, {13, 26},
        {7, 27}, {16, 28}, {6, 29}, {18, 30}, {19, 31}, {20, 32}, {21, 33}, {23, 34}, {22, 35}, {26, 36}, {28, 37},
        {25, 38}, {29, 39}, {36, 40}, {53, 41}, {51, 42}, {48, 43}, {49, 44}, {27, 45}, {24, 46}, {33, 47},
        {30, 48}, {42, 49}, {41, 51}, {39, 52}, {50, 53}, {43, 54}, {47, 55}, {44, 56}, {57, 57}, {122, 58},
        {120, 59}, {99, 60}, {118, 61}, {96, 62}, {97, 63}, {98, 64}, {100, 65}, {101, 66}, {109, 67}, {103, 68},
        {111, 69}, {114, 73}, {115, 74}, {116, 75}, {117, 76}, {119, 77}, {121, 78}, {124, 79}, {123, 80},
        {125, 81}, {126, 82}, {71, 83}, {75, 84}, {67, 85}, {78, 86}, {69, 87}, {76, 88}, {83, 89}, {84, 90},
        {85, 91}, {86, 92}, {87, 93}, {88, 94}, {89, 95}, {91, 96}, {92, 97}, {82, 98}, {65, 99}, {81, 103},
        {10, 100}, {110, 101}, {105, 104}, {107, 105}, {113, 106}, {106, 107}, {64, 108}, {79, 109}, {80, 110},
        {90, 111}, {74, 127}, {72, 128}, {73, 129}, {95, 133}, {94, 135}, {93, 137}, {104, 144}, {102, 145},
        {59, 224}, {56, 225}, {58, 226}, {55, 227}, {62, 228}, {60, 229}, {61, 230}, {54, 231}
    };
    // The size checks and the loop together prove a one-to-one table: two codes sharing a usage
    // would leave the inverse with fewer than 119 entries.
    ASSERT_EQ(pairs.size(), 119u);
    EXPECT_EQ(MacKeyCodes::toUsage(), (std::map<std::uint16_t, std::uint16_t>(pairs.begin(), pairs.end())));
    ASSERT_EQ(MacKeyCodes::toKeyCode().size(), 119u);
    for (const auto& [code, usage] : pairs) {
        EXPECT_EQ(MacKeyCodes::usage(code), usage) << code;
        EXPECT_EQ(MacKeyCodes::keyCode(usage), code) << usage;
    }
    // 52 occurs in the table as a usage but not as a code, and 50 as a code but not as a usage, so
    // a lookup in the wrong direction would find something here.
    EXPECT_EQ(MacKeyCodes::usage(52), std::nullopt);
    EXPECT_EQ(MacKeyCodes::keyCode(50), std::nullopt);
}

TEST(BindingsMigrationTest, MacCodesBecomeUsages) {
    // Anything without a usage becomes -1 and keeps its place, so the slots after it do not shift:
    // 52 is not in the table, -3 is negative and 70000 is above the 16-bit limit of 65535, yet 91
    // still arrives as 96 in fifth place.
    EXPECT_EQ(BindingsMigration::usagesFromMac({{"use", {49}}, {"forward", {126, 52, -3, 70000, 91}}}),
              (KeyBindings::PropertyList{{"use", {44}}, {"forward", {82, -1, -1, -1, 96}}}));
}

TEST(BindingsMigrationTest, OlderFormConvertedOnceAndKept) {
    MemoryStore store;
    const json older = {{"use", {49}}, {"combat", {52, 8}}};
    store.set(older, BindingsMigration::macKey);

    KeyBindings bindings = BindingsMigration::load(store);
    EXPECT_EQ(bindings.keys().at("use"), (KeyBindings::Slots{44, std::nullopt}));
    // The unknown code 52 leaves the first slot empty and 8 stays in the second as 6. An action
    // missing from the older form, such as "forward", gets its default.
    EXPECT_EQ(bindings.keys().at("combat"), (KeyBindings::Slots{std::nullopt, 6}));
    EXPECT_EQ(bindings.keys().at("forward"), (KeyBindings::Slots{82, 96}));

    auto written = store.dictionary(BindingsMigration::key);
    ASSERT_TRUE(written);
    // All 27 actions are written, not just the two that were stored, with -1 for an empty slot.
    EXPECT_EQ(written->size(), 27u);
    EXPECT_EQ(written->at("use"), json({44, -1}));
    EXPECT_EQ(written->at("combat"), json({-1, 6}));
    EXPECT_EQ(store.object(BindingsMigration::macKey), older);

    // Once converted, the current key is what is read, and it is not written again.
    store.set(json({{"use", {49}}}), BindingsMigration::macKey);
    const auto before = *store.object(BindingsMigration::key);
    EXPECT_EQ(BindingsMigration::load(store), bindings);
    EXPECT_EQ(*store.object(BindingsMigration::key), before);
}

TEST(BindingsMigrationTest, StoredFormsThatFallBack) {
    const KeyBindings defaults;
    KeyBindings movedUse;
    // Matches the stored form {4, -1}: usage 4 in the first slot, the second emptied.
    movedUse.bind(4, "use", 0);
    movedUse.bind(std::nullopt, "use", 1);

    // The two forms treat bad members differently. In the current form a bad member falls back
    // alone, so "use" keeps {4, -1} beside three broken neighbours. In the older form one bad
    // member discards the whole list: {0} would convert to 4, yet the defaults are expected.
    const struct {
        const char* name;
        json current; // null: absent
        json older;
        KeyBindings expected;
    } cases[] = {
        {"nothing stored", nullptr, nullptr, defaults},
        {"current not an object", json::array({1}), nullptr, defaults},
        {"current read", {{"use", {4, -1}}}, nullptr, movedUse},
        {"one bad member keeps the others",
         {{"use", {4, -1}}, {"forward", "Up"}, {"back", {81, 2.5}}, {"combat", json::array({true})}},
         nullptr,
         movedUse},
        {"older with a bad member", nullptr, {{"use", {0}}, {"forward", "x"}}, defaults},
        {"older not an object", nullptr, "keys", defaults},
    };
    for (const auto& c : cases) {
        MemoryStore store;
        if (!c.current.is_null()) store.set(c.current, BindingsMigration::key);
        if (!c.older.is_null()) store.set(c.older, BindingsMigration::macKey);
        EXPECT_EQ(BindingsMigration::load(store), c.expected) << c.name;
        // Falling back writes nothing: the current key exists afterwards only if it was stored
        // before.
        EXPECT_EQ(store.object(BindingsMigration::key).has_value(), !c.current.is_null()) << c.name;
    }
}
