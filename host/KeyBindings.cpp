/*
 * Maps physical keys to the game's controls and the controls to scan codes or modifier bits. A
 * fixed table lists the controls with their factory keys, and each KeyBindings object holds two
 * key slots per control, keyed by control id. Changes go through bind, which keeps a key in at
 * most one slot, so a lookup by key has one answer. Stored settings are replayed through bind on
 * top of the factory keys. A separate fixed table gives letters and digits their codes for typing
 * on screens.
 */
#include "host/KeyBindings.hpp"

#include <algorithm>

namespace tarnveil {

namespace {

using Output = KeyBindings::Output;

// The ids are also the keys of the stored settings, so a renamed id no longer finds the player's
// saved keys. No factory key may appear twice, since the default constructor copies them without
// bind's check. The modifier masks 12, 48 and 192 share no bits and can be combined freely: all
// three give 252.
std::vector<KeyBindings::Control> buildControls() {
    return {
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
}

std::map<std::uint16_t, std::int64_t> buildMonitorKeys() {
    // Letters A-Z (usages 4-29), then the digits 1-9 and 0 (usages 30-39).
    constexpr std::int64_t letters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                          49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
    std::map<std::uint16_t, std::int64_t> table;
    // The array is in alphabetical order, matching the usages: Q is usage 20, index 16, code 16.
    for (std::uint16_t i = 0; i < 26; ++i) table.emplace(static_cast<std::uint16_t>(4 + i), letters[i]);
    // Digits run in sequence with 0 last: usage 30 (the 1) gives 2, and usage 39 (the 0) gives 11.
    for (std::uint16_t i = 0; i < 10; ++i) table.emplace(static_cast<std::uint16_t>(30 + i), 2 + i);
    return table;
}

} // namespace

// Built once on first use and unchanged afterwards, so the Control pointers handed out by control
// and controlFor stay valid while the program runs.
const std::vector<KeyBindings::Control>& KeyBindings::controls() {
    static const std::vector<Control> table = buildControls();
    return table;
}

// Left and right Ctrl, Shift and Alt. The command keys 227 and 231 are left out; they are in
// reserved instead.
const std::set<std::uint16_t>& KeyBindings::modifierUsages() {
    static const std::set<std::uint16_t> usages{224, 225, 226, 228, 229, 230};
    return usages;
}

const std::set<std::uint16_t>& KeyBindings::reserved() {
    static const std::set<std::uint16_t> usages{41, 57, 227, 231};
    return usages;
}

const KeyBindings::Control* KeyBindings::control(const std::string& id) {
    for (const Control& control : controls())
        if (control.id == id) return &control;
    return nullptr;
}

KeyBindings::KeyBindings() {
    for (const Control& control : controls()) {
        // The index operator creates the entry, so every control has one even with a slot empty.
        // bind depends on this, as it rejects ids it can't find.
        Slots& slots = keys_[control.id];
        for (std::size_t i = 0; i < control.defaults.size() && i < slots.size(); ++i) slots[i] = control.defaults[i];
    }
}

// Controls missing from the stored list keep their factory keys, unless a stored binding takes one
// of them: storing usage 4 under use leaves kick with 224 alone. If two controls store the same
// key, the one later in the table gets it.
KeyBindings::KeyBindings(const PropertyList& stored) : KeyBindings() {
    if (stored.empty()) return;
    for (const Control& control : controls()) {
        auto entry = stored.find(control.id);
        if (entry == stored.end()) continue;
        // Cleared before binding, so a stored -1 leaves the slot empty instead of bringing the
        // factory key back.
        keys_[control.id] = Slots{};
        const auto& values = entry->second;
        for (int slot = 0; slot < slots && slot < static_cast<int>(values.size()); ++slot) {
            const std::int64_t value = values[static_cast<std::size_t>(slot)];
            // Checked before narrowing to 16 bits, where 65540 would turn into 4. A zero passes
            // here but is refused by bind.
            if (value >= 0 && value <= 65535) bind(static_cast<std::uint16_t>(value), control.id, slot);
        }
    }
}

KeyBindings::PropertyList KeyBindings::propertyList() const {
    PropertyList list;
    for (const auto& [id, slots] : keys_) {
        auto& values = list[id];
        // Both slots are written, with -1 holding an empty one's place, so the second key stays
        // second on reading. The factory keys of use become 44, -1.
        for (const auto& usage : slots) values.push_back(usage ? static_cast<std::int64_t>(*usage) : -1);
    }
    return list;
}

// An empty slot, an unknown id and a bad slot number all give the same empty result.
std::optional<std::uint16_t> KeyBindings::key(const std::string& id, int slot) const {
    auto entry = keys_.find(id);
    if (entry == keys_.end() || slot < 0 || slot >= slots) return std::nullopt;
    return entry->second[static_cast<std::size_t>(slot)];
}

void KeyBindings::bind(std::optional<std::uint16_t> usage, const std::string& id, int slot) {
    auto entry = keys_.find(id);
    if (entry == keys_.end() || slot < 0 || slot >= slots) return;
    // No usage means clearing this slot; the other slot is left alone.
    if (!usage) {
        entry->second[static_cast<std::size_t>(slot)].reset();
        return;
    }
    if (*usage == 0 || reserved().count(*usage)) return;
    // Stealing must precede the assignment, or it would wipe the new value too. Binding 44 to slot
    // 1 of pickup empties that key's slot in use and replaces 88, leaving pickup with 40 and 44.
    for (auto& [other, held] : keys_)
        for (auto& value : held)
            if (value == usage) value.reset();
    entry->second[static_cast<std::size_t>(slot)] = usage;
}

// Returns null for an unbound key. The usage is wrapped in an optional for the comparison, so
// empty slots don't match, not even for usage 0.
const KeyBindings::Control* KeyBindings::controlFor(std::uint16_t usage) const {
    for (const Control& control : controls()) {
        auto entry = keys_.find(control.id);
        if (entry == keys_.end()) continue;
        const Slots& held = entry->second;
        if (std::find(held.begin(), held.end(), std::optional<std::uint16_t>(usage)) != held.end()) return &control;
    }
    return nullptr;
}

std::optional<std::int64_t> KeyBindings::scan(std::uint16_t usage) const {
    const Control* control = controlFor(usage);
    if (!control || !control->output.isScan()) return std::nullopt;
    return control->output.value;
}

std::optional<std::int64_t> KeyBindings::capturedScan(std::uint16_t usage) const {
    // Tested first because Escape is reserved, so the ordinary lookup would find nothing for it.
    if (usage == 41) return 1;
    return scan(usage);
}

bool KeyBindings::isModifier(std::uint16_t usage) const {
    const Control* control = controlFor(usage);
    return control && control->output.isModifier();
}

// Joins the bits with OR, so two keys of one control count once: with the factory keys both Shifts
// give 12, and Shift with Ctrl gives 60. Other held keys add nothing.
std::int64_t KeyBindings::mods(const std::set<std::uint16_t>& held) const {
    std::int64_t bits = 0;
    for (std::uint16_t usage : held) {
        const Control* control = controlFor(usage);
        if (control && control->output.isModifier()) bits |= control->output.value;
    }
    return bits;
}

namespace MonitorKeys {

const std::map<std::uint16_t, std::int64_t>& table() {
    static const std::map<std::uint16_t, std::int64_t> keys = buildMonitorKeys();
    return keys;
}

// Independent of the player's bindings; keys other than letters and the digit row give no code.
std::optional<std::int64_t> scan(std::uint16_t usage) {
    auto entry = table().find(usage);
    if (entry == table().end()) return std::nullopt;
    return entry->second;
}

} // namespace MonitorKeys

} // namespace tarnveil
