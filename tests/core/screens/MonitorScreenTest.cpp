/*
 * Checks how a monitor screen is loaded from game archives and how its later calls change the
 * elements on it. The usual test fills a game folder through a fixture callback, builds a
 * MonitorScreen by name from that folder, drives it with define, scroll or language calls, and
 * then reads its public fields. Element handles fetched once keep showing the screen's current
 * state, so many tests hold one across several calls. Some tests write further archive files after
 * the folder exists, which makes the moment of reading matter. A few static helpers are tested
 * without a screen.
 */
#include "core/screens/MonitorScreen.hpp"

#include <gtest/gtest.h>

#include "tests/core/screens/MonitorFixture.hpp"
#include "tests/support/ErrorText.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;
using State = MonitorScreen::State;
using Entry = MonitorScreen::Entry;

namespace {

// Makes one solid frame per width, 3 pixels high and all with the same offset (-10, -20). An
// element negates that offset, so such a frame sits at x 10, y 20. As the frames differ only in
// width, an expected width shows which frame decided the size.
std::vector<CAMFrame> framesOfWidths(const std::vector<std::int64_t>& widths) {
    std::vector<CAMFrame> frames;
    for (std::int64_t w : widths) frames.push_back(CAMWriter::solid(w, 3, 5, -10, -20));
    return frames;
}

} // namespace

TEST(MonitorScreenTest, LoadsBackgroundElementsInOrderAndThePointer) {
    MonitorWriter term("term");
    // The two YESB entries have different widths so that the check for 12 below can tell them
    // apart: 8 would mean the first entry survived, and 9 that the size came from the second
    // entry's first wide frame.
    term.raw("YESB", framesOfWidths({1, 8}))
        .background(7) // named like the screen in other letter case
        .styled("yesl", 4, 5, 30, 10, {40, 41, 42, 43, 44}, 3)
        .raw("ABC", framesOfWidths({1, 4}))
        .raw("YESB", framesOfWidths({1, 9, 12})); // a repeated name replaces the first and stands twice in order
    const auto folder = monitorGame([&](GameBuilder& g) {
        g.monitors.push_back(term);
        g.pointers["POINTER"] = MonitorWriter::pointer(4, "arrow");
    });

    MonitorScreen screen("Term", folder->folder());
    EXPECT_EQ(screen.name, "TERM");
    EXPECT_EQ(screen.palette.size(), 768u);
    // The palette holds three bytes per colour, so 3 * 130 is the first byte of colour 130.
    // Integer division makes the expected value 1020 / 63 = 16.
    EXPECT_EQ(screen.palette[3 * 130], 4 * 255 / 63); // 6-bit levels widened
    ASSERT_TRUE(screen.background);
    EXPECT_EQ(screen.background->width, 320);
    EXPECT_EQ(screen.background->pixels[0], 7);
    // The order list has four names but the element map only three, because a repeated name shares
    // one element. Code that walks the order therefore meets YESB twice.
    EXPECT_EQ(screen.order, (std::vector<std::string>{"YESB", "YESL", "ABC", "YESB"}));
    EXPECT_EQ(screen.elements.size(), 3u);
    EXPECT_EQ(screen.element("yesb")->width, 12);
    EXPECT_EQ(screen.element("ABC")->kind, '?');
    const auto label = screen.element("YESL");
    EXPECT_EQ(label->kind, 'L');
    EXPECT_EQ(label->style, (MonitorScreen::Style{{40, 41, 42, 43, 44}, 3}));
    EXPECT_EQ((std::vector<std::int64_t>{label->x, label->y, label->width, label->height}),
              (std::vector<std::int64_t>{4, 5, 30, 10}));
    // A button and its label are paired by names that differ only in the last letter, YESB and
    // YESL. The result must be the very element the lookup returns, not an equal copy, or changes
    // made through one would not show in the other.
    EXPECT_EQ(screen.companion(*screen.element("YESB")), label);
    EXPECT_EQ(screen.element("NONE"), nullptr);
    EXPECT_EQ(screen.greyRamp.size(), 32u);
    EXPECT_EQ(screen.greyRamp.front(), 128);
    EXPECT_EQ(screen.pointerFrames.size(), 4u);
    EXPECT_EQ(screen.pointerEntry, "ARROW");
    EXPECT_EQ(screen.pointerCAM, "POINTER");
    // A new screen's state.
    EXPECT_EQ(screen.pointer, (MonitorScreen::Point{160, 100}));
    EXPECT_EQ(screen.pointerFrame, 1);
    EXPECT_TRUE(screen.inputEnabled);
    EXPECT_EQ(screen.language(), "E");
    EXPECT_FALSE(label->active);
    EXPECT_EQ(label->state, State::normal);
}

