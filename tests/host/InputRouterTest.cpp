/*
 * Checks how key, pad and pointer events turn into game calls, depending on whether play, a
 * capture, the options dialog, a monitor or a cut-scene is showing. The routing tests set the
 * screen flags on a recording game, feed events to a router and compare the recorded strings in
 * order, so an extra, missing or swapped call fails. The router keeps state of its own between
 * events: held keys, the pad's mask, the pointer's position and the fraction of a pixel left over.
 * A sequence therefore has to run on one router, while routing cases start from a new one. Passing
 * a null game exercises that state alone.
 */
#include <gtest/gtest.h>

#include <limits>

#include "host/InputRouter.hpp"
#include "tests/support/RecordingGameInput.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

using Calls = std::vector<std::string>;
using Kind = KeyEvent::Kind;

KeyEvent down(std::uint16_t usage) { return {usage, Kind::down}; }
KeyEvent up(std::uint16_t usage) { return {usage, Kind::up}; }
// A key that repeats arrives as another down with the third field set. Ordinary keys make no
// second call for it, while a modifier key in play reports its mask again.
KeyEvent repeat(std::uint16_t usage) { return {usage, Kind::down, true}; }
// The fourth field says that the command key was down during the event; the usage is still that of
// the key itself.
KeyEvent commandDown(std::uint16_t usage) { return {usage, Kind::down, false, true}; }
KeyEvent commandUp(std::uint16_t usage) { return {usage, Kind::up, false, true}; }
// isDown carries the modifier's state if it is known. Without a value, a modifier that was already
// held is expected to stay held.
KeyEvent modifiers(std::uint16_t usage, std::optional<bool> isDown, bool command = false) {
    return {usage, Kind::modifiers, false, command, isDown};
}

// A check that streams a screen prints its position in this list, so a 5 in a failure means
// capturedOverMonitor. The names with Over set two flags at once, to show which of the two wins.
enum Screen { play, captured, options, capturedOverOptions, monitor, capturedOverMonitor, flic, flicOverOptions };

// Assigns all four flags and not just those the screen needs, so one game can go from screen to
// screen and keep nothing of the last. ReleasePointer depends on that.
void show(RecordingGameInput& game, Screen screen) {
    game.keyboardCaptured = screen == captured || screen == capturedOverOptions || screen == capturedOverMonitor;
    game.optionsOpen = screen == options || screen == capturedOverOptions || screen == flicOverOptions;
    game.monitorRunning = screen == monitor || screen == capturedOverMonitor;
    game.flic = screen == flic || screen == flicOverOptions;
}

// USB HID keyboard usages. With the default bindings upArrow gives scan 72, space 57, keyX 45 and
// keyL 38, while leftShift puts 12 into the mask and keyA 48. keyF has no control until a test
// binds it, but as a letter it types code 33. The usage named unbound has neither.
constexpr std::uint16_t escape = 41, upArrow = 82, leftShift = 225, keyA = 4, keyF = 9, keyX = 27, keyL = 15,
                        space = 44, leftGUI = 227, unbound = 200;

} // namespace

// The pointer starts in the middle of the 320 by 200 picture. The pad tests further down count on
// 160, 100 when A is pressed before the pointer has moved.
TEST(InputRouterTest, StartsWithDefaults) {
    InputRouter router;
    EXPECT_EQ(router.bindings(), KeyBindings());
    EXPECT_EQ(router.padBindings(), PadBindings());
    EXPECT_TRUE(router.heldKeys().empty());
    EXPECT_EQ(router.padMods(), 0);
    EXPECT_EQ(router.pointerPosition(), (InputRouter::Point{160, 100}));
    EXPECT_FALSE(router.pointerHeld());
    EXPECT_EQ(router.pointerRemainder().x, 0.0);
    EXPECT_EQ(router.pointerRemainder().y, 0.0);
    EXPECT_EQ(router.pcMods(), 0);
}

