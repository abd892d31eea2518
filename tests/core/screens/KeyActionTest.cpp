/*
 * Checks key actions with two tables of cases. The first pins the name and detail text that a
 * built action reports, then shows that equality covers both kind and value. The second passes a
 * scan code, modifier bits, the combat flag and the name of the playing motion to Keys::action and
 * compares the optional action that comes back. The small helpers only keep the table rows short.
 * No row depends on another, since the lookup gets its whole input from the row.
 */
#include <gtest/gtest.h>

#include "core/screens/KeyAction.hpp"

using namespace tarnveil;

namespace key_action_test {

namespace {

using K = KeyAction::Kind;
// Expected value of the rows in which a key press must give no action at all.
const std::optional<KeyAction> none;
KeyAction of(K kind) { return KeyAction(kind); }
std::optional<KeyAction> motion(const char* name) { return KeyAction::motion(name); }
std::optional<KeyAction> oneshot(const char* name) { return KeyAction::oneshot(name); }

// Rows that write bare numbers such as 4, 8, 64 or 128 instead of these masks set a single
// modifier bit directly.
constexpr int shift = Keys::shift, ctrl = Keys::ctrl, alt = Keys::alt;

} // namespace

TEST(KeyActionTest, NameAndDetail) {
    // The optional detail separates "no detail" from "empty detail": pimm("") must report an empty
    // string, while a plain kind such as use must report nullopt. Gamma amounts become text with a
    // minus sign where needed but no plus sign, so 10 gives "10".
    const struct { KeyAction action; const char* name; std::optional<std::string> detail; } cases[] = {
        {KeyAction::motion("walk"), "motion", "walk"},
        {KeyAction::oneshot("shoot"), "oneshot", "shoot"},
        {KeyAction::pimm(""), "pimm", ""},
        {KeyAction::gamma(-10), "gamma", "-10"},
        {KeyAction::gamma(10), "gamma", "10"},
        {of(K::use), "use", std::nullopt},
        {of(K::combatToggle), "combat_toggle", std::nullopt},
        {of(K::pickup), "pickup", std::nullopt},
        {of(K::options), "options", std::nullopt},
        {of(K::credits), "credits", std::nullopt},
        {of(K::save), "save", std::nullopt},
        {of(K::load), "load", std::nullopt},
        {of(K::exit), "exit", std::nullopt},
        {of(K::version), "version", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.action.name(), c.name);
        EXPECT_EQ(c.action.detail(), c.detail) << c.name;
    }
    // Same detail under different kinds, then the same kind with different amounts: neither part
    // alone may make two actions equal.
    EXPECT_NE(KeyAction::motion("walk"), KeyAction::oneshot("walk"));
    EXPECT_NE(KeyAction::gamma(10), KeyAction::gamma(-10));
}

TEST(KeyActionTest, KeyMap) {
    const struct {
        // How modifiers count depends on the key: shift blocks 23, leaves 38 as load, and turns 72
        // from walk into run.
        int scan, mods;
        bool combat;
        // Name of the motion now playing, with {} for none. Its case must not matter: in combat
        // with no modifier, 75 gives nothing during "ATK_m1", yet gives atk_M4 during "atk_m4" or
        // "atk_m5". With alt the same key still gives its oneshot during "atk_m1".
        std::optional<std::string> playing;
        std::optional<KeyAction> expected;
    } cases[] = {
        // Monitor keys: only without modifiers.
        {23, 0, false, {}, KeyAction::pimm("INVENTORY")},
        {23, shift, false, {}, none},
        {25, 0, true, {}, KeyAction::pimm("")},
        {32, 0, false, {}, KeyAction::pimm("DIAGNOSTICS")},
        {36, 0, false, {}, KeyAction::pimm("JOURNAL")},
        {36, 0x01, false, {}, none}, // any bit counts as a modifier here
        // Gamma keys: with shift or alt.
        {78, 0, false, {}, none},
        {78, 4, false, {}, KeyAction::gamma(10)},
        {51, 64, true, {}, KeyAction::gamma(-10)},
        {51, ctrl, false, {}, none},
        {52, shift, false, {}, KeyAction::gamma(10)},
        {74, alt, false, {}, KeyAction::gamma(-10)},
        // Command keys, in and out of combat.
        {19, ctrl, false, {}, of(K::credits)},
        {24, 0, true, {}, of(K::options)},
        {28, 0, false, {}, of(K::pickup)},
        {31, 0, false, {}, of(K::save)},
        {31, alt, false, {}, none},
        {38, shift, true, {}, of(K::load)},
        {45, 0, false, {}, none},
        {45, 128, false, {}, of(K::exit)},
        {46, 0, true, {}, of(K::combatToggle)},
        {47, 0, false, {}, none},
        {47, alt, false, {}, of(K::version)},
        {57, 0, true, {}, of(K::use)},
        // Out of combat.
        {72, 0, false, {}, motion("walk")},
        {72, shift, false, {}, motion("run")},
        {71, 0, false, {}, motion("walk")},
        {73, 8, false, {}, motion("run")},
        {75, shift, false, {}, motion("turn_left_fast")},
        {77, shift, false, {}, motion("turn_right_fast")},
        {75, 0, false, {}, motion("turn_left")},
        {80, shift, false, {}, motion("walk_back")},
        {79, ctrl, false, {}, motion("sidestep_left")},
        {81, 0, false, {}, motion("sidestep_right")},
        {76, 0, false, {}, oneshot("shoot")},
        {2, 0, false, {}, none},
        // In combat.
        {72, 0, true, {}, motion("atk_M8")},
        {72, shift, true, {}, motion("run")},
        {72, ctrl, true, {}, oneshot("atk_F8")},
        {80, alt, true, {}, oneshot("atk_H2")},
        {77, ctrl | alt, true, {}, oneshot("atk_F6")},
        {79, 0, true, {}, motion("atk_M1")},
        {81, shift, true, {}, motion("atk_M3")},
        {76, 0, true, {}, oneshot("atk_shoot")},
        {2, 0, true, {}, none},
        // Left and Right while another attack motion (or the run) plays.
        {75, 0, true, "ATK_m1", none},
        {77, 0, true, "run", none},
        {75, 0, true, "atk_m4", motion("atk_M4")},
        {77, 0, true, "ATK_M6", motion("atk_M6")},
        {75, 0, true, "atk_m5", motion("atk_M4")},
        {75, 0, true, "walk", motion("atk_M4")},
        {75, alt, true, "atk_m1", oneshot("atk_H4")},
        {72, 0, true, "atk_m1", motion("atk_M8")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Keys::action(c.scan, c.mods, c.combat, c.playing), c.expected)
            << "scan " << c.scan << " mods " << c.mods << " combat " << c.combat;
}

} // namespace key_action_test