TEST(MonitorScreenTest, BackgroundIsTheFirstEntryNamedLikeTheScreenThatHasFrames) {
    MonitorWriter first("OPTS");
    first.cam.addRaw(CAMWriter::imageEntry({}), "OPTS"); // no frames: not the background, not an element
    first.background(3).background(4);
    const auto folder = monitorGame([&](GameBuilder& g) { g.monitors.push_back(first); });
    MonitorScreen screen("opts", folder->folder());
    ASSERT_TRUE(screen.background);
    EXPECT_EQ(screen.background->pixels[0], 3);
    EXPECT_EQ(screen.order, (std::vector<std::string>{"OPTS"})); // the later one is an element
    // Colour 4 identifies the later entry, since the one with colour 3 was taken as the
    // background. The order holding a single name also proves that the entry without frames left
    // no trace.
    EXPECT_EQ(screen.element("OPTS")->frames[0].pixels[0], 4);
}

TEST(MonitorScreenTest, ArchiveErrors) {
    const auto folder = monitorGame([](GameBuilder& g) {
        // A monitor archive without any entries is valid. It is loaded last in this test, after
        // the failures, to show that an empty screen raises no error.
        g.monitors.push_back(MonitorWriter("GOOD"));
        MonitorWriter damaged("BADIMAGE");
        damaged.cam.addRaw({1, 2, 3, 4, 9, 0}, "BADB"); // claims nine frames it does not hold
        g.monitors.push_back(damaged);
    });
    const auto path = folder->path().string();
    // The message gives the upper-cased file name even though the screen was asked for in lower
    // case. For damaged archives the checks below only require some error and leave its wording
    // open.
    EXPECT_EQ(errorOf([&] { MonitorScreen("nope", folder->folder()); }), "MONITORS/NOPE.CAM not found in " + path);
    EXPECT_NE(errorOf([&] { MonitorScreen("BADIMAGE", folder->folder()); }), "no error");
    folder->write("MONITORS/JUNK.CAM", Bytes{1, 2, 3});
    EXPECT_NE(errorOf([&] { MonitorScreen("JUNK", folder->folder()); }), "no error");
    EXPECT_EQ(errorOf([&] { MonitorScreen("GOOD", folder->folder()); }), "no error");
}

TEST(MonitorScreenTest, ShapesKindsAndStyles) {
    struct Case {
        const char* name;
        std::vector<CAMFrame> frames;
        // Position and size come out as all zeros when no frame counts as a shape. In the WIDEB
        // row the position is that of the 6-pixel frame, while the width is 9 from the later
        // frame.
        std::vector<std::int64_t> box; // x, y, width, height
        bool styled;
        // The kind is the fourth letter of the name, not the last: THINB gives N and WIDEB gives
        // E. A name shorter than four letters, such as AB, gives a question mark.
        char kind;
    };
    const std::vector<Case> cases = {
        {"ONEB", framesOfWidths({8}), {0, 0, 0, 0}, false, 'B'},           // frame 0 alone is no shape
        {"THINB", framesOfWidths({5, 1, 1}), {0, 0, 0, 0}, false, 'N'},     // one-pixel frames are no shape
        {"WIDEB", framesOfWidths({1, 1, 6, 9}), {10, 20, 9, 3}, false, 'E'}, // first wide frame places it
        {"SIXL", {CAMWriter::solid(1, 1, 0), MonitorWriter::styleFrame(0, 0, 3, 2, {1, 2, 3, 4, 5}, 6)},
         {0, 0, 3, 2}, false, 'L'}, // six pixels cannot hold a style
        {"SEVT", {CAMWriter::solid(1, 1, 0), MonitorWriter::styleFrame(2, 3, 7, 1, {1, 2, 3, 4, 5}, 6)},
         {2, 3, 7, 1}, true, 'T'},
        {"SEVB", {CAMWriter::solid(1, 1, 0), MonitorWriter::styleFrame(2, 3, 7, 1, {1, 2, 3, 4, 5}, 6)},
         {2, 3, 7, 1}, false, 'B'}, // only labels and text areas have a style
        {"AB", framesOfWidths({1, 4}), {10, 20, 4, 3}, false, '?'},
    };
    for (const Case& c : cases) {
        const MonitorScreen::Element e(c.name, c.frames);
        SCOPED_TRACE(c.name);
        EXPECT_EQ((std::vector<std::int64_t>{e.x, e.y, e.width, e.height}), c.box);
        EXPECT_EQ(e.style.has_value(), c.styled);
        EXPECT_EQ(e.kind, c.kind);
    }
    // Index 4 is the SEVT row, so a row inserted before it would break this check. The lower-case
    // name shows that the kind is found regardless of letter case, because without kind T there
    // would be no style.
    const MonitorScreen::Element sev("sevt", cases[4].frames);
    EXPECT_EQ(sev.style, (MonitorScreen::Style{{1, 2, 3, 4, 5}, 6}));
}

