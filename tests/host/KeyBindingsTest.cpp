/*
 * Checks the table of controls, the two key slots each control has, and the stored form they are
 * read from and written to. A lookup goes from usage to control to that control's output, either a
 * scan code or modifier bits, so a usage may sit in only one slot at a time. Binding keeps to this
 * by taking a key out of its old slot, and the tests check it again after changes. The last test
 * covers a separate table for typing letters and digits, which takes no bindings.
 */
#include <gtest/gtest.h>

#include "host/KeyBindings.hpp"

using namespace tarnveil;

namespace {

using Slots = KeyBindings::Slots;
using Output = KeyBindings::Output;
// A slot without a key is nullopt and not usage 0, which cannot be bound.
constexpr std::nullopt_t empty = std::nullopt;

Slots slots(std::optional<std::uint16_t> first, std::optional<std::uint16_t> second) { return Slots{first, second}; }

// Every usage held anywhere, counted: the invariant says each at most once, never 0 or reserved.
void expectInvariant(const KeyBindings& bindings) {
    // Counted across all controls, because a usage in two slots would leave controlFor with two
    // answers.
    std::map<std::uint16_t, int> seen;
    for (const auto& [id, held] : bindings.keys())
        for (const auto& usage : held)
            if (usage) ++seen[*usage];
    for (const auto& [usage, count] : seen) {
        EXPECT_EQ(count, 1) << usage;
        EXPECT_NE(usage, 0);
        EXPECT_FALSE(KeyBindings::reserved().count(usage)) << usage;
    }
}

} // namespace

// Controls are compared by index, so a control that is added or moved needs the same change at the
// same place in this list.
TEST(KeyBindingsTest, ControlTableInOrder) {
    const struct {
        const char* id;
        const char* title;
        const char* group;
        // Scan and modifier outputs differ even when their numbers are equal. The modifier values
        // 12, 48 and 192 share no bits, so they can be combined.
        Output output;
        // First slot, then second; a control with one default starts with its second slot empty.
        std::vector<std::uint16_t> defaults;
    } expected[] = {
        {"forward", "Walk Forward / Attack 8", "Movement", Output::scan(72), {82, 96}},
        {"back", "Walk Back / Attack 2", "Movement", Output::scan(80), {81, 90}},
        {"turnLeft", "Turn Left / Attack 4", "Movement", Output::scan(75), {80, 92}},
        {"turnRight", "Turn Right / Attack 6", "Movement", Output::scan(77), {79, 94}},
        {"forwardLeft", "Walk Forward (Home) / Attack 7", "Movement", Output::scan(71), {74, 95}},
        {"forwardRight", "Walk Forward (Page Up) / Attack 9", "Movement", Output::scan(73), {75, 97}},
        {"sidestepLeft", "Sidestep Left / Attack 1", "Movement", Output::scan(79), {77, 89}},
        {"sidestepRight", "Sidestep Right / Attack 3", "Movement", Output::scan(81), {78, 91}},
        {"run", "Run (Shift)", "Movement", Output::modifier(12), {225, 229}},
        {"combat", "Combat Mode On/Off", "Combat", Output::scan(46), {6}},
        {"kick", "Kicks: Hold with a Direction (Ctrl)", "Combat", Output::modifier(48), {4, 224}},
        {"punch", "Punches: Hold with a Direction (Alt)", "Combat", Output::modifier(192), {226, 230}},
        {"shoot", "Shoot (Keypad 5)", "Combat", Output::scan(76), {56, 93}},
        {"use", "Use", "Items", Output::scan(57), {44}},
        {"pickup", "Pick Up / Put Down", "Items", Output::scan(28), {40, 88}},
        {"pimm", "Personal Monitor", "Monitor", Output::scan(25), {19}},
        {"inventory", "Inventory", "Monitor", Output::scan(23), {12}},
        {"diagnostics", "Diagnostics", "Monitor", Output::scan(32), {7}},
        {"journal", "Journal", "Monitor", Output::scan(36), {13}},
        {"options", "Options", "Game", Output::scan(24), {18}},
        {"save", "Save", "Game", Output::scan(31), {22}},
        {"load", "Load", "Game", Output::scan(38), {15}},
        {"credits", "Credits", "Game", Output::scan(19), {21}},
        {"exit", "Exit (with Alt)", "Game", Output::scan(45), {27}},
        {"version", "Version (with Alt)", "Game", Output::scan(47), {25}},
        {"gammaDown", "Darker (with Shift or Alt)", "Game", Output::scan(51), {54, 86}},
        {"gammaUp", "Brighter (with Shift or Alt)", "Game", Output::scan(52), {55, 87}},
    };
    const auto& controls = KeyBindings::controls();
    ASSERT_EQ(controls.size(), std::size(expected));
    for (std::size_t i = 0; i < controls.size(); ++i) {
        EXPECT_EQ(controls[i].id, expected[i].id) << i;
        EXPECT_EQ(controls[i].title, expected[i].title) << i;
        EXPECT_EQ(controls[i].group, expected[i].group) << i;
        EXPECT_EQ(controls[i].output, expected[i].output) << i;
        EXPECT_EQ(controls[i].defaults, expected[i].defaults) << i;
        // Compares addresses: control has to return the table's own entry and not a copy.
        EXPECT_EQ(KeyBindings::control(expected[i].id), &controls[i]);
    }
    EXPECT_EQ(KeyBindings::control("nothing"), nullptr);
    EXPECT_NE(Output::scan(12), Output::modifier(12));
    // Goes by the key and not by its binding: 4 is a default key of kick but is not in the set.
    // 227 and 231 are left out as well, being reserved.
    EXPECT_EQ(KeyBindings::modifierUsages(), (std::set<std::uint16_t>{224, 225, 226, 228, 229, 230}));
    EXPECT_EQ(KeyBindings::reserved(), (std::set<std::uint16_t>{41, 57, 227, 231}));
    EXPECT_EQ(KeyBindings::slots, 2);
}

