/*
 * Checks the script statements that drive a monitor screen, together with the callbacks that tie
 * the screen to the World. A test builds a Terminal, a running small game, and sends statements by
 * name through callMonitor, usually after open() has run MON_START. It then reads the effects from
 * the screen, the World's record of codes and warnings, or the calling process. Time is the
 * interpreter's tick, which tests set by hand, so waits and clock texts can be checked without
 * running the game.
 */
#include "core/screens/MonitorStatements.hpp"

#include <gtest/gtest.h>

#include "tests/core/screens/MonitorFixture.hpp"
#include "tests/support/WorldFixture.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;
using State = MonitorScreen::State;
using Entry = MonitorScreen::Entry;
using Point = MonitorScreen::Point;

namespace {

// The small game with the screen TERM, a pointer, texts in two languages, and a World on it.
struct Terminal {
    // Must stay the first member: world and vm are references into it and are bound right after it
    // in declaration order.
    RunningGame game;
    World& world;
    ScriptVM& vm;

    Terminal()
        : game(RunningGame::start([] {
              GameBuilder g = GameBuilder::smallGame();
              g.monitors.push_back(termScreen());
              g.pointers["POINTER"] = MonitorWriter::pointer(4);
              g.pointers["HAND"] = MonitorWriter::pointer(2, "HAND");
              // "Head" has an empty key and so belongs to the list whatever the journal holds; the
              // others appear through their keys. The keys of INV are item types.
              g.monitorTexts["E"] = {{"LOG", "[] Head [A] one [B] two [C] three"},
                                     {"INV", "[SWORD] Sword [KEY] Key [TORCH] Torch"}};
              g.monitorTexts["G"] = {{"LOG", "Kopf [A] eins"}};
              return g;
          }())),
          world(*game.world), vm(*game.vm) {}

    // The process is the script that issued the statement. It matters to those that act on their
    // caller, such as MON_JUMP and MON_SETITEM; the others are called here without one.
    void call(const std::string& name, const std::vector<ScriptValue>& args,
              const std::shared_ptr<ScriptProcess>& process = nullptr) {
        callMonitor(world, name, args, process);
    }
    // The returned reference lasts only as long as something holds the screen. A further MON_START
    // replaces the World's screen and MON_STOP drops it.
    MonitorScreen& open() {
        call("MON_START", {text("TERM")});
        EXPECT_TRUE(world.monitor());
        return *world.monitor();
    }
    std::shared_ptr<ScriptProcess> process() { return vm.process(vm.nativeHandle("WAITER", "level")); }
};

std::vector<std::string> entryTexts(const MonitorScreen::Element& e) {
    std::vector<std::string> out;
    for (const Entry& entry : e.entries) out.push_back(entry.text);
    return out;
}

} // namespace

// Arguments are sorted by kind before use: the first text is the element, the second its new text,
// the first number the state. Texts and numbers may therefore be mixed in different orders with
// the same result.
TEST(MonitorStatementsTest, IntegersAndStringsAreMatchedByTypeAndListsIgnored) {
    Terminal t;
    MonitorScreen& screen = t.open();
    t.call("MON_DEFINETEXT", {text("LSTT"), num(3), text("Hello")});
    const auto lstt = screen.element("LSTT");
    EXPECT_EQ(lstt->text, "Hello");
    EXPECT_EQ(lstt->state, MonitorScreen::scriptState(3));

    // The list is skipped as a whole. If its contents were unpacked, "X" would be taken for the
    // element name and 9 for the state.
    t.call("MON_DEFINETEXT", {ScriptValue::list({text("X"), num(9)}), text("LSTT"), text("Bye"), num(1)});
    EXPECT_EQ(lstt->text, "Bye");
    EXPECT_EQ(lstt->state, MonitorScreen::scriptState(1));

    // Too few of a kind: a number does not stand in for a missing text.
    t.call("MON_DEFINETEXT", {text("LSTT"), num(5)});
    EXPECT_EQ(lstt->text, "Bye");
}