TEST(MonitorScreenTest, GreyRampKeepsLongRunsAndTheLast32) {
    // Builds a palette whose colours are grey only inside the given runs, each written as first
    // index and length.
    const auto palette = [](const std::vector<std::pair<int, int>>& greyRuns) {
        Bytes p(768);
        for (std::size_t i = 0; i < 256; ++i) {
            p[3 * i] = static_cast<std::uint8_t>(i);
            // The second byte is one more than the first, so these colours can never be grey. This
            // holds even at index 255, where the second byte wraps to 0 while the first stays 255.
            p[3 * i + 1] = static_cast<std::uint8_t>(i + 1);
            p[3 * i + 2] = 0;
        }
        for (const auto& [from, count] : greyRuns)
            for (int i = from; i < from + count; ++i) p[3 * i] = p[3 * i + 1] = p[3 * i + 2] = 9;
        return p;
    };
    const auto range = [](int from, int count) {
        std::vector<std::uint8_t> r;
        for (int i = from; i < from + count; ++i) r.push_back(static_cast<std::uint8_t>(i));
        return r;
    };
    // The run covers 10 to 49, which is 40 colours; only the last 32 are kept, so the ramp starts
    // at 18. The next check drops a run of 15 and keeps one of 20, and the later ones show that 16
    // is the shortest run that counts.
    EXPECT_EQ(MonitorScreen::findGreyRamp(palette({{10, 40}})), range(18, 32));
    EXPECT_EQ(MonitorScreen::findGreyRamp(palette({{10, 15}, {40, 20}})), range(40, 20));
    EXPECT_EQ(MonitorScreen::findGreyRamp(palette({{240, 16}})), range(240, 16)); // a run ending with the palette
    // Two separate runs of 16 are joined in palette order into one ramp of 32, so neighbouring
    // ramp entries need not be neighbouring colours.
    EXPECT_EQ(MonitorScreen::findGreyRamp(palette({{0, 16}, {100, 16}})),
              [&] { auto r = range(0, 16); auto s = range(100, 16); r.insert(r.end(), s.begin(), s.end()); return r; }());
    EXPECT_TRUE(MonitorScreen::findGreyRamp(palette({{3, 15}})).empty());
}

TEST(MonitorScreenTest, PointerArchives) {
    const auto folder = monitorGame([](GameBuilder& g) {
        g.monitors.push_back(MonitorWriter("TERM"));
        g.pointers["ARROW"] = MonitorWriter::pointer(3, "tip");
        g.pointers["EMPTY"] = MonitorWriter::texts({}); // an archive without images
    });
    folder->write("MONITORS/BROKEN.CAM", Bytes{9, 9, 9});
    MonitorWriter badFrames("unused");
    badFrames.cam.addRaw({0, 0, 0, 0, 5, 0}, "BAD");
    folder->write("MONITORS/BADFRAME.CAM", badFrames.build());

    MonitorScreen screen("TERM", folder->folder());
    EXPECT_TRUE(screen.pointerFrames.empty()); // no POINTER.CAM: silently none
    EXPECT_EQ(screen.pointerEntry, "");
    EXPECT_EQ(screen.pointerCAM, "POINTER");

    // The extension is cut off and the name upper-cased, so scripts may write either form. The
    // entry name is likewise stored in upper case, tip becoming TIP.
    screen.loadPointer("arrow.cam");
    EXPECT_EQ(screen.pointerCAM, "ARROW");
    EXPECT_EQ(screen.pointerEntry, "TIP");
    EXPECT_EQ(screen.pointerFrames.size(), 3u);

    // Unlike a bad screen archive, a bad pointer archive raises no error. The broken one comes
    // right after a successful load, so it also proves that the old frames and entry name are
    // dropped rather than left standing.
    for (const char* bad : {"broken", "empty", "missing"}) {
        screen.loadPointer(bad);
        EXPECT_TRUE(screen.pointerFrames.empty()) << bad;
        EXPECT_EQ(screen.pointerEntry, "") << bad;
    }
    screen.loadPointer("BADFRAME");
    EXPECT_TRUE(screen.pointerFrames.empty());
    EXPECT_EQ(screen.pointerEntry, "BAD"); // the name is kept though its frames do not decode
}

