/*
 * Drives the settings overlay through its public actions and checks its cursor, pages, captures
 * and dealings with its host. Each test makes an Overlay, which pairs an opened SettingsScreen
 * with a shared fake host, then walks to a row and presses actions or asks for values. The fake
 * keeps the settings in plain fields and notes accesses as strings in a journal, so a test can
 * check both the resulting value and the exact reads and writes behind it. Row numbers count from
 * 0 on the current page, so a walk depends on which page was entered before it.
 */
#include <gtest/gtest.h>

#include "host/SettingsScreen.hpp"
#include "tests/support/SettingsHostFake.hpp"

using namespace tarnveil;

namespace settings_screen_test {

using fixtures::CountingSettingsHost;

namespace {

using Page = SettingsScreen::Page;
using Action = SettingsScreen::Action;
using Capture = SettingsScreen::Capture;
using Journal = std::vector<std::string>;

// The host is declared before the screen because members are initialised in that order and the
// screen is built from it. Holding the pointer here as well lets a test change a setting or read
// the journal behind the screen's back. 58 and 68 are key usages that a capture on this screen
// refuses.
struct Overlay {
    std::shared_ptr<CountingSettingsHost> host = std::make_shared<CountingSettingsHost>();
    SettingsScreen screen{host, {58, 68}};

    // The screen has to be opened before it reacts to anything, so every test starts on row 0 of
    // the main page.
    Overlay() { screen.open(); }

