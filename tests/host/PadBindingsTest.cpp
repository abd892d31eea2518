/*
 * Checks how gamepad input is named, assigned to controls, stored and turned into events.
 * PadBindings pairs control ids with buttons, one button to a control, and converts to and from a
 * list of raw names that can be kept in a MemoryStore. Its stick function reduces two axes to one
 * of eight direction names, which are fixed and cannot be bound to buttons. PadTracker compares
 * each polled state with the one before and reports only the differences, in terms of buttons and
 * directions rather than control ids.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "host/MemoryStore.hpp"
#include "host/PadBindings.hpp"
#include "tests/support/NonFinite.hpp"

using namespace tarnveil;
using nlohmann::json;
using tarnveil::fixtures::inf;
using tarnveil::fixtures::notANumber;

namespace {

using Event = PadTracker::Event;
using ButtonChange = PadTracker::ButtonChange;
using DirectionChange = PadTracker::DirectionChange;

} // namespace

TEST(PadBindingsTest, ButtonsAndDirectionTables) {
    const struct {
        PadButton button;
        const char* raw;
        const char* title;
    } expected[] = {
        {PadButton::a, "a", "A"},
        {PadButton::b, "b", "B"},
        {PadButton::x, "x", "X"},
        {PadButton::y, "y", "Y"},
        {PadButton::leftShoulder, "leftShoulder", "Left Shoulder"},
        {PadButton::rightShoulder, "rightShoulder", "Right Shoulder"},
        {PadButton::leftTrigger, "leftTrigger", "Left Trigger"},
        {PadButton::rightTrigger, "rightTrigger", "Right Trigger"},
        {PadButton::leftStick, "leftStick", "Left Stick Press"},
        {PadButton::rightStick, "rightStick", "Right Stick Press"},
        {PadButton::menu, "menu", "Menu"},
        {PadButton::options, "options", "Options"},
    };
    // This has to stop the test on a mismatch, because the loop indexes the expected table by the
    // size of allPadButtons and a longer list would read past its end.
    ASSERT_EQ(allPadButtons.size(), std::size(expected));
    for (std::size_t i = 0; i < allPadButtons.size(); ++i) {
        EXPECT_EQ(allPadButtons[i], expected[i].button) << i;
        EXPECT_EQ(rawValue(expected[i].button), expected[i].raw);
        EXPECT_EQ(title(expected[i].button), expected[i].title);
        EXPECT_EQ(padButtonFromRawValue(expected[i].raw), expected[i].button);
    }
    // Raw names are matched exactly, including case: the title "A" is not accepted in place of
    // "a".
    for (const char* raw : {"", "A", "z", "start", "leftshoulder"}) EXPECT_EQ(padButtonFromRawValue(raw), std::nullopt);

    // The order is part of the contract: the names run clockwise from forward in steps of 45
    // degrees, so index 2 is a quarter turn to the right and index 4 is straight back.
    EXPECT_EQ(PadBindings::directions(),
              (std::array<std::string, 8>{"forward", "forwardRight", "turnRight", "sidestepRight", "back",
                                          "sidestepLeft", "turnLeft", "forwardLeft"}));
    EXPECT_EQ(PadBindings::deadZone, 0.35);
}

TEST(PadBindingsTest, Defaults) {
    const PadBindings defaults;
    const std::map<std::string, PadButton> expected{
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
    };
    EXPECT_EQ(defaults.buttons(), expected);
    // Twelve buttons serve eleven controls by default, which leaves the left trigger free and
    // makes the reverse lookup come back empty.
    EXPECT_EQ(defaults.controlFor(PadButton::leftTrigger), std::nullopt);
    EXPECT_EQ(defaults.controlFor(PadButton::a), "use");
    EXPECT_EQ(defaults.button("run"), PadButton::rightTrigger);
    EXPECT_EQ(defaults.button("forward"), std::nullopt);
    const auto list = defaults.propertyList();
    EXPECT_EQ(list.size(), 11u);
    EXPECT_EQ(list.at("run"), "rightTrigger");
    EXPECT_EQ(PadBindings(list), defaults);
}

TEST(PadBindingsTest, Bind) {
    PadBindings bindings;
    // By default this button belongs to "use" and "shoot" sits on x. Binding takes the button away
    // from "use" and also releases x, so a button never serves two controls and a control never
    // has two buttons.
    bindings.bind(PadButton::a, "shoot");
    EXPECT_EQ(bindings.button("shoot"), PadButton::a);
    EXPECT_EQ(bindings.button("use"), std::nullopt);
    EXPECT_EQ(bindings.controlFor(PadButton::x), std::nullopt);

    // Rebinding a control to its own button keeps it.
    bindings.bind(PadButton::a, "shoot");
    EXPECT_EQ(bindings.controlFor(PadButton::a), "shoot");

    const PadBindings defaults;
    // Direction ids and unknown ids are refused before anything changes; otherwise b would be
    // taken from "pickup" even though the new binding was not made.
    for (const char* id : {"forward", "sidestepLeft", "nothing"}) {
        PadBindings unchanged;
        unchanged.bind(PadButton::b, id);
        EXPECT_EQ(unchanged, defaults) << id;
    }
    PadBindings cleared;
    cleared.bind(std::nullopt, "use");
    EXPECT_EQ(cleared.controlFor(PadButton::a), std::nullopt);
    EXPECT_EQ(cleared.buttons().size(), 10u);
}

// A stored list starts from no bindings, so controls it omits stay unbound instead of taking their
// defaults. Contested buttons go by id order, not by the order written: "shoot" sorts before
// "use", so "use" is applied later and keeps x.
TEST(PadBindingsTest, StoredFormReplacesTheDefaults) {
    const struct {
        const char* name;
        PadBindings::PropertyList stored;
        std::map<std::string, PadButton> expected;
    } cases[] = {
        {"later id keeps a contested button", {{"use", "x"}, {"shoot", "x"}}, {{"use", PadButton::x}}},
        {"empty binds nothing", {}, {}},
        {"directions and unknown raw values skipped", {{"forward", "a"}, {"use", "z"}}, {}},
        {"unknown ids skipped", {{"nothing", "a"}, {"pickup", "menu"}}, {{"pickup", PadButton::menu}}},
    };
    for (const auto& c : cases) EXPECT_EQ(PadBindings(c.stored).buttons(), c.expected) << c.name;
}

TEST(PadBindingsTest, StoredObjectReadMemberByMember) {
    MemoryStore store;
    EXPECT_EQ(PadBindings::stored(store), std::nullopt);
    store.set("a", PadBindings::storeKey);
    EXPECT_EQ(PadBindings::stored(store), std::nullopt);

    // A member of another kind is left out; the text members still count.
    store.set(json{{"use", "b"}, {"shoot", 3}, {"kick", json::array({"a"})}, {"run", "leftTrigger"}},
              PadBindings::storeKey);
    auto read = PadBindings::stored(store);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->buttons(),
              (std::map<std::string, PadButton>{{"use", PadButton::b}, {"run", PadButton::leftTrigger}}));

    // An empty object is a valid stored form with nothing bound. It must stay distinct from the
    // nullopt given for an absent or non-object entry, or a player's fully cleared bindings would
    // look as if none had been saved.
    store.set(json::object(), PadBindings::storeKey);
    EXPECT_EQ(PadBindings::stored(store)->buttons().size(), 0u);
}

TEST(PadBindingsTest, StickDirection) {
    // Half of a 45 degree sector. The angle is measured clockwise from straight up, and a stick
    // exactly on the border goes to the sector farther from forward: +22.5 degrees gives
    // forwardRight and -22.5 gives forwardLeft.
    const double boundary = 22.5 * std::numbers::pi / 180.0;
    const struct {
        double x, y;
        std::optional<std::string> expected;
    } cases[] = {
        {0, 1, "forward"},
        {1, 0, "turnRight"},
        {0, -1, "back"},
        {-1, 0, "turnLeft"},
        {1, 1, "forwardRight"},
        {-1, -1, "sidestepLeft"},
        {1, -1, "sidestepRight"},
        {-1, 1, "forwardLeft"}, // k = -1
        {0.3, 0.2, "forwardRight"},
        {0.34, 0, std::nullopt},
        {0.35, 0, "turnRight"},
        {0, 0, std::nullopt},
        {std::sin(boundary), std::cos(boundary), "forwardRight"},
        {-std::sin(boundary), std::cos(boundary), "forwardLeft"},
        {-0.0, -1, "back"}, // k = -4
        {1e-9, -1, "back"}, // k = 4
        {notANumber, 1, std::nullopt},
        {notANumber, notANumber, std::nullopt},
        {notANumber, inf, std::nullopt},
        {inf, 0, "turnRight"},
        {-inf, -inf, "sidestepLeft"},
    };
    // The dead zone applies to the length of the stick vector, not to each axis: 0.3 and 0.2 are
    // both below 0.35, but their length is about 0.36, so the pair counts, and its angle of about
    // 56 degrees is nearest to 45. A length of exactly 0.35 counts too. NaN needs its own check,
    // since hypot of NaN and infinity is infinity and would pass a length test.
    for (const auto& c : cases)
        EXPECT_EQ(PadBindings::direction(c.x, c.y), c.expected) << c.x << ", " << c.y;
}

TEST(PadBindingsTest, TrackerEvents) {
    PadTracker tracker;
    EXPECT_TRUE(tracker.held().empty());
    EXPECT_EQ(tracker.direction(), std::nullopt);

    // One tracker runs through all the steps, so each expected list depends on the row before it.
    // Button changes come first, in PadButton order, and the direction change last; moving
    // straight from forward to turnRight is one event carrying both the old and new direction.
    const struct {
        std::set<PadButton> pressed;
        double x, y;
        std::vector<Event> expected;
    } steps[] = {
        {{PadButton::a}, 0, 0, {ButtonChange{PadButton::a, true}}},
        {{PadButton::a}, 0, 0, {}},
        {{}, 0, 0, {ButtonChange{PadButton::a, false}}},
        {{}, 0, 1, {DirectionChange{std::nullopt, "forward"}}},
        {{}, 1, 0, {DirectionChange{"forward", "turnRight"}}},
        {{PadButton::options, PadButton::b}, 0, 1,
         {ButtonChange{PadButton::b, true}, ButtonChange{PadButton::options, true},
          DirectionChange{"turnRight", "forward"}}},
        {{}, 0, 0,
         {ButtonChange{PadButton::b, false}, ButtonChange{PadButton::options, false},
          DirectionChange{"forward", std::nullopt}}},
        {{}, 0, 0, {}},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        EXPECT_EQ(tracker.update(steps[i].pressed, steps[i].x, steps[i].y), steps[i].expected) << i;
        EXPECT_EQ(tracker.held(), steps[i].pressed) << i;
    }
}