TEST(MonitorScreenTest, HitTestsFindTheLastDefinedActiveElement) {
    MonitorWriter term("TERM");
    // The two buttons overlap from x 40 to 59, and the point (45, 15) used below lies in both. The
    // shapes of ODDB cover 200 to 209 by 100 to 109 and 250 to 259 by 150 to 159, which leaves
    // (230, 130) in the gap between them.
    term.button("ONEB", 10, 10, 50, 20).button("TWOB", 40, 10, 50, 20)
        .raw("ODDB", {CAMWriter::solid(1, 1, 0), CAMWriter::solid(10, 10, 3, -200, -100),
                      CAMWriter::solid(10, 10, 3, -250, -150)})
        .styled("ONET", 0, 100, 100, 50, {1, 2, 3, 4, 5}, 1)
        .styled("TWOT", 50, 120, 100, 50, {1, 2, 3, 4, 5}, 1);
    const auto folder = monitorGame([&](GameBuilder& g) { g.monitors.push_back(term); });
    MonitorScreen screen("TERM", folder->folder());
    EXPECT_EQ(screen.buttonAt(45, 15), nullptr); // inactive
    for (const char* b : {"ONEB", "TWOB", "ODDB"}) screen.defineButton(b, "", 0, 0);
    EXPECT_EQ(screen.buttonAt(45, 15)->name, "TWOB");
    // ONEB starts at y 10 and is 20 high, so row 29 is its last and row 30 is already outside. The
    // right and bottom edges are exclusive.
    EXPECT_EQ(screen.buttonAt(20, 29)->name, "ONEB");
    EXPECT_EQ(screen.buttonAt(20, 30), nullptr);
    // A disabled button does not block the point: the search goes on and finds ONEB beneath it.
    screen.element("TWOB")->state = State::disabled;
    EXPECT_EQ(screen.buttonAt(45, 15)->name, "ONEB");
    // Each shape frame counts, not the box around them.
    EXPECT_EQ(screen.buttonAt(255, 155)->name, "ODDB");
    EXPECT_EQ(screen.buttonAt(230, 130), nullptr);
    EXPECT_EQ(screen.element("ODDB")->width, 10);

    // The source name matches nothing, yet the call still makes the text area active. Being active
    // is not enough for selection, so the selectable flag is set by hand after the first check.
    screen.defineList("ONET", "NONE");
    screen.defineList("TWOT", "NONE");
    EXPECT_EQ(screen.selectableTextAt(60, 130), nullptr); // not selectable
    screen.element("ONET")->selectable = true;
    screen.element("TWOT")->selectable = true;
    EXPECT_EQ(screen.selectableTextAt(60, 130)->name, "TWOT");
    EXPECT_EQ(screen.selectableTextAt(10, 130)->name, "ONET");
    EXPECT_EQ(screen.selectableTextAt(10, 150), nullptr);
}

TEST(MonitorScreenTest, LanguageVariantsTakeTheFirstNonEmptyPieceAfterTheMarker) {
    const auto folder = monitorGame([](GameBuilder& g) { g.monitors.push_back(termScreen()); });
    MonitorScreen screen("TERM", folder->folder());
    struct Case {
        const char* raw;
        const char* language;
        const char* text;
    };
    // With a marker for the language, the text begins after it; otherwise it begins at the start,
    // where a leading slash and its letter are skipped. The first non-empty piece between slashes
    // is then taken. So /E/GLaden in E leaves /GLaden after the marker, and its first non-empty
    // piece is GLaden with the G kept.
    for (const Case& c : std::vector<Case>{
             {"Load/GLaden", "G", "Laden"},
             {"Load/GLaden", "E", "Load"},
             {"Load/GLaden", "F", "Load"},
             {"/ELoad/GLaden", "F", "Load"},
             {"/GLaden", "E", "Laden"},
             {"/E/GLaden", "E", "GLaden"},
             {"Save/GSpeichern/FSauver", "F", "Sauver"},
             {"Save/gSpeichern", "G", "Save"}, // markers are case-sensitive
             {"", "E", ""},
             {"/", "E", ""},
             {"/E", "E", ""},
         }) {
        screen.setLanguage(c.language);
        screen.defineText("YESL", c.raw, 0);
        EXPECT_EQ(screen.element("YESL")->text, c.text) << c.raw << " for " << c.language;
        // The unsplit text must survive beside the chosen variant, because a later change of
        // language picks again from it.
        EXPECT_EQ(screen.element("YESL")->raw, c.raw);
    }
}

TEST(MonitorScreenTest, ScriptStateNumbers) {
    // The numbers do not map one to one: 2 gives the same state as 0, a negative number acts like
    // 1, and 7 acts like 6.
    const std::vector<std::pair<std::int64_t, State>> cases = {
        {0, State::normal},   {1, State::invisible}, {2, State::normal},   {3, State::highlight},
        {4, State::selected}, {5, State::selectedHighlight}, {6, State::disabled}, {7, State::disabled},
        {-3, State::invisible}};
    for (const auto& [number, state] : cases) EXPECT_EQ(MonitorScreen::scriptState(number), state) << number;
}

