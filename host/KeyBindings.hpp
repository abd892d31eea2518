#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tarnveil {

// The player's assignment of physical keys (USB HID keyboard usages) to the game's 27 controls, two slots each.
class KeyBindings {
public:
    struct Output {
        enum class Kind { scan, modifier };
        Kind kind = Kind::scan;
        // A DOS scan code, or the game's modifier bits.
        std::int64_t value = 0;

        static constexpr Output scan(std::int64_t code) { return {Kind::scan, code}; }
        static constexpr Output modifier(std::int64_t bits) { return {Kind::modifier, bits}; }
        bool isScan() const { return kind == Kind::scan; }
        bool isModifier() const { return kind == Kind::modifier; }
        bool operator==(const Output&) const = default;
    };

    struct Control {
        std::string id;
        std::string title;
        std::string group;
        Output output;
        std::vector<std::uint16_t> defaults;
    };

    static constexpr int slots = 2;
    using Slots = std::array<std::optional<std::uint16_t>, slots>;
    using PropertyList = std::map<std::string, std::vector<std::int64_t>>;

    // In table order, which is also the order of lookup and of the settings overlay.
    static const std::vector<Control>& controls();
    static const std::set<std::uint16_t>& modifierUsages();
    // Escape, Caps Lock and the two command keys can never be bound.
    static const std::set<std::uint16_t>& reserved();
    static const Control* control(const std::string& id);

    // The factory keys.
    KeyBindings();
    // The stored form: an empty slot is -1, values outside 0…65535 and beyond two are ignored.
    explicit KeyBindings(const PropertyList& stored);

    PropertyList propertyList() const;
    const std::map<std::string, Slots>& keys() const { return keys_; }
    std::optional<std::uint16_t> key(const std::string& id, int slot) const;

    // Steals the usage from every slot that holds it; 0, reserved usages, unknown ids and bad slots change nothing.
    void bind(std::optional<std::uint16_t> usage, const std::string& id, int slot);

    const Control* controlFor(std::uint16_t usage) const;
    std::optional<std::int64_t> scan(std::uint16_t usage) const;
    // Escape is the DOS Escape code while the keyboard is captured.
    std::optional<std::int64_t> capturedScan(std::uint16_t usage) const;
    bool isModifier(std::uint16_t usage) const;
    std::int64_t mods(const std::set<std::uint16_t>& held) const;

    bool operator==(const KeyBindings&) const = default;

private:
    std::map<std::string, Slots> keys_;
};

// The scan codes letters and digits give inside the monitor screens and the options dialog, whatever the bindings.
namespace MonitorKeys {
std::optional<std::int64_t> scan(std::uint16_t usage);
const std::map<std::uint16_t, std::int64_t>& table();
} // namespace MonitorKeys

} // namespace tarnveil
