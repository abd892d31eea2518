/*
 * Translates a key press into a KeyAction by trying groups of keys in a fixed order: screens,
 * gamma, commands, then either the combat keys or the walking keys. The first group that knows the
 * scan code decides, even when its answer is that nothing happens. The motion playing matters only
 * in combat, where it can hold back the side attacks.
 */
#include "core/screens/KeyAction.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <string_view>

#include "core/data/GameText.hpp"

namespace tarnveil {

std::string KeyAction::name() const {
    switch (kind_) {
    case Kind::motion: return "motion";
    case Kind::oneshot: return "oneshot";
    case Kind::pimm: return "pimm";
    case Kind::gamma: return "gamma";
    case Kind::use: return "use";
    case Kind::combatToggle: return "combat_toggle";
    case Kind::pickup: return "pickup";
    case Kind::options: return "options";
    case Kind::credits: return "credits";
    case Kind::save: return "save";
    case Kind::load: return "load";
    case Kind::exit: return "exit";
    case Kind::version: return "version";
    }
    // Reached only by a value outside the enumeration, since each kind returns above.
    return {};
}

std::optional<std::string> KeyAction::detail() const {
    switch (kind_) {
    case Kind::motion:
    case Kind::oneshot:
    case Kind::pimm: return text_;
    case Kind::gamma: return std::to_string(step_);
    default: return std::nullopt;
    }
}

namespace Keys {

namespace {

const std::map<int, std::string>& pimmScans() {
    static const std::map<int, std::string> table{{23, "INVENTORY"}, {25, ""}, {32, "DIAGNOSTICS"}, {36, "JOURNAL"}};
    return table;
}

const std::map<int, int>& gammaScans() {
    static const std::map<int, int> table{{51, -10}, {52, 10}, {74, -10}, {78, 10}};
    return table;
}

constexpr std::array<int, 3> forwardScans{71, 72, 73};

const std::map<int, std::string>& walkMotions() {
    static const std::map<int, std::string> table{
        {75, "turn_left"}, {77, "turn_right"}, {80, "walk_back"}, {79, "sidestep_left"}, {81, "sidestep_right"}};
    return table;
}

const std::map<std::string, std::string>& fastMotions() {
    static const std::map<std::string, std::string> table{{"turn_left", "turn_left_fast"},
                                                          {"turn_right", "turn_right_fast"}};
    return table;
}

const std::map<int, int>& keypadDigits() {
    static const std::map<int, int> table{{71, 7}, {72, 8}, {73, 9}, {75, 4}, {77, 6}, {79, 1}, {80, 2}, {81, 3}};
    return table;
}

// Lower case, to match the lowered name of the motion playing. The one-shot attacks with F and H
// are not listed, so they don't hold back Left and Right.
constexpr std::array<std::string_view, 9> attackMotions{"atk_m1", "atk_m2", "atk_m3", "atk_m4", "atk_m6",
                                                        "atk_m7", "atk_m8", "atk_m9", "run"};

// The letter and command keys; other modifiers than alt are not tested.
std::optional<std::optional<KeyAction>> commandKey(int scan, bool altHeld) {
    using Kind = KeyAction::Kind;
    // Returning this typed empty value fills the outer optional; a plain nullopt would leave it
    // empty and let the search go on.
    const std::optional<KeyAction> none;
    switch (scan) {
    case 19: return KeyAction(Kind::credits);
    case 24: return KeyAction(Kind::options);
    case 28: return KeyAction(Kind::pickup);
    case 31: return altHeld ? none : KeyAction(Kind::save);
    case 38: return KeyAction(Kind::load);
    case 45: return altHeld ? KeyAction(Kind::exit) : none;
    case 46: return KeyAction(Kind::combatToggle);
    case 47: return altHeld ? KeyAction(Kind::version) : none;
    case 57: return KeyAction(Kind::use);
    default: return std::nullopt;
    }
}

} // namespace

std::optional<KeyAction> action(int scan, int mods, bool combat, const std::optional<std::string>& playing) {
    const std::string p = playing ? GameText::lower(*playing) : std::string();
    // Each mask covers two bits and either is enough: mods of 4 or 8 both count as shift.
    const bool shiftHeld = (mods & shift) != 0;
    const bool ctrlHeld = (mods & ctrl) != 0;
    const bool altHeld = (mods & alt) != 0;

    if (auto it = pimmScans().find(scan); it != pimmScans().end()) {
        // These keys answer only when no modifier bit at all is set.
        if (mods != 0) return std::nullopt;
        return KeyAction::pimm(it->second);
    }
    if (auto it = gammaScans().find(scan); it != gammaScans().end()) {
        if (!shiftHeld && !altHeld) return std::nullopt;
        return KeyAction::gamma(it->second);
    }
    // An empty inner value is returned too, so S with alt ends here instead of reaching the groups
    // below.
    if (auto command = commandKey(scan, altHeld)) return *command;

    if (combat) {
        if (scan == 76) return KeyAction::oneshot("atk_shoot");
        // Has to precede the digit lookup, which would turn scan 72 into attack 8.
        if (scan == 72 && shiftHeld) return KeyAction::motion("run");
        auto digit = keypadDigits().find(scan);
        if (digit == keypadDigits().end()) return std::nullopt;
        // Ctrl wins when alt is held as well.
        const char letter = ctrlHeld ? 'F' : altHeld ? 'H' : 'M';
        const std::string name = std::string("atk_") + letter + std::to_string(digit->second);
        if (ctrlHeld || altHeld) return KeyAction::oneshot(name);
        // While another attack or the run plays, Left and Right ask for nothing.
        if ((scan == 75 || scan == 77) &&
            std::find(attackMotions.begin(), attackMotions.end(), p) != attackMotions.end() &&
            p != GameText::lower(name))
            return std::nullopt;
        return KeyAction::motion(name);
    }

    if (std::find(forwardScans.begin(), forwardScans.end(), scan) != forwardScans.end())
        return KeyAction::motion(shiftHeld ? "run" : "walk");
    if (auto walk = walkMotions().find(scan); walk != walkMotions().end()) {
        // Only the two turns have a fast form; with shift, the other motions here stay as they
        // are.
        if (shiftHeld)
            if (auto fast = fastMotions().find(walk->second); fast != fastMotions().end())
                return KeyAction::motion(fast->second);
        return KeyAction::motion(walk->second);
    }
    if (scan == 76) return KeyAction::oneshot("shoot");
    return std::nullopt;
}

} // namespace Keys

} // namespace tarnveil