TEST(MonitorScreenTest, ParsesListSources) {
    // Text before the first bracket is dropped, keys are trimmed and upper-cased, and texts lose
    // the blanks and line breaks around them. The repeated key A stays as two entries in source
    // order, which the list calls rely on.
    EXPECT_EQ(MonitorScreen::parseEntries("intro [] always [a] one [ B ]\r\n two\n[A] three "),
              (std::vector<Entry>{{"", "always"}, {"A", "one"}, {"B", "two"}, {"A", "three"}}));
    EXPECT_EQ(MonitorScreen::parseEntries("[A] one [B two"), (std::vector<Entry>{{"A", "one"}})); // unfinished
    EXPECT_TRUE(MonitorScreen::parseEntries("no entries").empty());
    EXPECT_EQ(MonitorScreen::parseEntries("[X]"), (std::vector<Entry>{{"X", ""}}));
}

TEST(MonitorScreenTest, ListsFromSources) {
    const std::string source = "intro [] always [A] one [B] two [A] three";
    const auto folder = monitorGame([&](GameBuilder& g) {
        g.monitors.push_back(termScreen());
        g.monitorTexts["E"] = {{"log", source}};
    });
    MonitorScreen screen("TERM", folder->folder());
    struct Case {
        // Entries with an empty key are taken without being asked for and carry no time. A plain
        // key takes the first entry with that key, and a leading star takes all of them. Times
        // pair with keys by position: in the last case C matches nothing, yet B still gets 2, not
        // 1.
        std::vector<std::string> keys;
        std::vector<std::int64_t> times;
        std::vector<Entry> entries;
        std::vector<std::optional<std::int64_t>> entryTimes;
    };
    const std::vector<Case> cases = {
        {{}, {}, {{"", "always"}}, {std::nullopt}},
        {{"A"}, {}, {{"", "always"}, {"A", "one"}}, {std::nullopt, std::nullopt}},
        {{"*a"}, {7}, {{"", "always"}, {"A", "one"}, {"A", "three"}}, {std::nullopt, 7, 7}},
        {{"A", "B"}, {100}, {{"", "always"}, {"A", "one"}, {"B", "two"}}, {std::nullopt, 100, std::nullopt}},
        {{"C", "B"}, {1, 2}, {{"", "always"}, {"B", "two"}}, {std::nullopt, 2}},
    };
    for (const Case& c : cases) {
        // A stale selection is planted before each definition so that the check for 0 proves the
        // reset.
        screen.element("LSTT")->selected = 3;
        screen.defineList("LSTT", "LOG", c.keys, c.times);
        const auto list = screen.element("LSTT");
        EXPECT_EQ(list->entries, c.entries);
        EXPECT_EQ(list->entryTimes, c.entryTimes);
        EXPECT_TRUE(list->active);
        EXPECT_EQ(list->selected, 0);
        EXPECT_FALSE(list->selectable);
        EXPECT_EQ(list->sourceName, "LOG");
    }
    screen.defineList("LSTT", "MISSING");
    EXPECT_TRUE(screen.element("LSTT")->entries.empty());
    EXPECT_EQ(screen.lookupText("Log"), source);
    EXPECT_EQ(screen.lookupText("none"), std::nullopt);
}