TEST(InputRouterTest, HeldKeysWithoutAWorld) {
    InputRouter router;
    // Each step builds on the set left by the one before. A press with the command key down is not
    // recorded, so keyF is missing after the third step, but a release with it down still counts
    // and takes upArrow out. An unknown state for 226 leaves it held.
    const struct {
        KeyEvent event;
        std::set<std::uint16_t> held;
    } steps[] = {
        {down(upArrow), {upArrow}},
        {repeat(upArrow), {upArrow}},
        {commandDown(keyF), {upArrow}},
        {down(leftShift), {upArrow, leftShift}},
        {modifiers(226, true), {upArrow, leftShift, 226}},
        {modifiers(226, std::nullopt), {upArrow, leftShift, 226}},
        {modifiers(226, false), {upArrow, leftShift}},
        {commandUp(upArrow), {leftShift}},
        {down(keyF), {leftShift, keyF}},
        // The command key's change drops every held key but the modifiers.
        {modifiers(leftGUI, true, true), {leftShift, leftGUI}},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        router.handleKey(steps[i].event, nullptr);
        EXPECT_EQ(router.heldKeys(), steps[i].held) << i;
    }
    // leftShift gives 12, and leftGUI, though held, adds nothing to the mask.
    EXPECT_EQ(router.pcMods(), 12);
}

