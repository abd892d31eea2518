#pragma once

#include <optional>
#include <string>

namespace tarnveil {

// What one key press asks of the World during play.
class KeyAction {
public:
    enum class Kind { motion, oneshot, pimm, gamma, use, combatToggle, pickup, options, credits, save, load, exit, version };

    // For the kinds without a payload.
    explicit KeyAction(Kind kind) : kind_(kind) {}
    static KeyAction motion(std::string name) { return KeyAction(Kind::motion, std::move(name)); }
    static KeyAction oneshot(std::string name) { return KeyAction(Kind::oneshot, std::move(name)); }
    static KeyAction pimm(std::string screen) { return KeyAction(Kind::pimm, std::move(screen)); }
    static KeyAction gamma(int step) {
        KeyAction action(Kind::gamma);
        action.step_ = step;
        return action;
    }

    Kind kind() const { return kind_; }
    // "motion", "oneshot", "pimm", "gamma", "use", "combat_toggle", "pickup", "options", "credits", "save",
    // "load", "exit", "version".
    std::string name() const;
    // The payload as text: the name of motion, oneshot and pimm, the decimal step of gamma; none otherwise.
    std::optional<std::string> detail() const;
    // The name of motion, oneshot and pimm (empty otherwise); the step of gamma (0 otherwise).
    const std::string& text() const { return text_; }
    int step() const { return step_; }

    bool operator==(const KeyAction&) const = default;

private:
    KeyAction(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

    // Only the payload of the kind is ever set, so that equality compares kind and payload.
    Kind kind_;
    std::string text_;
    int step_ = 0;
};

// The fixed key map of the DOS game. Keys are DOS scan codes (set 1); modifiers hold two bits each.
namespace Keys {

inline constexpr int shift = 12;
inline constexpr int ctrl = 48;
inline constexpr int alt = 192;

// `combat` and `playing` are the player figure's combat flag and current motion (false and none without one).
std::optional<KeyAction> action(int scan, int mods, bool combat, const std::optional<std::string>& playing);

} // namespace Keys

} // namespace tarnveil