TEST(MonitorScreenTest, TextArchivesFollowTheLanguage) {
    const auto folder = monitorGame([](GameBuilder& g) {
        g.monitors.push_back(termScreen());
        g.monitorTexts["E"] = {{"LOG", "[A] first A [A] second A [B] bee"}};
        g.monitorTexts["G"] = {{"LOG", "[A] erstes A [A] zweites A"}};
    });
    MonitorScreen screen("TERM", folder->folder());
    screen.defineList("LSTT", "LOG", {"*A", "B"}, {5, 6});
    screen.defineButton("YESB", "Yes/GJa", 0, 0);
    screen.defineText("NOOL", "No/GNein", 0);
    const auto list = screen.element("LSTT");
    // Items belong to entries by index. A change of language replaces the texts in place, so the
    // items and times must stay on the same rows.
    list->items = {"i1", "i2", "i3"};

    screen.setLanguage("G");
    // Entries are matched by key and by their occurrence: the second A takes the second German A.
    // German has no B, so that row keeps its English text.
    EXPECT_EQ(list->entries, (std::vector<Entry>{{"A", "erstes A"}, {"A", "zweites A"}, {"B", "bee"}}));
    EXPECT_EQ(list->entryTimes, (std::vector<std::optional<std::int64_t>>{5, 5, 6}));
    EXPECT_EQ(list->items, (std::vector<std::string>{"i1", "i2", "i3"}));
    EXPECT_EQ(screen.element("YESB")->text, "Ja");
    // The label was never given a text of its own; it follows the button YESB through both
    // language changes.
    EXPECT_EQ(screen.element("YESL")->text, "Ja");
    EXPECT_EQ(screen.element("NOOL")->text, "Nein");

    screen.setLanguage("E");
    EXPECT_EQ(list->entries, (std::vector<Entry>{{"A", "first A"}, {"A", "second A"}, {"B", "bee"}}));
    EXPECT_EQ(screen.element("YESL")->text, "Yes");

    // A source with fewer entries of a key repeats its last; French has no archive at all: entries stay.
    folder->write("MONITORS/GTEXT.FLX", MonitorWriter::texts({{"LOG", "[A] nur eins"}}));
    screen.setLanguage("G");
    EXPECT_EQ(list->entries, (std::vector<Entry>{{"A", "nur eins"}, {"A", "nur eins"}, {"B", "bee"}}));
    screen.setLanguage("F");
    EXPECT_EQ(list->entries, (std::vector<Entry>{{"A", "nur eins"}, {"A", "nur eins"}, {"B", "bee"}}));
    EXPECT_EQ(screen.lookupText("LOG"), std::nullopt);
    // The source is emptied although the entries stay, so the shown texts cannot be rebuilt from
    // it while French is current.
    EXPECT_TRUE(list->source.empty());
}

TEST(MonitorScreenTest, TextArchiveIsReadOncePerLanguage) {
    const auto folder = monitorGame([](GameBuilder& g) {
        g.monitors.push_back(termScreen());
        g.monitorTexts["E"] = {{"ONE", "1"}};
    });
    MonitorScreen screen("TERM", folder->folder());
    EXPECT_EQ(screen.lookupText("ONE"), "1");
    folder->write("MONITORS/TEXT.FLX", MonitorWriter::texts({{"ONE", "changed"}}));
    EXPECT_EQ(screen.lookupText("ONE"), "1");
    screen.setLanguage("E"); // no change of language: nothing re-read
    EXPECT_EQ(screen.lookupText("ONE"), "1");
    folder->write("MONITORS/TEXT.FLX", Bytes{1, 2}); // damaged: no texts, no error
    // Leaving the language and coming back is what forces a new read. Setting E while E is current
    // would keep the old texts.
    screen.setLanguage("G");
    screen.setLanguage("E");
    EXPECT_EQ(screen.lookupText("ONE"), std::nullopt);
}

TEST(MonitorScreenTest, ButtonsAndTheirLabels) {
    const auto folder = monitorGame([](GameBuilder& g) { g.monitors.push_back(termScreen()); });
    MonitorScreen screen("TERM", folder->folder());
    // The third argument is a script state number, so 4 becomes selected. The last argument is
    // stored as the mode.
    screen.defineButton("yesb", "Yes", 4, 1);
    const auto button = screen.element("YESB"), label = screen.element("YESL");
    EXPECT_TRUE(button->active);
    EXPECT_EQ(button->state, State::selected);
    EXPECT_EQ(button->mode, 1);
    EXPECT_TRUE(label->active);
    EXPECT_EQ(label->state, State::selected);
    EXPECT_EQ(label->text, "Yes");

    screen.defineButton("YESB", "", 1, 0); // an empty text keeps the label's words
    EXPECT_EQ(button->text, "Yes");
    EXPECT_EQ(button->raw, "Yes");
    // State number 1 means invisible. The label loses its active flag but keeps its words, so it
    // can be shown again without a new text.
    EXPECT_FALSE(label->active); // an invisible button hides its label
    EXPECT_EQ(label->text, "Yes");
    screen.defineButton("NONE", "x", 0, 0); // no such element: nothing happens
}