// In play, Escape stands for the options control. Its down and up, scan 24, both go out on the
// press with a mask of 0 even under Shift, so the real release has nothing to add. A key bound to
// a scan gives keyDown on the press and two keyUp calls on the release. Releases also pass through
// dialogs and cut-scenes, so a key pressed before the screen changed does not stay down in the
// game.
TEST(InputRouterTest, KeyRoutingByMode) {
    // When the command key changes, held keys are let go first. With upArrow and leftShift down
    // that gives keyUp 72 with mask 12, then setKeyMods 12 for the clearing and again for the
    // event itself. With nothing held, only the event's own call remains. A held Escape goes out
    // as scan 1 although its press sent 24. A held keyA is bound to a modifier and so has no scan
    // to release; it just leaves the mask, which goes from 48 to 0.
    const struct {
        const char* name;
        // Settles the route: a dialog or monitor wins over a capture, and for keys a dialog also
        // wins over a cut-scene.
        Screen screen;
        // Typed letters use the letter's code and not their control's output. In the dialog keyA
        // gives keyDown 30, and its modifier still shows as mask 48; the release has mask 0
        // because the key has left the held set by then.
        std::vector<KeyEvent> events;
        // Compared whole and in order. A captured press is one keyEvent in place of keyDown.
        // Escape, which has no control, is then released with one keyUp, and space, which has one,
        // with two.
        Calls expected;
        // Pairs of usage and control id, put in slot 0 on top of the defaults. With keyF bound to
        // exit, a press in a monitor gives exit's 45 and not the letter's 33, and the release
        // covers both codes with 45, 33 and 45.
        std::vector<std::pair<std::uint16_t, std::string>> rebind = {};
    } cases[] = {
        {"escape taps the options key in play", play, {down(escape), repeat(escape), up(escape)},
         {"keyDown 24 0", "keyUp 24 0"}},
        {"escape taps it with Shift held too", play, {down(leftShift), down(escape)},
         {"setKeyMods 12", "keyDown 24 0", "keyUp 24 0"}},
        {"shift then up", play, {down(leftShift), down(upArrow)}, {"setKeyMods 12", "keyDown 72 12"}},
        {"modifier keys report the mask on every event", play, {down(leftShift), repeat(leftShift), up(leftShift)},
         {"setKeyMods 12", "setKeyMods 12", "setKeyMods 0"}},
        {"a release reaches keyUp twice in play", play, {down(upArrow), repeat(upArrow), up(upArrow)},
         {"keyDown 72 0", "keyUp 72 0", "keyUp 72 0"}},
        {"unbound keys do nothing", play, {down(unbound), up(unbound)}, {}},
        {"a press with the command key held is ignored, its release is not", play,
         {commandDown(upArrow), commandUp(upArrow)}, {"keyUp 72 0", "keyUp 72 0"}},
        {"modifiers events set the mask", play, {modifiers(leftShift, true), modifiers(leftShift, std::nullopt)},
         {"setKeyMods 12", "setKeyMods 12"}},
        {"the command key releases held keys, then the mask", play,
         {down(upArrow), down(leftShift), modifiers(leftGUI, true, true)},
         {"keyDown 72 0", "setKeyMods 12", "keyUp 72 12", "setKeyMods 12", "setKeyMods 12"}},
        {"a held Escape is released as the DOS Escape", play, {down(escape), modifiers(leftGUI, true, true)},
         {"keyDown 24 0", "keyUp 24 0", "keyUp 1 0", "setKeyMods 0", "setKeyMods 0"}},
        {"a held key bound to a modifier is dropped without a release", play,
         {down(keyA), modifiers(leftGUI, true, true)}, {"setKeyMods 48", "setKeyMods 0", "setKeyMods 0"}},
        {"nothing held, nothing to release", play, {modifiers(leftGUI, false, true)}, {"setKeyMods 0"}},

        {"escape goes to the dialog", options, {down(escape), repeat(escape), up(escape)}, {"optionKey ESCAPE"}},
        {"letters type in the dialog with the mask", options, {down(keyA), repeat(keyA), up(keyA)},
         {"keyDown 30 48", "keyUp 30 0"}},
        {"other keys only release in the dialog", options, {down(upArrow), up(upArrow)}, {"keyUp 72 0"}},
        {"a capture under the dialog is not served", capturedOverOptions, {down(keyF)}, {"keyDown 33 0"}},

        {"letters type in a monitor", monitor, {down(keyF), repeat(keyF), up(keyF)},
         {"keyDown 33 0", "keyUp 33 0"}},
        {"load and exit keep their codes in a monitor", monitor, {down(keyF), up(keyF)},
         {"keyDown 45 0", "keyUp 45 0", "keyUp 33 0", "keyUp 45 0"}, {{keyF, "exit"}}},
        {"the default exit and load keys", monitor, {down(keyX), down(keyL)}, {"keyDown 45 0", "keyDown 38 0"}},
        {"escape closes the monitor", monitor, {down(escape), repeat(escape), up(escape)}, {"monitorKey ESCAPE"}},
        {"bound keys without a letter do nothing in a monitor", monitor, {down(upArrow), down(leftShift)}, {}},
        {"a capture under a monitor is not served", capturedOverMonitor, {down(escape)}, {"monitorKey ESCAPE"}},

        {"captured escape is a whole keystroke", captured, {down(escape), repeat(escape), up(escape)},
         {"keyEvent 1 0", "keyUp 1 0"}},
        {"captured keys use their control's code", captured, {down(space), up(space)},
         {"keyEvent 57 0", "keyUp 57 0", "keyUp 57 0"}},
        {"captured keys without a scan end there", captured, {down(unbound), down(leftShift), up(leftShift)}, {}},

        {"a cut-scene takes nothing but releases", flic, {down(upArrow), down(escape), up(upArrow)},
         {"keyUp 72 0"}},
        {"the dialog wins over a cut-scene", flicOverOptions, {down(escape)}, {"optionKey ESCAPE"}},
    };
    // A new game and router for each case keep held keys and masks from leaking into the next one.
    for (const auto& c : cases) {
        RecordingGameInput game;
        show(game, c.screen);
        InputRouter router;
        // The bindings go in before the first event and with a null game, so that installing them
        // adds no releaseKeys to the recorded calls.
        if (!c.rebind.empty()) {
            KeyBindings bindings;
            for (const auto& [usage, id] : c.rebind) bindings.bind(usage, id, 0);
            router.setBindings(bindings, nullptr);
        }
        for (const KeyEvent& event : c.events) router.handleKey(event, &game);
        EXPECT_EQ(game.calls, c.expected) << c.name;
    }
}