TEST(MonitorStatementsTest, WithoutAScreenOnlyTheScreenlessStatementsAct) {
    Terminal t;
    const std::vector<std::pair<std::string, std::vector<ScriptValue>>> calls{
        {"MON_HIDEALL", {}},
        {"MON_ENABLEINPUT", {num(1)}},
        {"MON_SETPTR", {text("HAND")}},
        {"MON_SETPTRFRAME", {num(2)}},
        {"MON_SETPTRPOS", {num(1), num(2)}},
        {"MON_SETFRAME", {text("YESB"), num(2)}},
        {"MON_DEFINETEXT", {text("LSTT"), text("Hi")}},
        {"MON_DEFINEBUTTON", {text("YESB")}},
        {"MON_DEFINELIST", {text("LSTT"), text("LOG")}},
        {"MON_MAKEINVENTORY", {text("LSTT")}},
        {"MON_SCROLLLIST", {text("LSTT"), num(43)}},
        {"MON_SETSCALE", {text("YESB"), num(50), num(1)}},
        {"MON_DEFINEVIEWPORT", {text("LSTT"), text("cam1")}},
        {"ADDENTRY", {text("LSTT"), text("A")}},
        {"REMOVEENTRY", {text("LSTT"), text("A")}},
        {"MON_STOP", {}},
        {"MON_SIMULATE", {num(283)}},
        {"MON_DEFINETEXTAREA", {text("LSTT")}},
    };
    // None of these may warn or fail without a screen. The one lasting trace is the code of
    // MON_SIMULATE, which is recorded whether or not a screen receives it.
    for (const auto& [name, args] : calls) t.call(name, args);
    EXPECT_FALSE(t.world.monitor());
    EXPECT_TRUE(t.world.warnings.empty());
    EXPECT_EQ(t.world.monitorCodes, (std::vector<World::MonitorCode>{{"MON_SIMULATE", 283}}));

    // MON_SETITEM clears the caller's item; MON_JUMP ends its caller.
    const auto p = t.process();
    // Set beforehand so that the check shows the item being cleared, and not merely being empty
    // from the start.
    p->curItem = "SWORD";
    t.call("MON_SETITEM", {text("LSTT")}, p);
    EXPECT_EQ(p->curItem, std::nullopt);
    t.call("MON_JUMP", {}, p);
    EXPECT_TRUE(p->ended);
    EXPECT_FALSE(p->waitPred);
}

TEST(MonitorStatementsTest, UnknownMonitorNamesAreSilent) {
    Terminal t;
    MonitorScreen& screen = t.open();
    const auto before = screen.element("LSTT")->text;
    // MON_DEFINETEXTAREA begins with the name of a real statement and gets arguments that would
    // suit it. It must do nothing, so names have to be compared whole and not by prefix.
    for (const char* name : {"MON_DEFINETEXTAREA", "MON_SET_TAB_STOPS", "MON_", "MON_WHATEVER"})
        t.call(name, {text("LSTT"), text("Hi"), num(1)});
    EXPECT_EQ(screen.element("LSTT")->text, before);
    EXPECT_TRUE(t.world.warnings.empty());
    EXPECT_TRUE(t.world.monitorCodes.empty());
    EXPECT_EQ(t.world.monitor().get(), &screen);
}

// Language and readable text are taken from the World when the screen is started. The language set
// later shows up in the second screen, which begins with its elements undefined.
TEST(MonitorStatementsTest, StartOpensAFreshScreenInTheSettingsLanguage) {
    Terminal t;
    t.world.settings->language = "G";
    t.world.setReadableText(true);
    MonitorScreen& first = t.open();
    EXPECT_EQ(first.language(), "G");
    EXPECT_TRUE(first.readableText);
    EXPECT_EQ(t.world.monitorName(), "TERM");
    t.call("MON_DEFINETEXT", {text("LSTT"), text("Hi")});

    // A second start replaces the screen, and its definitions with it.
    t.world.settings->language = "E";
    MonitorScreen& second = t.open();
    EXPECT_NE(&second, &first);
    EXPECT_EQ(second.language(), "E");
    EXPECT_FALSE(second.element("LSTT")->active);

    // A missing archive warns once and keeps the open screen.
    t.call("MON_START", {text("NOPE")});
    t.call("MON_START", {text("NOPE")});
    ASSERT_EQ(t.world.warnings.size(), 1u);
    // rfind with position 0 tests for a prefix: a match can only be found at the very start. The
    // rest of the message is left open.
    EXPECT_EQ(t.world.warnings[0].rfind("MON_START NOPE: MONITORS/NOPE.CAM not found in ", 0), 0u)
        << t.world.warnings[0];
    EXPECT_EQ(t.world.monitor().get(), &second);

    t.call("MON_START", {num(3)}); // no name: nothing
    EXPECT_EQ(t.world.monitor().get(), &second);
    t.call("MON_STOP", {});
    EXPECT_FALSE(t.world.monitor());
}