TEST(MonitorScreenTest, InventoryListsItemsByNameThenType) {
    const auto folder = monitorGame([](GameBuilder& g) {
        g.monitors.push_back(termScreen());
        g.monitorTexts["E"] = {{"INV", "[SWORD] a sword [KEY] a key [KEY] another [GOLDKEY] the gold key"}};
    });
    MonitorScreen screen("TERM", folder->folder());
    // The list must be defined first, because the inventory takes its texts from the list's
    // source. With no keys given and no empty key in the source, the list starts without entries.
    screen.defineList("LSTT", "INV");
    // The name is tried before the type: goldkey finds its own entry although its type KEY exists
    // too, while key2 has none and falls back to the first KEY. The rock matches neither way and
    // is left out of both entries and items, which keeps the indexes aligned.
    screen.makeInventory("LSTT", {{"goldkey", "KEY", "K1"}, {"rock", "stone", "R1"}, {"key2", "key", "K2"},
                                  {"sword", "SWORD", "S1"}});
    const auto list = screen.element("LSTT");
    EXPECT_EQ(list->entries, (std::vector<Entry>{{"GOLDKEY", "the gold key"}, {"KEY", "a key"}, {"SWORD", "a sword"}}));
    EXPECT_EQ(list->items, (std::vector<std::string>{"K1", "K2", "S1"}));
    EXPECT_EQ(list->entryTimes.size(), 3u);
    EXPECT_TRUE(list->selectable);
    EXPECT_EQ(screen.highlightPending, "GOLDKEY");
    list->selected = 1;
    EXPECT_EQ(screen.selectedItem("LSTT"), "K2");
    EXPECT_EQ(screen.selectedIndex("lstt"), 1);
    screen.renameItem("K2", "K9");
    EXPECT_EQ(screen.selectedItem("LSTT"), "K9");
    list->selected = 5;
    // Only three rows exist, so index 5 yields no item instead of reading past the end. For an
    // unknown list the index is 0, so the index alone does not prove that a selection exists.
    EXPECT_EQ(screen.selectedItem("LSTT"), std::nullopt);
    EXPECT_EQ(screen.selectedIndex("NONE"), 0);
    EXPECT_EQ(screen.selectedItem("NONE"), std::nullopt);
}

TEST(MonitorScreenTest, EmptyInventorySetsNoHighlight) {
    const auto folder = monitorGame([](GameBuilder& g) {
        g.monitors.push_back(termScreen());
        g.monitorTexts["E"] = {{"INV", "[SWORD] a sword"}};
    });
    MonitorScreen screen("TERM", folder->folder());
    screen.defineList("LSTT", "INV");
    screen.makeInventory("LSTT", {});
    EXPECT_TRUE(screen.element("LSTT")->entries.empty());
    EXPECT_EQ(screen.highlightPending, "");
    screen.makeInventory("LSTT", {{"rock", "stone", "R1"}}); // nothing the source knows
    EXPECT_TRUE(screen.element("LSTT")->entries.empty());
    EXPECT_EQ(screen.highlightPending, "");
}

TEST(MonitorScreenTest, AddingAndRemovingEntries) {
    const auto folder = monitorGame([](GameBuilder& g) {
        g.monitors.push_back(termScreen());
        g.monitorTexts["E"] = {{"LOG", "[] top [NOTE] n1 [A] a1 [NOTE] n2 [A] a2"}};
    });
    MonitorScreen screen("TERM", folder->folder());
    const auto list = screen.element("LSTT");
    // Returns the texts of the entries, not their keys, because the texts tell apart entries that
    // share a key.
    const auto keysOf = [&] {
        std::vector<std::string> texts;
        for (const Entry& e : list->entries) texts.push_back(e.text);
        return texts;
    };
    // There are three times for two keys. Both A entries get 1, NOTE gets 2, and the surplus 3 is
    // ignored.
    screen.defineList("LSTT", "LOG", {"*A", "NOTE"}, {1, 2, 3});
    EXPECT_EQ(keysOf(), (std::vector<std::string>{"top", "a1", "a2", "n1"}));
    // Adding appends the first source entry with the key, even when the list already shows it. An
    // unknown key such as ZZZ changes nothing.
    screen.addEntry("LSTT", "a");
    screen.addEntry("LSTT", "zzz");
    EXPECT_EQ(keysOf(), (std::vector<std::string>{"top", "a1", "a2", "n1", "a1"}));
    list->selected = 4;
    // Removing a key takes out all its entries, here a1, a2 and the added a1. The selection at 4
    // would then point past the two rows left, so it is pulled back to the last one, 1.
    screen.removeEntry("LSTT", "a");
    EXPECT_EQ(keysOf(), (std::vector<std::string>{"top", "n1"}));
    EXPECT_EQ(list->entryTimes, (std::vector<std::optional<std::int64_t>>{std::nullopt, 2}));
    EXPECT_EQ(list->selected, 1);
    // The prefix *+ turns the call round: only entries with that key stay. A key that matches
    // nothing, as NOPE below, therefore empties the list.
    screen.removeEntry("LSTT", "*+note");
    EXPECT_EQ(keysOf(), (std::vector<std::string>{"n1"}));
    EXPECT_EQ(list->selected, 0);
    screen.removeEntry("LSTT", "*+NOPE");
    EXPECT_TRUE(list->entries.empty());
    screen.removeEntry("LSTT", "NOTE");
    EXPECT_EQ(list->selected, 0);
}