// The route is looked up again for the release, so the dialog handles a key that play saw go down.
// The game still gets its keyUp 72, once and not twice as in play, and the key cannot stick.
TEST(InputRouterTest, ReleaseAfterTheDialogOpenedOverTheKey) {
    RecordingGameInput game;
    InputRouter router;
    router.handleKey(down(upArrow), &game);
    game.optionsOpen = true;
    router.handleKey(up(upArrow), &game);
    EXPECT_EQ(game.calls, (Calls{"keyDown 72 0", "keyUp 72 0"}));
}

TEST(InputRouterTest, Hooks) {
    RecordingGameInput game;
    InputRouter router;
    int plays = 0, optionActions = 0;
    router.onPlayKeyDown = [&] { ++plays; };
    router.onOptionsAction = [&] { ++optionActions; };
    // These five events add up to one call of the play hook, so it cannot be counting every event
    // or even every press.
    for (const KeyEvent& event : {down(upArrow), repeat(upArrow), up(upArrow), down(escape), down(leftShift)})
        router.handleKey(event, &game);
    EXPECT_EQ(plays, 1);
    game.optionsOpen = true;
    // Escape, a right click and a press of A add up to two actions, so one of the three does not
    // count by itself. B, which sends Escape to the dialog, brings the third.
    router.handleKey(down(escape), &game);
    router.handlePointer(std::nullopt, std::nullopt, PointerPhase::rightDown, &game);
    router.handlePad(PadTracker::ButtonChange{PadButton::a, true}, game);
    EXPECT_EQ(optionActions, 2);
    router.handlePad(PadTracker::ButtonChange{PadButton::b, true}, game);
    EXPECT_EQ(optionActions, 3);
    // Input taken by the dialog leaves the play count where it was.
    EXPECT_EQ(plays, 1);
}

// Key and pad state are cleared apart from each other. New key bindings empty the held keys and
// leave the pad's mask, new pad bindings do the reverse, and releaseAll clears both. The game is
// told to release its keys each time, because a later release would be looked up in the new table
// and could name another scan.
TEST(InputRouterTest, InstallingBindingsAndReleasing) {
    RecordingGameInput game;
    InputRouter router;
    router.handleKey(down(leftShift), &game);
    // rightTrigger is bound to run by default and so gives the same 12 as Shift.
    router.handlePad(PadTracker::ButtonChange{PadButton::rightTrigger, true}, game);
    EXPECT_EQ(router.padMods(), 12);
    // take hands over the recorded calls and empties the list, so the next comparison sees only
    // what comes after.
    game.take();

    KeyBindings moved;
    // Slot 0 of forward belonged to upArrow, so under these bindings a release of upArrow would
    // find no control.
    moved.bind(keyF, "forward", 0);
    router.setBindings(moved, &game);
    EXPECT_EQ(router.bindings(), moved);
    EXPECT_TRUE(router.heldKeys().empty());
    EXPECT_EQ(router.padMods(), 12);
    EXPECT_EQ(game.take(), (Calls{"releaseKeys"}));

    // Pressed again because setBindings emptied the held keys, and the check below needs one that
    // setPadBindings leaves alone.
    router.handleKey(down(leftShift), &game);
    game.take();
    PadBindings pad;
    pad.bind(PadButton::a, "run");
    router.setPadBindings(pad, &game);
    EXPECT_EQ(router.padBindings(), pad);
    EXPECT_EQ(router.padMods(), 0);
    EXPECT_EQ(router.heldKeys(), (std::set<std::uint16_t>{leftShift}));
    EXPECT_EQ(game.take(), (Calls{"releaseKeys"}));

    // A now means run while Shift is still held. Both bring the same bits, so the combined mask
    // stays 12 and does not become 24.
    router.handlePad(PadTracker::ButtonChange{PadButton::a, true}, game);
    router.releaseAll(&game);
    EXPECT_TRUE(router.heldKeys().empty());
    EXPECT_EQ(router.padMods(), 0);
    EXPECT_EQ(game.take(), (Calls{"setKeyMods 12", "releaseKeys"}));

    // Without a world only the router changes.
    router.handleKey(down(upArrow), nullptr);
    router.releaseAll(nullptr);
    router.setBindings(KeyBindings(), nullptr);
    router.setPadBindings(PadBindings(), nullptr);
    EXPECT_TRUE(router.heldKeys().empty());
    EXPECT_TRUE(game.calls.empty());
}

