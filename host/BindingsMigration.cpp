/*
 * Reads the stored key bindings and converts those saved as macOS key codes to HID usages. load()
 * prefers the current dictionary; when only the older one exists, its codes go through
 * usagesFromMac() and the table in toUsage(), and the result is stored so that later loads take
 * the first path. On both paths integerList() checks the JSON lists first.
 */
#include "host/BindingsMigration.hpp"

#include "core/world/SettingsStore.hpp"

namespace tarnveil {

namespace MacKeyCodes {

const std::map<std::uint16_t, std::uint16_t>& toUsage() {
    static const std::map<std::uint16_t, std::uint16_t> table{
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
    return table;
}

const std::map<std::uint16_t, std::uint16_t>& toKeyCode() {
    static const std::map<std::uint16_t, std::uint16_t> table = [] {
        std::map<std::uint16_t, std::uint16_t> inverse;
        // The reverse table is derived, so the two cannot disagree. emplace keeps the first entry:
        // were two codes to share a usage, the lower code would win.
        for (const auto& [code, usage] : toUsage()) inverse.emplace(usage, code);
        return inverse;
    }();
    return table;
}

std::optional<std::uint16_t> usage(std::uint16_t keyCode) {
    auto entry = toUsage().find(keyCode);
    if (entry == toUsage().end()) return std::nullopt;
    return entry->second;
}

std::optional<std::uint16_t> keyCode(std::uint16_t usage) {
    auto entry = toKeyCode().find(usage);
    if (entry == toKeyCode().end()) return std::nullopt;
    return entry->second;
}

} // namespace MacKeyCodes

namespace BindingsMigration {

namespace {

// None unless the value is an array of integers: one fraction or text rejects the whole list,
// while an empty array gives an empty list.
std::optional<std::vector<std::int64_t>> integerList(const nlohmann::json& value) {
    if (!value.is_array()) return std::nullopt;
    std::vector<std::int64_t> list;
    for (const auto& element : value) {
        // is_number_integer() is true for unsigned values too, so this test has to come first.
        // 65535 is kept and 70000 becomes -1, which holds its place in the list.
        if (element.is_number_unsigned()) {
            // Beyond the signed range is beyond every usage anyway.
            const std::uint64_t big = element.get<std::uint64_t>();
            list.push_back(big > 65535 ? -1 : static_cast<std::int64_t>(big));
        } else if (element.is_number_integer()) {
            list.push_back(element.get<std::int64_t>());
        } else {
            return std::nullopt;
        }
    }
    return list;
}

} // namespace

KeyBindings load(SettingsStore& store) {
    // A dictionary that is present but empty still counts as current, so the older bindings are
    // not consulted.
    if (auto current = store.dictionary(key)) {
        // One damaged member costs only that control its stored keys, not every binding.
        KeyBindings::PropertyList stored;
        for (const auto& [id, value] : *current)
            if (auto list = integerList(value)) stored.emplace(id, std::move(*list));
        return KeyBindings(stored);
    }
    auto older = store.dictionary(macKey);
    if (!older) return KeyBindings();
    KeyBindings::PropertyList mac;
    for (const auto& [id, value] : *older) {
        auto list = integerList(value);
        // Unlike above, one damaged list gives up the whole conversion. Nothing is stored, so the
        // next load tries again.
        if (!list) return KeyBindings();
        mac.emplace(id, std::move(*list));
    }
    KeyBindings bindings(usagesFromMac(mac));
    nlohmann::json converted = nlohmann::json::object();
    for (const auto& [id, list] : bindings.propertyList()) converted[id] = list;
    store.set(std::move(converted), key);
    return bindings;
}

KeyBindings::PropertyList usagesFromMac(const KeyBindings::PropertyList& mac) {
    KeyBindings::PropertyList usages;
    for (const auto& [id, codes] : mac) {
        // Creates the entry even when there are no codes, so an empty list stays an empty list.
        auto& list = usages[id];
        for (std::int64_t code : codes) {
            std::optional<std::uint16_t> found;
            // The range check comes before the cast, which would wrap 65536 to 0 and find usage 4.
            // The codes {0, 52, -1} become {4, -1, -1}.
            if (code >= 0 && code <= 65535) found = MacKeyCodes::usage(static_cast<std::uint16_t>(code));
            list.push_back(found ? static_cast<std::int64_t>(*found) : -1);
        }
    }
    return usages;
}

} // namespace BindingsMigration

} // namespace tarnveil
