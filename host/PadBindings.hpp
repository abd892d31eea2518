#pragma once

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tarnveil {

class SettingsStore;

// The gamepad's twelve bindable buttons; the face buttons by position (bottom, right, left, top).
enum class PadButton { a, b, x, y, leftShoulder, rightShoulder, leftTrigger, rightTrigger, leftStick, rightStick, menu, options };

inline constexpr std::array<PadButton, 12> allPadButtons{
    PadButton::a,           PadButton::b,           PadButton::x,          PadButton::y,
    PadButton::leftShoulder, PadButton::rightShoulder, PadButton::leftTrigger, PadButton::rightTrigger,
    PadButton::leftStick,   PadButton::rightStick,  PadButton::menu,       PadButton::options,
};

std::string_view rawValue(PadButton button);
std::string_view title(PadButton button);
// Exactly one of the twelve raw values, else none.
std::optional<PadButton> padButtonFromRawValue(std::string_view raw);

// The player's assignment of gamepad buttons to the controls other than the eight stick directions.
class PadBindings {
public:
    using PropertyList = std::map<std::string, std::string>;

    // Clockwise from straight ahead; reached only through the stick, never bound to a button.
    static const std::array<std::string, 8>& directions();
    static constexpr double deadZone = 0.35;

    // The factory bindings.
    PadBindings();
    // Replaces the defaults completely: ids in code-point order, the later of two keeping a contested button.
    explicit PadBindings(const PropertyList& stored);

    // The "PadBindings" object of the store with its text members; a member of another kind is left out, so it
    // spoils nothing else. None when the store holds no such object.
    static std::optional<PadBindings> stored(const SettingsStore& store);
    static inline const std::string storeKey = "PadBindings";

    PropertyList propertyList() const;
    const std::map<std::string, PadButton>& buttons() const { return buttons_; }
    std::optional<PadButton> button(const std::string& id) const;
    std::optional<std::string> controlFor(PadButton button) const;
    void bind(std::optional<PadButton> button, const std::string& id);

    // The direction control a stick deflection selects (x to the right, y upwards), or none inside the dead zone.
    static std::optional<std::string> direction(double x, double y);
    static bool isDirection(const std::string& id);

    bool operator==(const PadBindings&) const = default;

private:
    struct Empty {};
    explicit PadBindings(Empty) {}

    std::map<std::string, PadButton> buttons_;
};

// Turns sampled pad states into button presses and releases and direction changes.
class PadTracker {
public:
    struct ButtonChange {
        PadButton button;
        bool down;
        bool operator==(const ButtonChange&) const = default;
    };
    struct DirectionChange {
        std::optional<std::string> from;
        std::optional<std::string> to;
        bool operator==(const DirectionChange&) const = default;
    };
    using Event = std::variant<ButtonChange, DirectionChange>;

    const std::set<PadButton>& held() const { return held_; }
    const std::optional<std::string>& direction() const { return direction_; }

    // Button changes in button order, then at most one direction change.
    std::vector<Event> update(const std::set<PadButton>& pressed, double x, double y);

private:
    std::set<PadButton> held_;
    std::optional<std::string> direction_;
};

} // namespace tarnveil