// dropReleasedModifiers compares the held keys with a map of modifier states and removes those the
// map gives as up. The mask is sent only if something was removed.
TEST(InputRouterTest, DropReleasedModifiers) {
    RecordingGameInput game;
    InputRouter router;
    // The cast keeps the braced list to one type; a plain 226 is an int, and the loop could not
    // deduce its list.
    for (std::uint16_t usage : {leftShift, std::uint16_t{226}, upArrow}) router.handleKey(down(usage), nullptr);
    // 224 is reported as up but was not held, so nothing changes.
    router.dropReleasedModifiers({{leftShift, true}, {226, true}, {224, false}}, &game);
    EXPECT_TRUE(game.calls.empty());
    // Shift leaves the set and the mask falls from 12 | 192 to 192. upArrow is not in the map and
    // stays held.
    router.dropReleasedModifiers({{leftShift, false}, {226, true}}, &game);
    EXPECT_EQ(router.heldKeys(), (std::set<std::uint16_t>{226, upArrow}));
    EXPECT_EQ(game.take(), (Calls{"setKeyMods 192"}));
    router.dropReleasedModifiers({{226, false}}, nullptr);
    EXPECT_EQ(router.heldKeys(), (std::set<std::uint16_t>{upArrow}));
}

// A cut-scene over the dialog answers no here, although keys and pointer events still reach the
// dialog in that state.
TEST(InputRouterTest, PadDrivesThePointerOnlyOverAScreen) {
    const struct {
        Screen screen;
        bool drives;
    } cases[] = {{play, false},     {options, true}, {monitor, true}, {flic, false}, {flicOverOptions, false},
                 {captured, false}, {capturedOverMonitor, true}};
    for (const auto& c : cases) {
        RecordingGameInput game;
        show(game, c.screen);
        EXPECT_EQ(InputRouter::padDrivesPointer(game), c.drives) << c.screen;
    }
}