    // Presses `down` until the cursor is on `row`.
    void moveTo(std::int64_t row) {
        while (screen.cursor() != row) screen.handle(Action::down);
    }
    // Reopening puts the screen back on the main page whatever a test did before, so the walk
    // always starts at row 0. Row 6 leads to the keys page and row 7 to the pad page, and the new
    // page starts on its own first row.
    void enter(Page page) {
        screen.open();
        if (page == Page::main) return;
        moveTo(page == Page::keys ? 6 : 7);
        screen.handle(Action::activate);
    }
    // The journal of what follows, emptied first.
    template <typename Step> Journal journalOf(Step&& step) {
        // Entries left by the setup or by an earlier step would otherwise be counted as this
        // step's. The journal is returned by value, so later steps cannot change a result already
        // taken.
        host->journal.clear();
        step();
        return host->journal;
    }
    // A key capture on the keys page's first row, showing the refused-key notice.
    void refuseAKey() {
        // Entering the page leaves the cursor on row 0 and slot 0, activate starts the capture
        // there, and usage 0 is refused, which sets the notice but leaves the capture running. The
        // assertion needs a void function and on failure returns only from this helper, not from
        // the calling test.
        enter(Page::keys);
        screen.handle(Action::activate);
        screen.captureKey(0);
        ASSERT_TRUE(screen.message());
    }
};

// The keys page shows the controls in table order from row 0, so the index in the table is also
// the row. The id must exist: moveTo would never reach row -1.
std::int64_t row(const std::string& id) {
    const auto& controls = KeyBindings::controls();
    for (std::size_t i = 0; i < controls.size(); ++i)
        if (controls[i].id == id) return static_cast<std::int64_t>(i);
    return -1;
}

// Same as row() for the pad page, whose table holds pointers to controls and has an order of its
// own.
std::int64_t padRow(const std::string& id) {
    const auto& controls = SettingsScreen::padControls();
    for (std::size_t i = 0; i < controls.size(); ++i)
        if (controls[i]->id == id) return static_cast<std::int64_t>(i);
    return -1;
}

} // namespace

TEST(SettingsScreenTest, TablesAndRowCounts) {
    std::vector<std::string> ids;
    for (const auto* control : SettingsScreen::padControls()) ids.push_back(control->id);
    // The order matters as well as the content, since it decides which pad row each control gets.
    // The 19 ids fill rows 0 to 18.
    EXPECT_EQ(ids, (std::vector<std::string>{"run", "combat", "kick", "punch", "shoot", "use", "pickup",
                                             "pimm", "inventory", "diagnostics", "journal", "options", "save",
                                             "load", "credits", "exit", "version", "gammaDown", "gammaUp"}));
    Overlay o;
    const struct {
        Page page;
        std::int64_t rows;
        const char* first; // id of the control on row 0, or none
        // The two rows after the last control, reset and back, belong to no control. On the keys
        // page 27 controls take rows 0 to 26 and the total is 29; on the pad page 19 controls make
        // 21 rows.
        std::int64_t lastControl;
    } pages[] = {{Page::main, 9, nullptr, -1}, {Page::keys, 29, "forward", 26}, {Page::pad, 21, "run", 18}};
    for (const auto& p : pages) {
        o.enter(p.page);
        EXPECT_EQ(o.screen.page(), p.page);
        EXPECT_EQ(o.screen.rowCount(), p.rows);
        if (!p.first) {
            // The main page has no controls at all, so its nine rows, 0 to 8, are asked along with
            // one row before and one after them.
            for (std::int64_t r = -1; r <= 9; ++r) EXPECT_EQ(o.screen.control(r), nullptr) << r;
            continue;
        }
        EXPECT_EQ(o.screen.control(0)->id, p.first);
        EXPECT_NE(o.screen.control(p.lastControl), nullptr);
        // Rows out of range must give null just like the rows without a control. For the keys page
        // this asks -1, 27, 28 and 29, the last being one past the end.
        for (std::int64_t r : {std::int64_t(-1), p.lastControl + 1, p.lastControl + 2, p.rows})
            EXPECT_EQ(o.screen.control(r), nullptr) << r;
    }
}

TEST(SettingsScreenTest, OpenResetsAndCloseKeepsThePlace) {
    Overlay o;
    o.enter(Page::keys);
    o.moveTo(3);
    // Leaves every part of the state away from its starting value: row 3, slot 1, a running
    // capture and a refused-key notice. Otherwise the checks below could pass without anything
    // having been reset or kept.
    o.screen.handle(Action::right);
    o.screen.handle(Action::activate);
    o.screen.captureKey(0);
    ASSERT_TRUE(o.screen.capturing());
    ASSERT_TRUE(o.screen.message());

    // Closing ends what was in progress, the capture and its notice, but leaves page, cursor and
    // slot alone. Only the next open() puts those back.
    o.screen.close();
    EXPECT_FALSE(o.screen.isOpen());
    EXPECT_FALSE(o.screen.capturing());
    EXPECT_FALSE(o.screen.message());
    EXPECT_EQ(o.screen.page(), Page::keys);
    EXPECT_EQ(o.screen.cursor(), 3);
    EXPECT_EQ(o.screen.slot(), 1);

    // Closed, nothing reacts, and the host is not asked for anything.
    for (Action a : {Action::up, Action::down, Action::left, Action::right, Action::activate, Action::back,
                     Action::clear})
        EXPECT_TRUE(o.journalOf([&] { o.screen.handle(a); }).empty());
    EXPECT_EQ(o.screen.cursor(), 3);
    EXPECT_EQ(o.screen.page(), Page::keys);

    // An activate pressed while closed must not be remembered: after open() there is still no
    // capture and the screen is on the main page.
    o.screen.handle(Action::activate);
    o.screen.open();
    EXPECT_TRUE(o.screen.isOpen());
    EXPECT_EQ(o.screen.page(), Page::main);
    EXPECT_EQ(o.screen.cursor(), 0);
    EXPECT_EQ(o.screen.top(), 0);
    EXPECT_EQ(o.screen.slot(), 0);
    EXPECT_FALSE(o.screen.capturing());
    EXPECT_FALSE(o.screen.message());
}

TEST(SettingsScreenTest, CursorWrapsOnEveryPage) {
    const struct {
        Page page;
        std::int64_t from;
        Action action;
        std::int64_t to;
    } cases[] = {
        {Page::main, 0, Action::up, 8},    {Page::main, 8, Action::down, 0}, {Page::main, 3, Action::down, 4},
        {Page::keys, 28, Action::down, 0}, {Page::keys, 0, Action::up, 28},  {Page::pad, 20, Action::down, 0},
        {Page::pad, 0, Action::up, 20},
    };
    for (const auto& c : cases) {
        // A fresh overlay for each case keeps one wrap from setting up the next. moveTo only ever
        // presses down, so the starting row is reached without relying on the upward wrap under
        // test.
        Overlay o;
        o.enter(c.page);
        o.moveTo(c.from);
        o.screen.handle(c.action);
        EXPECT_EQ(o.screen.cursor(), c.to) << int(c.page) << " " << c.from;
    }
}

TEST(SettingsScreenTest, ScrollingKeepsTheCursorInView) {
    Overlay o;
    ASSERT_EQ(o.screen.capacity(), 12);
    // The nine rows of the main page always fit.
    for (int i = 0; i < 9; ++i) {
        // Nine presses up go from row 0 to 8 and then back down to 0, so every main row is visited
        // once.
        o.screen.handle(Action::up);
        EXPECT_EQ(o.screen.top(), 0);
    }
    o.enter(Page::keys);
    // With 12 rows in view and the top at 0, row 11 is the last one visible, so nothing has to
    // scroll yet.
    o.moveTo(11);
    EXPECT_EQ(o.screen.top(), 0);
    o.moveTo(20);
    // Scrolling moves no further than needed: with the cursor at the bottom edge the top is 20 -
    // 12 + 1 = 9. Going up, the top stays until the cursor passes it and then follows, which gives
    // 5 for row 5.
    EXPECT_EQ(o.screen.top(), 9);
    while (o.screen.cursor() != 5) o.screen.handle(Action::up);
    EXPECT_EQ(o.screen.top(), 5);
    // Wrapping to the last row shows the last full screen, and back to the first row the first.
    while (o.screen.cursor() != 0) o.screen.handle(Action::up);
    o.screen.handle(Action::up);
    // The last of 29 rows is 28, and 28 - 12 + 1 = 17.
    EXPECT_EQ(o.screen.top(), 17);
    o.screen.handle(Action::down);
    EXPECT_EQ(o.screen.top(), 0);
}

TEST(SettingsScreenTest, BackReturnsToTheRowThatLedToThePage) {
    const struct {
        Page page;
        bool viaBackRow;
        std::int64_t mainRow;
    } cases[] = {{Page::keys, false, 6}, {Page::keys, true, 6}, {Page::pad, false, 7}, {Page::pad, true, 7}};
    for (const auto& c : cases) {
        Overlay o;
        o.enter(c.page);
        o.screen.handle(Action::right); // the slot, on the keys page
        if (c.viaBackRow) {
            // The back row is the last one on both pages, 28 for the keys and 20 for the pad, so
            // activating it must do the same as the back action from any other row.
            o.moveTo(o.screen.rowCount() - 1);
            o.screen.handle(Action::activate);
        } else {
            o.moveTo(4);
            o.screen.handle(Action::back);
        }
        EXPECT_TRUE(o.screen.isOpen());
        EXPECT_EQ(o.screen.page(), Page::main);
        EXPECT_EQ(o.screen.cursor(), c.mainRow);
        // On the keys page the slot was moved to 1 above, so 0 here shows that leaving the page
        // resets it.
        EXPECT_EQ(o.screen.slot(), 0);
        EXPECT_EQ(o.screen.top(), 0);
    }
    Overlay o;
    // On the main page there is no page to return to, so back closes the overlay, and so does
    // activating its last row, 8.
    o.screen.handle(Action::back);
    EXPECT_FALSE(o.screen.isOpen());
    o.enter(Page::main);
    o.moveTo(8);
    o.screen.handle(Action::activate);
    EXPECT_FALSE(o.screen.isOpen());
}

TEST(SettingsScreenTest, TogglesAreOneModifyEach) {
    const struct {
        std::int64_t row;
        const char* name;
        // A pointer to member lets one loop read a different field of the host for each row.
        bool CountingSettingsHost::*value;
    } rows[] = {{0, "fullScreen", &CountingSettingsHost::fullScreenValue},
                {1, "correctAspect", &CountingSettingsHost::correctAspectValue},
                {3, "muted", &CountingSettingsHost::mutedValue},
                {5, "readableText", &CountingSettingsHost::readableTextValue}};
    for (const auto& r : rows) {
        Overlay o;
        o.moveTo(r.row);
        const bool before = (*o.host).*r.value;
        for (Action a : {Action::left, Action::right, Action::activate}) {
            const bool was = (*o.host).*r.value;
            // A toggle is a single modify entry, not a read followed by a write, and left, right
            // and activate all flip the value alike.
            EXPECT_EQ(o.journalOf([&] { o.screen.handle(a); }), Journal{std::string("modify ") + r.name});
            EXPECT_EQ((*o.host).*r.value, !was);
        }
        EXPECT_TRUE(o.journalOf([&] { o.screen.handle(Action::clear); }).empty());
        // Three flips leave the opposite of the starting value, for example off, on, off, on, and
        // clear must not add a fourth. The test needs no knowledge of the host's defaults this
        // way.
        EXPECT_EQ((*o.host).*r.value, !before);
    }
}

TEST(SettingsScreenTest, MusicAndLanguageCycle) {
    using M = std::optional<MusicArrangement>;
    // An empty optional stands for music switched off and is a full member of the cycle: General
    // MIDI, AdLib, off, and round again. Left runs through it backwards and activate steps like
    // right.
    const M gm = MusicArrangement::generalMIDI, adlib = MusicArrangement::adlib, off = std::nullopt;
    const struct {
        M from;
        Action action;
        M to;
    } music[] = {{gm, Action::right, adlib},  {adlib, Action::right, off}, {off, Action::right, gm},
                 {off, Action::activate, gm}, {off, Action::left, adlib},  {adlib, Action::left, gm},
                 {gm, Action::left, off}};
    for (const auto& c : music) {
        Overlay o;
        o.moveTo(2);
        // The value changes after the screen has opened and the cursor has moved, so the right
        // result can only come from reading the host when the action arrives.
        o.host->musicDeviceValue = c.from;
        EXPECT_EQ(o.journalOf([&] { o.screen.handle(c.action); }),
                  (Journal{"read musicDevice", "write musicDevice"}));
        EXPECT_EQ(o.host->musicDeviceValue, c.to);
    }
    // The cycle is E, G, F and back to E. A code outside it steps as if it were E, so "X" goes to
    // G on the right and to F on the left.
    const struct {
        const char* from;
        Action action;
        const char* to;
    } language[] = {{"E", Action::right, "G"}, {"G", Action::activate, "F"}, {"F", Action::right, "E"},
                    {"E", Action::left, "F"},  {"X", Action::right, "G"},    {"X", Action::left, "F"},
                    {"", Action::right, "G"}};
    for (const auto& c : language) {
        Overlay o;
        o.moveTo(4);
        o.host->languageValue = c.from;
        EXPECT_EQ(o.journalOf([&] { o.screen.handle(c.action); }),
                  (Journal{"read language", "write language"}));
        EXPECT_EQ(o.host->languageValue, c.to) << c.from;
    }
}

TEST(SettingsScreenTest, MainValuesComeFromTheHostEachTime) {
    // One overlay serves all cases on purpose: a value the screen had kept from an earlier case
    // would show up as a wrong text in a later one.
    Overlay o;
    const struct {
        std::function<void(CountingSettingsHost&)> set;
        std::int64_t row;
        const char* shown;
    } cases[] = {
        {[](auto& h) { h.fullScreenValue = true; }, 0, "On"},
        {[](auto& h) { h.fullScreenValue = false; }, 0, "Off"},
        {[](auto& h) { h.correctAspectValue = true; }, 1, "4:3"},
        {[](auto& h) { h.correctAspectValue = false; }, 1, "Square Pixels"},
        {[](auto& h) { h.musicDeviceValue = MusicArrangement::generalMIDI; }, 2, "General MIDI"},
        {[](auto& h) { h.musicDeviceValue = MusicArrangement::adlib; }, 2, "AdLib"},
        {[](auto& h) { h.musicDeviceValue = std::nullopt; }, 2, "Off"},
        {[](auto& h) { h.mutedValue = true; }, 3, "On"},
        {[](auto& h) { h.languageValue = "E"; }, 4, "English"},
        {[](auto& h) { h.languageValue = "G"; }, 4, "Deutsch"},
        {[](auto& h) { h.languageValue = "F"; }, 4, "Fran\u00e7ais"},
        {[](auto& h) { h.languageValue = "X"; }, 4, "X"},
        {[](auto& h) { h.readableTextValue = true; }, 5, "On"},
        {[](auto&) {}, 6, ""},
        {[](auto&) {}, 8, ""},
    };
    for (const auto& c : cases) {
        c.set(*o.host);
        o.host->journal.clear();
        EXPECT_EQ(o.screen.mainValue(c.row), c.shown);
        // Rows 0 to 5 show a setting and cost exactly one access to the host; the rows after them
        // have no value and must not ask for one.
        EXPECT_EQ(o.host->journal.size(), c.row <= 5 ? 1u : 0u);
    }
}

TEST(SettingsScreenTest, RowsWithoutAValueReactToActivateOnly) {
    // Each action but activate: nothing changes and nothing is asked.
    const struct {
        Page page;
        std::int64_t row;
    } rows[] = {{Page::main, 6},  {Page::main, 7}, {Page::main, 8}, {Page::keys, 27},
                {Page::keys, 28}, {Page::pad, 19}, {Page::pad, 20}};
    for (const auto& r : rows) {
        for (Action a : {Action::left, Action::right, Action::clear}) {
            Overlay o;
            o.enter(r.page);
            o.moveTo(r.row);
            EXPECT_TRUE(o.journalOf([&] { o.screen.handle(a); }).empty());
            EXPECT_EQ(o.screen.page(), r.page);
            EXPECT_EQ(o.screen.cursor(), r.row);
            EXPECT_TRUE(o.screen.isOpen());
        }
    }
    Overlay o;
    o.refuseAKey();
    o.screen.handle(Action::up); // ignored by the capture, yet it clears the notice
    EXPECT_FALSE(o.screen.message());
    EXPECT_TRUE(o.screen.capturing());
    // Back ends only the capture here and leaves the keys page showing, so the key that follows
    // arrives with no capture to take it.
    o.screen.handle(Action::back);
    o.screen.captureKey(41); // no capture: nothing
    o.enter(Page::main);
    EXPECT_TRUE(o.journalOf([&] { o.screen.handle(Action::clear); }).empty());
}

TEST(SettingsScreenTest, KeySlotBelongsToTheScreen) {
    Overlay o;
    o.enter(Page::keys);
    // The slot stops at both ends instead of wrapping: left at 0 stays 0 and right at 1 stays 1.
    o.screen.handle(Action::left);
    EXPECT_EQ(o.screen.slot(), 0);
    o.screen.handle(Action::right);
    EXPECT_EQ(o.screen.slot(), 1);
    o.screen.handle(Action::right);
    EXPECT_EQ(o.screen.slot(), 1);
    o.screen.handle(Action::down);
    o.screen.handle(Action::down);
    // The slot is kept for the whole page, not for each row. Two rows down is turnLeft, and the
    // capture started there is for slot 1.
    EXPECT_EQ(o.screen.slot(), 1);
    o.screen.handle(Action::activate);
    EXPECT_EQ(o.screen.capturing(), Capture::key("turnLeft", 1));
    o.screen.handle(Action::back);
    EXPECT_FALSE(o.screen.capturing());
    EXPECT_EQ(o.screen.page(), Page::keys);
    // The first back ended the capture and this one leaves the page. It lands on main row 6, so
    // the activate that follows enters the keys page again, now with slot 0.
    o.screen.handle(Action::back);
    o.screen.handle(Action::activate);
    EXPECT_EQ(o.screen.page(), Page::keys);
    EXPECT_EQ(o.screen.slot(), 0);
    EXPECT_TRUE(o.journalOf([] {}).empty());
}

TEST(SettingsScreenTest, ClearAndResetOnTheKeysPage) {
    Overlay o;
    o.enter(Page::keys);
    o.moveTo(row("run"));
    o.screen.handle(Action::right);
    // The bindings are read and written back as one whole set, so clearing one slot must leave the
    // others as they were: 225 stays in slot 0 of "run".
    EXPECT_EQ(o.journalOf([&] { o.screen.handle(Action::clear); }),
              (Journal{"read keyBindings", "write keyBindings"}));
    EXPECT_EQ(o.host->keyBindingsValue.key("run", 0), 225);
    EXPECT_EQ(o.host->keyBindingsValue.key("run", 1), std::nullopt);

    // Row 27 comes right after the 27 controls and resets them all. Defaults do not depend on the
    // present bindings, so a write without a read is expected.
    o.moveTo(27);
    EXPECT_EQ(o.journalOf([&] { o.screen.handle(Action::activate); }), Journal{"write keyBindings"});
    EXPECT_EQ(o.host->keyBindingsValue, KeyBindings());
    EXPECT_EQ(o.screen.page(), Page::keys);
}

TEST(SettingsScreenTest, KeyCapture) {
    const struct {
        // Refused usages leave the capture running so that another key can be pressed; 58 and 68
        // are the two Overlay gives the screen. 41 ends the capture without binding, and the
        // others that end it are bound, up to the largest 16-bit value.
        std::uint16_t usage;
        bool refused;
        bool ends;
    } cases[] = {
        {0, true, false},  {57, true, false}, {227, true, false}, {231, true, false}, {58, true, false},
        {68, true, false}, {41, false, true}, {6, false, true},   {300, false, true}, {65535, false, true},
    };
    for (const auto& c : cases) {
        Overlay o;
        o.enter(Page::keys);
        o.moveTo(row("forward"));
        o.screen.handle(Action::right);
        o.screen.handle(Action::activate);
        const Journal journal = o.journalOf([&] { o.screen.captureKey(c.usage); });
        EXPECT_EQ(o.screen.capturing().has_value(), !c.ends) << c.usage;
        if (c.refused) {
            EXPECT_EQ(o.screen.message(), "That key can\u2019t be used.") << c.usage;
            EXPECT_TRUE(journal.empty());
            o.screen.handle(Action::down); // ignored under the capture, but the notice goes
            EXPECT_FALSE(o.screen.message());
            EXPECT_TRUE(o.screen.capturing());
            continue;
        }
        EXPECT_FALSE(o.screen.message()) << c.usage;
        if (c.usage == 41) {
            EXPECT_TRUE(journal.empty());
            continue;
        }
        EXPECT_EQ(journal, (Journal{"read keyBindings", "write keyBindings"}));
        // Comparing with a default set that had the same single bind applied covers every control,
        // so a stray change elsewhere would fail too.
        KeyBindings expected;
        expected.bind(c.usage, "forward", 1);
        EXPECT_EQ(o.host->keyBindingsValue, expected);
    }
    // A key bound elsewhere moves: C leaves "Combat Mode On/Off".
    Overlay o;
    o.enter(Page::keys);
    o.screen.handle(Action::activate);
    o.screen.captureKey(6);
    // Row 0 is "forward" and the slot is 0, so only that slot takes usage 6. Slot 1 keeps its 96,
    // and "combat" is left with nothing in slot 0.
    EXPECT_EQ(o.host->keyBindingsValue.key("forward", 0), 6);
    EXPECT_EQ(o.host->keyBindingsValue.key("forward", 1), 96);
    EXPECT_EQ(o.host->keyBindingsValue.key("combat", 0), std::nullopt);
    // Without a key capture a key does nothing.
    EXPECT_TRUE(o.journalOf([&] { o.screen.captureKey(7); }).empty());
}

TEST(SettingsScreenTest, PadPageAndPadCapture) {
    Overlay o;
    o.enter(Page::pad);
    o.moveTo(padRow("use"));
    EXPECT_TRUE(o.journalOf([&] { o.screen.handle(Action::right); }).empty());
    for (Action a : {Action::left, Action::clear}) {
        // The defaults are put back before each action; otherwise the second one would find "use"
        // already unbound and prove nothing. "pickup" is checked because only the chosen control
        // may lose its button.
        o.host->padBindingsValue = PadBindings();
        EXPECT_EQ(o.journalOf([&] { o.screen.handle(a); }),
                  (Journal{"read padBindings", "write padBindings"}));
        EXPECT_EQ(o.host->padBindingsValue.button("use"), std::nullopt);
        EXPECT_EQ(o.host->padBindingsValue.button("pickup"), PadButton::b);
    }

    // Every button binds, the options button too; the button leaves the control that had it.
    for (PadButton button : allPadButtons) {
        o.host->padBindingsValue = PadBindings();
        o.screen.handle(Action::activate);
        ASSERT_EQ(o.screen.capturing(), Capture::pad("use"));
        // A pad capture ignores activate, clear and keyboard keys: it stays open and the host is
        // not touched.
        EXPECT_TRUE(o.journalOf([&] {
                         o.screen.handle(Action::activate);
                         o.screen.handle(Action::clear);
                         o.screen.captureKey(6);
                     }).empty());
        ASSERT_TRUE(o.screen.capturing());
        EXPECT_EQ(o.journalOf([&] { o.screen.capturePad(button); }),
                  (Journal{"read padBindings", "write padBindings"}));
        EXPECT_FALSE(o.screen.capturing());
        EXPECT_FALSE(o.screen.message());
        EXPECT_EQ(o.host->padBindingsValue.button("use"), button);
        // Looking up the owner of the button gives "use" even where another control had it by
        // default, which shows that the button moved and was not shared.
        EXPECT_EQ(o.host->padBindingsValue.controlFor(button), "use");
    }
    // Directions and back cancel without binding; a button outside a capture does nothing.
    for (Action a : {Action::up, Action::down, Action::left, Action::right, Action::back}) {
        o.host->padBindingsValue = PadBindings();
        o.screen.handle(Action::activate);
        EXPECT_TRUE(o.journalOf([&] { o.screen.handle(a); }).empty());
        EXPECT_FALSE(o.screen.capturing());
        // The direction that cancels is used up by doing so and does not also move the cursor. A
        // key capture differs: there the directions are ignored and the capture goes on.
        EXPECT_EQ(o.screen.cursor(), padRow("use"));
        EXPECT_EQ(o.screen.page(), Page::pad);
    }
    EXPECT_TRUE(o.journalOf([&] { o.screen.capturePad(PadButton::a); }).empty());

    o.host->padBindingsValue = PadBindings(PadBindings::PropertyList{});
    // Row 19 follows the 19 controls and resets the pad bindings, again with a write and no read.
    o.moveTo(19);
    EXPECT_EQ(o.journalOf([&] { o.screen.handle(Action::activate); }), Journal{"write padBindings"});
    EXPECT_EQ(o.host->padBindingsValue, PadBindings());
}

} // namespace settings_screen_test