// The callbacks installed by MON_START let the screen read variables, time and room views without
// owning the World. They have to keep working, with neutral answers, after the World is gone.
TEST(MonitorStatementsTest, ScreenCallbacksReadTheWorldAndOutliveIt) {
    Terminal t;
    MonitorScreen& screen = t.open();
    // Globals are stored under lower-case names here, while the screen asks for "SCORE" and "Who",
    // so the lookup has to ignore case.
    t.vm.globals["score"] = num(-42);
    t.vm.globals["who"] = text("Kai");
    t.vm.globals["bag"] = ScriptValue::list({num(1), text("a")});
    ASSERT_TRUE(screen.resolveVariable);
    EXPECT_EQ(screen.resolveVariable("SCORE"), "-42");
    EXPECT_EQ(screen.resolveVariable("Who"), "Kai");
    EXPECT_EQ(screen.resolveVariable("bag"), "[1, 'a']");
    // While the interpreter lives, an unset variable reads as "0". That differs from no answer at
    // all, which the screen gets once the World is gone and which leaves the name in the text.
    EXPECT_EQ(screen.resolveVariable("nothing"), "0");
    EXPECT_EQ(screen.formatTime(2817000), "1-0205");

    t.vm.tick = 5400; // three minutes
    EXPECT_EQ(screen.currentTime(), "0-0003");
    // Frozen at 1000 after 50 frozen ticks: 950 ticks, less than a minute.
    t.world.show.frozenSince = 1000;
    // While the show is frozen, time stands at the moment of freezing less the ticks frozen
    // earlier: 1000 - 50 = 950. The current tick of 5400 plays no part, and 950 is short of the
    // 1800 that make a minute.
    t.world.show.frozenTicks = 50;
    EXPECT_EQ(virtualNow(t.world), 950);
    EXPECT_EQ(screen.currentTime(), "0-0000");

    const auto view = screen.viewportFrame("cam1");
    ASSERT_TRUE(view);
    // 320 × 200 pixels, the full picture.
    EXPECT_EQ(view->pixels.size(), 64000u);
    EXPECT_FALSE(screen.viewportFrame("NOROOM"));

    // A pending wait of MON_JUMP and the screen itself are kept past the World.
    const auto p = t.process();
    screen.rightClick(); // an Escape press: an event with a wait
    t.call("MON_JUMP", {}, p);
    ASSERT_TRUE(p->waitPred);
    EXPECT_FALSE(p->waitPred());
    // Copied out because the process can go away with the interpreter, and the wait is still to be
    // called after that.
    const std::function<bool()> waitOver = p->waitPred; // the interpreter drops its processes' waits with it
    const std::shared_ptr<MonitorScreen> kept = t.world.monitor();
    // A weak pointer doesn't keep the World alive, so its expiry proves that neither the kept
    // screen nor the copied wait owns it. After the reset, t.world refers to a destroyed object
    // and must not be used.
    const std::weak_ptr<World> gone = t.game.world;
    t.game.vm.reset();
    t.game.world.reset();
    ASSERT_TRUE(gone.expired());
    EXPECT_EQ(kept->resolveVariable("score"), std::nullopt);
    EXPECT_EQ(kept->currentTime(), "0-0000");
    EXPECT_EQ(kept->viewportFrame("CAM1"), std::nullopt);
    // The same wait was unfinished a moment ago. Without a World no tick will come to end it, so
    // it counts as over instead of holding its caller for ever.
    EXPECT_TRUE(waitOver());
}

