/*
 * Keeps the gamepad's bindings and turns stick and button samples into events. A binding set
 * begins with the defaults or with a stored list, and both ways of filling it, like later changes,
 * keep a button on at most one control. Stick deflections become one of eight direction ids by
 * angle, and those ids are refused as button targets. The tracker compares each sample with the
 * one before, so its events depend on samples arriving in order.
 */
#include "host/PadBindings.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/world/SettingsStore.hpp"
#include "host/KeyBindings.hpp"

namespace tarnveil {

namespace {

struct ButtonNames {
    std::string_view raw;
    std::string_view title;
};

// Indexed by the enum's value, so the rows must stay in the order of PadButton. The raw names are
// also what propertyList() writes and the stored constructor reads back; renaming one makes
// entries saved under the old name be skipped.
constexpr std::array<ButtonNames, 12> buttonNames{{
    {"a", "A"},
    {"b", "B"},
    {"x", "X"},
    {"y", "Y"},
    {"leftShoulder", "Left Shoulder"},
    {"rightShoulder", "Right Shoulder"},
    {"leftTrigger", "Left Trigger"},
    {"rightTrigger", "Right Trigger"},
    {"leftStick", "Left Stick Press"},
    {"rightStick", "Right Stick Press"},
    {"menu", "Menu"},
    {"options", "Options"},
}};

} // namespace

std::string_view rawValue(PadButton button) { return buttonNames[static_cast<std::size_t>(button)].raw; }

std::string_view title(PadButton button) { return buttonNames[static_cast<std::size_t>(button)].title; }

std::optional<PadButton> padButtonFromRawValue(std::string_view raw) {
    for (PadButton button : allPadButtons)
        if (rawValue(button) == raw) return button;
    return std::nullopt;
}

// The order is part of the result: direction() uses the sector number as index, each step being 45
// degrees clockwise.
const std::array<std::string, 8>& PadBindings::directions() {
    static const std::array<std::string, 8> ids{"forward", "forwardRight", "turnRight", "sidestepRight",
                                                "back",    "sidestepLeft", "turnLeft",  "forwardLeft"};
    return ids;
}

bool PadBindings::isDirection(const std::string& id) {
    const auto& ids = directions();
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Each button appears once here, as controlFor() expects; leftTrigger starts free.
PadBindings::PadBindings()
    : buttons_{
          {"use", PadButton::a},
          {"pickup", PadButton::b},
          {"shoot", PadButton::x},
          {"combat", PadButton::y},
          {"kick", PadButton::leftShoulder},
          {"punch", PadButton::rightShoulder},
          {"run", PadButton::rightTrigger},
          {"options", PadButton::menu},
          {"pimm", PadButton::options},
          {"inventory", PadButton::leftStick},
          {"diagnostics", PadButton::rightStick},
      } {}

// Delegating to the empty constructor keeps defaults out, so an empty list leaves every control
// unbound.
PadBindings::PadBindings(const PropertyList& stored) : PadBindings(Empty{}) {
    // The map is already in code-point order of its ids.
    for (const auto& [id, raw] : stored) {
        auto button = padButtonFromRawValue(raw);
        // Skipped before the erase below, so an invalid entry cannot take a button from a valid
        // one.
        if (!button || !KeyBindings::control(id) || isDirection(id)) continue;
        // With kick and use both stored as "a", kick gets it first, then use removes kick and
        // keeps the button.
        std::erase_if(buttons_, [&](const auto& entry) { return entry.second == *button; });
        buttons_[id] = *button;
    }
}

// An empty object is not the same as none: it yields a set with nothing bound.
std::optional<PadBindings> PadBindings::stored(const SettingsStore& store) {
    auto object = store.dictionary(storeKey);
    if (!object) return std::nullopt;
    PropertyList list;
    for (const auto& [id, value] : *object)
        if (value.is_string()) list.emplace(id, value.get<std::string>());
    return PadBindings(list);
}

PadBindings::PropertyList PadBindings::propertyList() const {
    PropertyList list;
    for (const auto& [id, button] : buttons_) list.emplace(id, std::string(rawValue(button)));
    return list;
}

std::optional<PadButton> PadBindings::button(const std::string& id) const {
    auto entry = buttons_.find(id);
    if (entry == buttons_.end()) return std::nullopt;
    return entry->second;
}

std::optional<std::string> PadBindings::controlFor(PadButton button) const {
    for (const auto& [id, bound] : buttons_)
        if (bound == button) return id;
    return std::nullopt;
}

// The button moves rather than swaps: giving use the default button of pickup leaves pickup
// unbound and the former button of use free.
void PadBindings::bind(std::optional<PadButton> button, const std::string& id) {
    if (!KeyBindings::control(id) || isDirection(id)) return;
    if (!button) {
        buttons_.erase(id);
        return;
    }
    std::erase_if(buttons_, [&](const auto& entry) { return entry.first != id && entry.second == *button; });
    buttons_[id] = *button;
}

std::optional<std::string> PadBindings::direction(double x, double y) {
    // Written so that a NaN length is inside the dead zone too.
    if (!(std::hypot(x, y) >= deadZone)) return std::nullopt;
    // The arguments are swapped on purpose: the angle is 0 straight up and grows clockwise, so (1,
    // 0) gives 90 degrees.
    const double angle = std::atan2(x, y);
    // hypot is infinite when one side is, even beside a NaN; such a deflection has no direction.
    if (std::isnan(angle)) return std::nullopt;
    // Full left (-1, 0) is -90 degrees, so k is -2 and the index 6, turnLeft. Straight back may
    // come out as 4 or -4; both give index 4.
    const double k = std::round(angle * 180.0 / std::numbers::pi / 45.0);
    // k lies in [-4, 4]; its low three bits pick the sector, -1 being the last.
    const auto index = static_cast<std::size_t>(static_cast<std::int64_t>(k) & 7);
    return directions()[index];
}

// An unchanged sample gives no events, and an empty set with a centred stick releases whatever was
// held.
std::vector<PadTracker::Event> PadTracker::update(const std::set<PadButton>& pressed, double x, double y) {
    std::vector<Event> events;
    for (PadButton button : allPadButtons) {
        const bool down = pressed.count(button) != 0;
        if (down != (held_.count(button) != 0)) events.emplace_back(ButtonChange{button, down});
    }
    auto selected = PadBindings::direction(x, y);
    if (selected != direction_) events.emplace_back(DirectionChange{direction_, selected});
    // Stored only after both comparisons, which need the previous sample.
    held_ = pressed;
    direction_ = std::move(selected);
    return events;
}

} // namespace tarnveil