TEST(MonitorScreenTest, ScrollingMovesTheSelectionOrTheView) {
    const auto folder = monitorGame([](GameBuilder& g) {
        MonitorWriter term = termScreen();
        term.raw("RAWT", {CAMWriter::solid(1, 1, 0), CAMWriter::solid(3, 2, 1)}); // too small for a style
        g.monitors.push_back(term);
        g.monitorTexts["E"] = {{"LOG", "[] a [] b [] c"}};
    });
    MonitorScreen screen("TERM", folder->folder());
    screen.defineList("LSTT", "LOG");
    const auto list = screen.element("LSTT");
    // The other entries keep empty keys, so a highlight can be seen only when the selection
    // reaches this last row.
    list->entries[2].key = "C";
    struct Step {
        std::int64_t code;
        std::int64_t selected, top;
        std::string highlight;
    };
    // The list is 40 pixels high and font 1 is 8 high: a page is 40 / 8 - 1 = 4 lines.
    for (const Step& s : std::vector<Step>{{43, 1, 0, ""},
                                           {43, 2, 0, "C"},
                                           {43, 2, 0, ""}, // already last: nothing, no highlight
                                           {45, 1, 0, ""},
                                           {208, 1, 1, ""},
                                           {209, 1, 5, ""},
                                           {200, 1, 4, ""},
                                           {201, 1, 0, ""},
                                           {200, 1, 0, ""},
                                           {44, 1, 0, ""}}) {
        // Without clearing, the C left by the second step would hide whether the third step sets a
        // highlight again.
        screen.highlightPending.clear();
        screen.scrollList("LSTT", s.code);
        EXPECT_EQ(list->selected, s.selected) << s.code;
        EXPECT_EQ(list->top, s.top) << s.code;
        EXPECT_EQ(screen.highlightPending, s.highlight) << s.code;
    }
    screen.defineList("RAWT", "LOG");
    screen.scrollList("RAWT", 208); // no style: the view keys do nothing
    EXPECT_EQ(screen.element("RAWT")->top, 0);
    screen.defineList("LSTT", "MISSING");
    // On an empty list the selection must stay at 0 instead of moving to a row that does not
    // exist.
    screen.scrollList("LSTT", 43);
    EXPECT_EQ(list->selected, 0);
}

TEST(MonitorScreenTest, FramesGaugesScalesViewportsAndHideAll) {
    const auto folder = monitorGame([](GameBuilder& g) {
        MonitorWriter term = termScreen();
        term.element("BARS", 0, 0, 37, 4, 3, 70).element("CAMV", 0, 20, 160, 100, 2, 80);
        g.monitors.push_back(term);
        g.monitorTexts["E"] = {{"LOG", "[] a"}};
    });
    MonitorScreen screen("TERM", folder->folder());
    screen.setGauge("YESB", 3);
    screen.setFrame("NOOB", 2);
    // The value comes before the index it is stored under, and is limited to 0 to 100: 150 is kept
    // as 100 and -4 as 0.
    screen.setScale("BARS", 150, 1);
    screen.setScale("BARS", -4, 2);
    screen.defineViewport("camv", "cam1");
    screen.defineList("LSTT", "LOG");
    screen.defineText("YESL", "hi", 3);
    EXPECT_TRUE(screen.element("YESB")->gauge);
    EXPECT_EQ(screen.element("YESB")->frame, 3);
    EXPECT_FALSE(screen.element("NOOB")->gauge);
    EXPECT_EQ(screen.element("BARS")->scale, (std::map<std::int64_t, std::int64_t>{{1, 100}, {2, 0}}));
    EXPECT_EQ(screen.viewport, (MonitorScreen::Viewport{"CAMV", "CAM1"}));
    // Both fields are set by hand so that the checks after hideAll prove they were cleared, not
    // that they were never filled.
    screen.hovered = "YESB";
    screen.highlightPending = "YESB";

    screen.hideAll();
    for (const auto& [name, e] : screen.elements) {
        EXPECT_FALSE(e->active) << name;
        EXPECT_EQ(e->frame, 0);
        EXPECT_TRUE(e->scale.empty());
        EXPECT_TRUE(e->entries.empty());
        EXPECT_EQ(e->state, State::normal);
        // No raw text at all differs from an empty one, which a text definition with an empty
        // string stores.
        EXPECT_EQ(e->raw, std::nullopt);
    }
    EXPECT_TRUE(screen.element("YESB")->gauge); // kept
    EXPECT_EQ(screen.element("LSTT")->sourceName, "LOG");
    EXPECT_EQ(screen.viewport, std::nullopt);
    EXPECT_EQ(screen.hovered, std::nullopt);
    EXPECT_EQ(screen.highlightPending, "");
}