// A pad release in play gives one keyUp where a key gives two. Over a dialog or monitor, A acts as
// the pointer's button and B as Escape. Their releases still send keyUp for the bound control, 57
// for A and 28 for B, which lets go of a control pressed before the screen opened.
TEST(InputRouterTest, PadEvents) {
    using Button = PadTracker::ButtonChange;
    using Direction = PadTracker::DirectionChange;
    const struct {
        const char* name;
        Screen screen;
        // A direction change holds the control being left and the one being entered, with nullopt
        // for none. Going from forward to turnRight gives keyUp 72 before keyDown 77, so the game
        // does not see both down at once.
        std::vector<PadTracker::Event> events;
        // A click sends the pointer's place before the button, here the starting 160 100, so the
        // press lands where the pointer is. With a cut-scene over the dialog even B gives nothing,
        // unlike Escape on the keyboard.
        Calls expected;
    } cases[] = {
        {"stick directions press and release", play,
         {Direction{std::nullopt, "forward"}, Direction{"forward", "turnRight"}, Direction{"turnRight", std::nullopt}},
         {"keyDown 72 0", "keyUp 72 0", "keyDown 77 0", "keyUp 77 0"}},
        {"buttons press their controls", play, {Button{PadButton::a, true}, Button{PadButton::a, false}},
         {"keyDown 57 0", "keyUp 57 0"}},
        {"a pad modifier joins the mask", play,
         {Button{PadButton::rightTrigger, true}, Button{PadButton::x, true}, Button{PadButton::rightTrigger, false}},
         {"setKeyMods 12", "keyDown 76 12", "setKeyMods 0"}},
        {"unbound buttons do nothing", play, {Button{PadButton::leftTrigger, true}}, {}},
        {"captured presses are keystrokes", captured, {Button{PadButton::a, true}, Button{PadButton::a, false}},
         {"keyEvent 57 0", "keyUp 57 0"}},
        {"a cut-scene takes releases only", flic, {Button{PadButton::a, true}, Button{PadButton::a, false}},
         {"keyUp 57 0"}},
        {"over a screen directions only release", monitor,
         {Direction{std::nullopt, "forward"}, Direction{"forward", "back"}}, {"keyUp 72 0"}},
        {"A clicks the dialog, then releases its control", options,
         {Button{PadButton::a, true}, Button{PadButton::a, false}},
         {"optionPointerMove 160 100", "optionMouseDown", "optionMouseUp", "keyUp 57 0"}},
        {"A clicks a monitor", monitor, {Button{PadButton::a, true}, Button{PadButton::a, false}},
         {"monitorPointerMove 160 100", "monitorMouseDown", "monitorMouseUp", "keyUp 57 0"}},
        {"B leaves the dialog", options, {Button{PadButton::b, true}, Button{PadButton::b, false}},
         {"optionKey ESCAPE", "keyUp 28 0"}},
        {"B leaves a monitor", monitor, {Button{PadButton::b, true}}, {"monitorKey ESCAPE"}},
        {"other buttons only release over a screen", monitor,
         {Button{PadButton::x, true}, Button{PadButton::x, false}, Button{PadButton::rightTrigger, false}},
         {"keyUp 76 0", "setKeyMods 0"}},
        {"a cut-scene over the dialog gives the buttons back", flicOverOptions, {Button{PadButton::b, true}}, {}},
    };
    for (const auto& c : cases) {
        RecordingGameInput game;
        show(game, c.screen);
        InputRouter router;
        for (const auto& event : c.events) router.handlePad(event, game);
        EXPECT_EQ(game.calls, c.expected) << c.name;
    }
}

// One direction change can make two calls, and the first may change the screen. The route has to
// be settled before either: if it were looked up again after keyUp, the monitor now running would
// swallow keyDown 80.
TEST(InputRouterTest, PadDecidesOncePerEvent) {
    // A game that opens a monitor as soon as a key goes up.
    class OpensMonitorOnRelease : public RecordingGameInput {
    public:
        // Calls the base so that the release is still recorded, then changes the screen while the
        // router is in the middle of the event.
        void keyUp(std::int64_t scan, std::optional<std::int64_t> mods) override {
            RecordingGameInput::keyUp(scan, mods);
            monitorRunning = true;
        }
    } game;
    InputRouter router;
    router.handlePad(PadTracker::DirectionChange{"forward", "back"}, game);
    EXPECT_EQ(game.calls, (Calls{"keyUp 72 0", "keyDown 80 0"}));
}