TEST(KeyBindingsTest, DefaultsAndLookups) {
    KeyBindings bindings;
    expectInvariant(bindings);
    EXPECT_EQ(bindings.keys().size(), 27u);
    EXPECT_EQ(bindings.keys().at("forward"), slots(82, 96));
    EXPECT_EQ(bindings.keys().at("combat"), slots(6, empty));
    EXPECT_EQ(bindings.key("forward", 1), 96);
    EXPECT_EQ(bindings.key("combat", 1), empty);
    EXPECT_EQ(bindings.key("nothing", 0), empty);

    EXPECT_EQ(bindings.mods({225, 82}), 12);
    // 4 gives 48, 226 gives 192 and 229 gives 12, together 252.
    EXPECT_EQ(bindings.mods({4, 226, 229}), 12 | 48 | 192);
    EXPECT_EQ(bindings.mods({82, 200}), 0);

    EXPECT_EQ(bindings.controlFor(82)->id, "forward");
    EXPECT_EQ(bindings.controlFor(200), nullptr);
    EXPECT_EQ(bindings.scan(82), 72);
    EXPECT_EQ(bindings.scan(225), empty); // a modifier control has no scan
    EXPECT_EQ(bindings.scan(200), empty);
    EXPECT_TRUE(bindings.isModifier(224));
    EXPECT_FALSE(bindings.isModifier(82));
    EXPECT_FALSE(bindings.isModifier(200));
    // Escape is reserved and has no control, yet a capture gets scan 1 for it. 44 gives the scan
    // of its control, and a usage without a control gives nothing.
    EXPECT_EQ(bindings.capturedScan(41), 1);
    EXPECT_EQ(bindings.capturedScan(44), 57);
    EXPECT_EQ(bindings.capturedScan(200), empty);
}

TEST(KeyBindingsTest, BindStealsAndIgnoresWhatCannotBeBound) {
    KeyBindings bindings;
    // 82 leaves forward and takes slot 0 of back. The 81 it replaces does not move into another
    // slot of back, and forward's 96 does not move up into the gap.
    bindings.bind(82, "back", 0);
    EXPECT_EQ(bindings.keys().at("back"), slots(82, 90));
    EXPECT_EQ(bindings.keys().at("forward"), slots(empty, 96));
    EXPECT_EQ(bindings.controlFor(82)->id, "back");
    expectInvariant(bindings);

    // A control's second key bound to its own first key moves it.
    bindings.bind(90, "back", 0);
    EXPECT_EQ(bindings.keys().at("back"), slots(90, empty));

    const KeyBindings defaults;
    // Refusal has to come before stealing. 4 belongs to kick, so binding it to slot 2 or to an
    // unknown id must not take it away first; comparing with the defaults would show the loss.
    const struct {
        std::optional<std::uint16_t> usage;
        const char* id;
        int slot;
    } ignored[] = {{41, "use", 0}, {57, "use", 0}, {227, "use", 1}, {231, "use", 1}, {0, "use", 0},
                   {4, "use", 2},  {4, "use", -1}, {4, "nothing", 0}};
    for (const auto& c : ignored) {
        KeyBindings changed;
        changed.bind(c.usage, c.id, c.slot);
        EXPECT_EQ(changed, defaults) << (c.usage ? *c.usage : -1) << " " << c.id << " " << c.slot;
    }

    KeyBindings cleared;
    // An empty usage clears the slot, where 0 is ignored. 44 was the only key of use, so it now
    // leads to no control.
    cleared.bind(empty, "use", 0);
    EXPECT_EQ(cleared.keys().at("use"), slots(empty, empty));
    EXPECT_EQ(cleared.controlFor(44), nullptr);
}