// The last argument starts the game without an interpreter. A variable then has no value, not "0",
// and a wait until tick 1000 is over at once because no tick can be read.
TEST(MonitorStatementsTest, VariablesWithoutAnInterpreterGiveNone) {
    auto game = RunningGame::start(GameBuilder::smallGame(), "TITLE", false);
    EXPECT_EQ(monitorVariable(*game.world, "score"), std::nullopt);
    EXPECT_TRUE(monitorWaitOver(*game.world, 1000));
}

// A minute is 1800 ticks, an hour 108000 and a day 2592000, and parts of a minute are dropped.
// 2817000 is one day with 225000 left: two hours take 216000, and the remaining 9000 are five
// minutes. The largest 64-bit value has to pass without overflow.
TEST(MonitorStatementsTest, VirtualTimeIsDaysHoursAndMinutes) {
    const struct { std::int64_t ticks; const char* shown; } cases[] = {
        {0, "0-0000"},       {1799, "0-0000"},        {1800, "0-0001"},       {107999, "0-0059"},
        {108000, "0-0100"},  {2591999, "0-2359"},     {2817000, "1-0205"},    {2592000 * 12LL + 5 * 108000, "12-0500"},
        {INT64_MAX, "3558399705576-1631"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatVirtualTime(c.ticks), c.shown) << c.ticks;
}

TEST(MonitorStatementsTest, ElementStatementsChangeTheOpenScreen) {
    Terminal t;
    MonitorScreen& s = t.open();

    t.call("MON_SETPTRPOS", {num(400), num(300)});
    EXPECT_EQ(s.pointer, (Point{400, 300})); // not clamped until the pointer moves
    EXPECT_FALSE(s.glide);
    // Switching input off requests no mouse move. Switching it on, with any number but 0, asks for
    // the mouse to be put where the script left the pointer, so that the two agree when the player
    // takes over.
    t.call("MON_ENABLEINPUT", {num(0)});
    EXPECT_FALSE(s.inputEnabled);
    EXPECT_FALSE(s.mouseWarp);
    t.call("MON_ENABLEINPUT", {num(7)});
    EXPECT_TRUE(s.inputEnabled);
    EXPECT_EQ(s.mouseWarp, (Point{400, 300}));

    // Pointer names ignore case. HAND was built with two frames and the starting pointer with
    // four, so the count shows which one is loaded.
    t.call("MON_SETPTR", {text("hand")});
    EXPECT_EQ(s.pointerFrames.size(), 2u);
    t.call("MON_SETPTRFRAME", {num(0)});
    EXPECT_EQ(s.pointerFrame, 0);

    // Setting a frame also activates an element that no statement has defined yet.
    t.call("MON_SETFRAME", {text("NOOB"), num(2)});
    EXPECT_TRUE(s.element("NOOB")->active);
    EXPECT_EQ(s.element("NOOB")->frame, 2);
    t.call("MON_SETFRAME", {text("NONE"), num(2)}); // no such element: nothing

    // A button given only its name keeps its text; its state and mode come from the numbers or 0.
    t.call("MON_DEFINEBUTTON", {text("YESB"), text("Yes"), num(3), num(1)});
    // Missing arguments are treated differently: the text is left alone when absent, but state and
    // mode fall back to 0, so the 3 and 1 given before are lost.
    t.call("MON_DEFINEBUTTON", {text("YESB")});
    const auto yes = s.element("YESB");
    EXPECT_EQ(yes->text, "Yes");
    EXPECT_EQ(yes->state, State::normal);
    EXPECT_EQ(yes->mode, 0);
    EXPECT_EQ(s.element("YESL")->text, "Yes");

    // Scales are kept per frame: 40 is stored under frame 1, and other frames have no entry. A
    // call without the frame adds none, so the size stays 1.
    t.call("MON_SETSCALE", {text("NOOB"), num(40), num(1)});
    EXPECT_EQ(s.element("NOOB")->scale.at(1), 40);
    t.call("MON_SETSCALE", {text("NOOB"), num(40)}); // the frame index is needed
    EXPECT_EQ(s.element("NOOB")->scale.size(), 1u);

    // The element becomes active as with other definitions, and the camera name is stored in upper
    // case.
    t.call("MON_DEFINEVIEWPORT", {text("LSTT"), text("cam2")});
    EXPECT_EQ(s.viewport, (MonitorScreen::Viewport{"LSTT", "CAM2"}));
    EXPECT_TRUE(s.element("LSTT")->active);

    t.call("MON_HIDEALL", {});
    EXPECT_FALSE(s.element("LSTT")->active);
    EXPECT_FALSE(s.element("YESB")->active);
}

// A list combines a text source with the World's journal of the same name. The source gives the
// wording, the journal decides which keyed entries appear and in what order.
TEST(MonitorStatementsTest, ListsFollowTheJournal) {
    Terminal t;
    MonitorScreen& s = t.open();
    // No journal entries: only the unkeyed entries of the source.
    t.call("MON_DEFINELIST", {text("LSTT"), text("log")});
    EXPECT_EQ(entryTexts(*s.element("LSTT")), (std::vector<std::string>{"Head"}));

    // The journal's order wins over the source's: C comes before A. Times are paired with journal
    // keys by position, so C gets 1800 and A 3600, while the unkeyed "Head" is put first without a
    // time.
    t.world.logEntries.setValue(std::vector<std::string>{"C", "A"}, "LOG");
    t.world.logEntryTimes["LOG"] = {1800, 3600};
    t.call("MON_DEFINELIST", {text("LSTT"), text("log")});
    const auto list = s.element("LSTT");
    EXPECT_EQ(entryTexts(*list), (std::vector<std::string>{"Head", "three", "one"}));
    EXPECT_EQ(list->entryTimes, (std::vector<std::optional<std::int64_t>>{std::nullopt, 1800, 3600}));

    // The key is matched without regard to case, and the new entry goes to the end, after "one",
    // although B stands before C in the source.
    t.call("ADDENTRY", {text("LSTT"), text("b")});
    EXPECT_EQ(entryTexts(*list).back(), "two");
    t.call("REMOVEENTRY", {text("LSTT"), text("C")});
    EXPECT_EQ(entryTexts(*list), (std::vector<std::string>{"Head", "one", "two"}));
    t.call("MON_SCROLLLIST", {text("LSTT"), num(43)});
    EXPECT_EQ(list->selected, 1);
}

// An item is listed if its owner equals the player's name and its slot is INVENTORY. Its type is
// the key into the list's text source, so the list needs MON_DEFINELIST first, as done here.
TEST(MonitorStatementsTest, InventoryListsWhatThePlayerCarries) {
    Terminal t;
    World& world = t.world;
    const auto carried = [&](const std::string& type, std::optional<std::string> owner, const char* slot) {
        auto item = std::make_shared<Item>(type, type, std::move(owner));
        item->slot = slot;
        return world.addItem(item)->key;
    };
    world.setPlayerName(std::nullopt);
    const std::string unowned = carried("TORCH", std::nullopt, "INVENTORY"); // both none count as equal
    // The owner matches, but the slot is a hand, so this item must not be listed. The next one
    // fails for the opposite reason: right slot, other owner.
    carried("SWORD", std::nullopt, "RTHAND");
    carried("KEY", "GUARD1", "INVENTORY");
    MonitorScreen& s = t.open();
    t.call("MON_DEFINELIST", {text("LSTT"), text("INV")});
    t.call("MON_MAKEINVENTORY", {text("LSTT")});
    EXPECT_EQ(s.element("LSTT")->items, (std::vector<std::string>{unowned}));

    // The list is built afresh from the new name. The unowned torch drops out and the guard's key
    // takes its place; the entries aren't added to the old ones.
    world.setPlayerName("GUARD1");
    t.call("MON_MAKEINVENTORY", {text("LSTT")});
    const auto list = s.element("LSTT");
    ASSERT_EQ(list->items.size(), 1u);
    EXPECT_EQ(entryTexts(*list), (std::vector<std::string>{"Key"}));

    const auto p = t.process();
    // The process receives the item's key in the World, taken from items, and not the text shown
    // in the list.
    t.call("MON_SETITEM", {text("LSTT")}, p);
    EXPECT_EQ(p->curItem, list->items[0]);
}

// MON_JUMP takes one event from the screen and turns it into a label and a wait for the calling
// process. With no event it leaves the process as it is, which differs from the case without a
// screen, where the process is ended.
TEST(MonitorStatementsTest, JumpTakesTheLabelAndWaitsItsTicks) {
    Terminal t;
    MonitorScreen& s = t.open();
    const auto p = t.process();

    t.call("MON_JUMP", {}, p); // no event
    EXPECT_EQ(p->gotoLabel, std::nullopt);
    EXPECT_FALSE(p->waitPred);
    EXPECT_FALSE(p->ended);

    // One press queues two events: the jump to ESCAPE_BUTTON with a wait of one tick, then a plain
    // wait. Taken at tick 100, the first is over at 101.
    s.rightClick();
    t.vm.tick = 100;
    t.call("MON_JUMP", {}, p);
    EXPECT_EQ(p->gotoLabel, "ESCAPE_BUTTON");
    ASSERT_TRUE(p->waitPred);
    EXPECT_FALSE(p->waitPred());
    t.vm.tick = 101;
    EXPECT_TRUE(p->waitPred());

    // The next event is only a wait: no label, ten ticks.
    p->waitPred = nullptr;
    // An old label is put in to show that an event without one clears it; otherwise the script
    // would jump a second time. The wait starts at tick 101 and ends ten later, at 111.
    p->gotoLabel = "OLD";
    t.call("MON_JUMP", {}, p);
    EXPECT_EQ(p->gotoLabel, std::nullopt);
    t.vm.tick = 110;
    EXPECT_FALSE(p->waitPred());
    t.vm.tick = 111;
    EXPECT_TRUE(p->waitPred());
}

TEST(MonitorStatementsTest, CodeSimulateAndDestroyOptionsRecordBeforeActing) {
    Terminal t;
    World& world = t.world;
    // Without a number nothing is opened, but the call still enters the record with an empty code.
    // Recording thus comes before the arguments are judged.
    t.call("MON_CODE", {text("no number")});
    EXPECT_FALSE(world.options());
    t.call("MON_CODE", {text("x"), num(1)});
    ASSERT_TRUE(world.options());
    EXPECT_FALSE(world.options()->closed);
    // The options object stays in place and is only marked closed, so its state can still be read
    // afterwards.
    t.call("MON_DESTROYOPTIONS", {});
    EXPECT_TRUE(world.options()->closed);

    MonitorScreen& s = t.open();
    t.call("MON_SIMULATE", {num(283)}); // 283 & 255 = 27: Escape
    EXPECT_EQ(s.poll().label, "ESCAPE_BUTTON");
    t.call("MON_SIMULATE", {num(-1)}); // a negative number cut to its low byte on the unsigned value
    t.call("MON_SIMULATE", {text("x")});

    // The record keeps the calls in order with the number as the script gave it: 283 and -1 appear
    // uncut, although the screen works with the low byte.
    EXPECT_EQ(world.monitorCodes, (std::vector<World::MonitorCode>{{"MON_CODE", std::nullopt},
                                                                   {"MON_CODE", 1},
                                                                   {"MON_DESTROYOPTIONS", std::nullopt},
                                                                   {"MON_SIMULATE", 283},
                                                                   {"MON_SIMULATE", -1},
                                                                   {"MON_SIMULATE", std::nullopt}}));
}

TEST(MonitorStatementsTest, SimulatedKeysActWithInputOffAndHoldNoScan) {
    // Each code's low byte, taken on the unsigned value, is the Escape key code 27.
    for (const std::int64_t code : {std::int64_t{27}, std::int64_t{283}, std::int64_t{-229}, INT64_MIN + 27}) {
        // A new game for each code, so that the pressed key and the queued events of one round
        // can't satisfy the checks of the next.
        Terminal t;
        MonitorScreen& s = t.open();
        // Switched off to show that the setting governs the player's input and not keys sent by a
        // script.
        t.call("MON_ENABLEINPUT", {num(0)});
        ASSERT_FALSE(s.inputEnabled);
        t.call("MON_SIMULATE", {num(code)});
        EXPECT_EQ(s.pressed, "ESCAPE") << code;
        // A simulated key has no release to follow it. If it were entered as held down, nothing
        // would take it out again.
        EXPECT_TRUE(s.keysDown.empty()) << code;
        EXPECT_EQ(s.poll().label, "ESCAPE_BUTTON") << code;
    }
}