TEST(InputRouterTest, Pointer) {
    InputRouter router;
    // Without a game the held flag still follows the button, while the coordinates are dropped.
    router.handlePointer(10, 20, PointerPhase::down, nullptr);
    EXPECT_TRUE(router.pointerHeld());
    EXPECT_EQ(router.pointerPosition(), (InputRouter::Point{160, 100})) << "no world, no position";
    router.handlePointer(std::nullopt, std::nullopt, PointerPhase::up, nullptr);
    EXPECT_FALSE(router.pointerHeld());

    // The position goes out before the button: a down at 5, 6 gives a move and then a mouse down,
    // and the up at the same place gives just the mouse up. A down without a position marks the
    // button as held but sends nothing. An up without one still sends the mouse up, so a release
    // is not lost when its place is unknown.
    const struct {
        Screen screen;
        Calls expected;
    } cases[] = {
        {options,
         {"optionPointerMove 3 4", "optionPointerMove 5 6", "optionMouseDown", "optionMouseUp", "optionMouseUp",
          "optionRightClick"}},
        {flicOverOptions,
         {"optionPointerMove 3 4", "optionPointerMove 5 6", "optionMouseDown", "optionMouseUp", "optionMouseUp",
          "optionRightClick"}},
        {monitor,
         {"monitorPointerMove 3 4", "monitorPointerMove 5 6", "monitorMouseDown", "monitorMouseUp", "monitorMouseUp",
          "monitorRightClick"}},
        {capturedOverMonitor,
         {"monitorPointerMove 3 4", "monitorPointerMove 5 6", "monitorMouseDown", "monitorMouseUp", "monitorMouseUp",
          "monitorRightClick"}},
        {play, {}},
    };
    for (const auto& c : cases) {
        RecordingGameInput game;
        show(game, c.screen);
        InputRouter router;
        router.handlePointer(3, 4, PointerPhase::move, &game);
        router.handlePointer(std::nullopt, std::nullopt, PointerPhase::move, &game);
        router.handlePointer(5, 6, PointerPhase::down, &game);
        router.handlePointer(5, 6, PointerPhase::up, &game);
        router.handlePointer(std::nullopt, std::nullopt, PointerPhase::down, &game);
        EXPECT_TRUE(router.pointerHeld()) << c.screen;
        router.handlePointer(std::nullopt, std::nullopt, PointerPhase::up, &game);
        router.handlePointer(std::nullopt, std::nullopt, PointerPhase::rightDown, &game);
        EXPECT_EQ(game.calls, c.expected) << c.screen;
        // This holds for play too, where no call is made: the position is stored whether or not a
        // screen takes it.
        EXPECT_EQ(router.pointerPosition(), (InputRouter::Point{5, 6})) << c.screen;
        EXPECT_FALSE(router.pointerHeld()) << c.screen;
    }
}

// releasePointer ends a press without an up event. The mouse up goes to the screen showing at that
// moment, and if the button is not held the game hears nothing.
TEST(InputRouterTest, ReleasePointer) {
    RecordingGameInput game;
    InputRouter router;
    router.releasePointer(&game);
    EXPECT_TRUE(game.calls.empty());
    // One router serves the three screens in turn, so every pass must leave the button released
    // for the next. In play the flag is cleared without a call.
    for (Screen screen : {options, monitor, play}) {
        show(game, screen);
        router.handlePointer(std::nullopt, std::nullopt, PointerPhase::down, &game);
        game.take();
        router.releasePointer(&game);
        EXPECT_FALSE(router.pointerHeld());
        EXPECT_EQ(game.take(), screen == options   ? Calls{"optionMouseUp"}
                               : screen == monitor ? Calls{"monitorMouseUp"}
                                                   : Calls{})
            << screen;
    }
    router.handlePointer(1, 1, PointerPhase::down, nullptr);
    router.releasePointer(nullptr);
    EXPECT_FALSE(router.pointerHeld());
}