TEST(KeyBindingsTest, StoredFormReadAndWritten) {
    const KeyBindings defaults;
    // A control missing from the stored list keeps its defaults, so an empty list gives the
    // default bindings.
    EXPECT_EQ(KeyBindings(KeyBindings::PropertyList{}), defaults);

    // -1 marks an empty slot. 70000 is more than the 65535 a 16-bit usage can hold and has to be
    // dropped before narrowing, which would turn it into 4464.
    KeyBindings cleared({{"forward", {-1, 70000}}});
    EXPECT_EQ(cleared.keys().at("forward"), slots(empty, empty));
    for (const auto& control : KeyBindings::controls()) {
        if (control.id == "forward") continue;
        EXPECT_EQ(cleared.keys().at(control.id), defaults.keys().at(control.id)) << control.id;
    }

    // A listed key wins over a default: 81 leaves back, whose 90 stays in slot 1. The single value
    // also empties forward's second slot, so 96 does not survive.
    KeyBindings stolen({{"forward", {81}}});
    EXPECT_EQ(stolen.keys().at("forward"), slots(81, empty));
    EXPECT_EQ(stolen.keys().at("back"), slots(empty, 90));
    expectInvariant(stolen);

    // Zero, reserved keys and a third value are dropped; an unknown id is ignored.
    KeyBindings filtered({{"use", {0, 41, 44}}, {"nothing", {4}}, {"combat", {6, 7, 8}}});
    // Values keep their positions: the first two are dropped and leave gaps, and 44 in third place
    // does not move up to fill them.
    EXPECT_EQ(filtered.keys().at("use"), slots(empty, empty));
    EXPECT_EQ(filtered.keys().at("combat"), slots(6, 7));
    EXPECT_EQ(filtered.keys().at("diagnostics"), slots(empty, empty)); // 7 taken by a later control
    expectInvariant(filtered);

    const auto list = defaults.propertyList();
    // Every control is written, with -1 for an empty slot. If a cleared control were left out,
    // reading the list would bring its defaults back.
    EXPECT_EQ(list.size(), 27u);
    for (const auto& [id, values] : list) EXPECT_EQ(values.size(), 2u) << id;
    EXPECT_EQ(list.at("combat"), (std::vector<std::int64_t>{6, -1}));
    EXPECT_EQ(list.at("forward"), (std::vector<std::int64_t>{82, 96}));
    // back is written as -1, 90, which keeps its remaining key in slot 1 on the way back.
    EXPECT_EQ(KeyBindings(stolen.propertyList()), stolen);
}

// Usages 4 to 39 run through the letters and then the digits without a gap, but the scan codes
// follow the keyboard's rows, so there is no fixed offset between the two and a table is needed.
TEST(KeyBindingsTest, MonitorKeysTable) {
    const std::map<std::uint16_t, std::int64_t> expected{
        {4, 30},  {5, 48},  {6, 46},  {7, 32},  {8, 18},  {9, 33},  {10, 34}, {11, 35}, {12, 23},
        {13, 36}, {14, 37}, {15, 38}, {16, 50}, {17, 49}, {18, 24}, {19, 25}, {20, 16}, {21, 19},
        {22, 31}, {23, 20}, {24, 22}, {25, 47}, {26, 17}, {27, 45}, {28, 21}, {29, 44}, {30, 2},
        {31, 3},  {32, 4},  {33, 5},  {34, 6},  {35, 7},  {36, 8},  {37, 9},  {38, 10}, {39, 11},
    };
    EXPECT_EQ(MonitorKeys::table(), expected);
    // Goes past both ends of the table, so usages outside it are shown to give no scan.
    for (std::uint32_t usage = 0; usage < 256; ++usage) {
        auto entry = expected.find(static_cast<std::uint16_t>(usage));
        EXPECT_EQ(MonitorKeys::scan(static_cast<std::uint16_t>(usage)),
                  entry == expected.end() ? std::nullopt : std::optional<std::int64_t>(entry->second))
            << usage;
    }
    // Escape types nothing; the router sends it to a monitor as a named key.
    EXPECT_EQ(MonitorKeys::scan(41), empty);
}