// Full deflection is 4 pixels a sample, with y turned over because up on the stick is positive
// while rows count downwards. Take 0.3, 0.2 from 160, 100: x moves 1.2, one pixel with 0.2 left,
// and y moves -0.8, no pixel with -0.8 left. The dead zone goes by the length of both axes
// together. 0.3, 0.15 has length 0.335 and is ignored, while 0.248, 0.248 has 0.351 and counts,
// although neither axis reaches 0.3.
TEST(InputRouterTest, PadPointer) {
    constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        // May lie outside the picture: from 5000, -7 a pad move ends at 319, 0, back inside.
        InputRouter::Point from;
        // Finite values past full deflection count as 1 or -1, so 5 and -1e300 both move 4 pixels.
        // An infinity or a NaN counts as 0 for its own axis only; with NaN and 1 the pointer still
        // goes up by 4.
        double dx, dy;
        std::optional<InputRouter::Point> to; // none: nothing sent
        // What is left once whole pixels are taken, with the sign of the movement. Whole pixels
        // cut off by the edge are not kept: 0.9 from 318 is 3.6 pixels, which stops at 319 and
        // leaves 0.6.
        double remainderX, remainderY;
    } cases[] = {
        {"just outside the dead zone", {160, 100}, 0.3, 0.2, InputRouter::Point{161, 100}, 0.2, -0.8},
        {"inside it", {160, 100}, 0.3, 0.15, std::nullopt, 0, 0},
        {"full right stops at the edge", {318, 50}, 0.9, 0, InputRouter::Point{319, 50}, 0.6, 0},
        {"full up", {100, 100}, 0, 1, InputRouter::Point{100, 96}, 0, 0},
        {"full down stops at the edge", {100, 198}, 0, -1, InputRouter::Point{100, 199}, 0, 0},
        {"full left stops at the edge", {2, 5}, -1, 0, InputRouter::Point{0, 5}, 0, 0},
        {"sent though no whole pixel moved", {10, 10}, 0.248, 0.248, InputRouter::Point{10, 10}, 0.992, -0.992},
        {"beyond full deflection", {100, 100}, 5, -1e300, InputRouter::Point{104, 104}, 0, 0},
        {"infinite counts as none", {100, 100}, inf, 0, std::nullopt, 0, 0},
        {"not a number counts as none", {100, 100}, notANumber, 1, InputRouter::Point{100, 96}, 0, 0},
        {"both not numbers", {100, 100}, notANumber, -inf, std::nullopt, 0, 0},
        {"from a pointer left outside the picture", {5000, -7}, 1, 0, InputRouter::Point{319, 0}, 0, 0},
    };
    for (const auto& c : cases) {
        RecordingGameInput game;
        game.optionsOpen = true;
        InputRouter router;
        router.handlePointer(c.from.x, c.from.y, PointerPhase::move, &game);
        // Drops the move that placed the pointer, so only the pad's own call is compared.
        game.take();
        router.movePointerWithPad(c.dx, c.dy, game);
        if (c.to) {
            EXPECT_EQ(game.calls,
                      (Calls{"optionPointerMove " + std::to_string(c.to->x) + " " + std::to_string(c.to->y)}))
                << c.name;
            EXPECT_EQ(router.pointerPosition(), *c.to) << c.name;
        } else {
            EXPECT_TRUE(game.calls.empty()) << c.name;
        }
        // The tolerance is needed because products such as 0.3 * 4 are not exact in a double.
        EXPECT_NEAR(router.pointerRemainder().x, c.remainderX, 1e-12) << c.name;
        EXPECT_NEAR(router.pointerRemainder().y, c.remainderY, 1e-12) << c.name;
    }

    // The remainder carries: 0.3 of a pixel each sample becomes a whole pixel on the fourth.
    RecordingGameInput game;
    game.monitorRunning = true;
    InputRouter router;
    // The y value gets the stick out of the dead zone, as 0.075 alone is too small. It moves 1.4
    // up each time, 5.6 in all, so 100 becomes 95 with 0.6 still carried.
    for (int i = 0; i < 4; ++i) router.movePointerWithPad(0.075, 0.35, game);
    EXPECT_EQ(game.calls.back(), "monitorPointerMove 161 95");

    // On these screens the pad does not drive the pointer, so even full deflection sends nothing
    // and leaves the position at its start.
    for (Screen screen : {play, flic, flicOverOptions, captured}) {
        RecordingGameInput idle;
        show(idle, screen);
        InputRouter still;
        still.movePointerWithPad(1, 1, idle);
        EXPECT_TRUE(idle.calls.empty()) << screen;
        EXPECT_EQ(still.pointerPosition(), (InputRouter::Point{160, 100})) << screen;
    }
}
