/*
 * Pins how MonitorScreen measures, wraps, expands and draws text, and how it picks palette colours
 * for it. The text tests build a TextScreen, which holds a temporary game folder with fonts of
 * known metrics and a screen opened on it, change the elements directly, then draw through a
 * GlyphRecorder that notes position, colour and width in drawing order. Expected values are
 * arithmetic on the fixture's numbers, so a changed font or box there shifts results in many
 * tests. The last two text tests compare the wrapping and the list drawing with simpler reference
 * calculations made in the test itself.
 */
#include "core/screens/MonitorScreen.hpp"

#include <gtest/gtest.h>

#include "tests/core/screens/MonitorFixture.hpp"
#include "core/data/GameText.hpp"

using namespace tarnveil;

namespace monitor_screen_text_test {

using namespace tarnveil::fixtures;

using State = MonitorScreen::State;
using Line = MonitorScreen::Line;

namespace {

// Font 2: 256 glyphs, 3 wide, 5 high, baseline 4, x origin 1; "i" is 1 wide, "W" 5 wide with baseline 6, "é"
// 6 wide. Line height 7 (odd).
FNTWriter font2() {
    FNTWriter f;
    // This header value becomes the font's height when the file is read. The glyphs are 5 high, so
    // line spacing and centring that used the glyph height instead would miss the expected rows.
    f.headerA = 7;
    for (int c = 0; c < 256; ++c) {
        const std::uint16_t w = c == 'i' ? 1 : c == 'W' ? 5 : c == 0xE9 ? 6 : 3;
        // The pixel block has to match the glyph's own size, so it is computed per glyph: 5 bytes
        // for "i", 25 for "W".
        f.add(w, 5, 1, c == 'W' ? 6 : 4, Bytes(std::size_t(w) * 5, 9));
    }
    return f;
}

// TEXT: label LABL (10, 20, 30 × 10) and list LSTT (20, 80, 120 × 40), both font 2; label EVNL in font 3
// (line height 8, even).
struct TextScreen {
    // Declared before the screen so that it is destroyed after it, since members die in reverse
    // order and the screen looks up fonts here on request, long after its construction.
    std::unique_ptr<TempGameFolder> folder;
    std::unique_ptr<MonitorScreen> screen;

    TextScreen() {
        folder = monitorGame([](GameBuilder& g) {
            MonitorWriter m("TEXT");
            // Colour c takes the palette bytes 3c to 3c + 2, so 750 is the red part of colour 250.
            m.cam.palette[750] = 63; // colour 250 is a brighter orange for colour 40
            m.cam.palette[751] = 40;
            m.cam.palette[752] = 16;
            m.styled("LABL", 10, 20, 30, 10, {40, 41, 42, 43, 44}, 2)
                .styled("LSTT", 20, 80, 120, 40, {60, 61, 62, 63, 64}, 2)
                .styled("EVNL", 10, 20, 30, 10, {40, 41, 42, 43, 44}, 3);
            g.monitors.push_back(m);
            // Three entries with empty keys, the middle one holding a blank line. Laid out they
            // give five lines: aa, bb, an empty one, cc and dd.
            g.monitorTexts["E"] = {{"LOG", "[] aa [] bb\n\ncc [] dd"}};
        });
        folder->write("DATA/2.FNT", font2().build());
        FNTWriter even;
        even.headerA = 8;
        even.addSolid(128, 3, 5, 9);
        folder->write("DATA/3.FNT", even.build());
        screen = std::make_unique<MonitorScreen>("TEXT", folder->folder());
    }
    MonitorScreen* operator->() { return screen.get(); }
    const std::vector<CaptionFont::Glyph>& glyphs() { return screen->font(2)->glyphs; }
};

// Builds the record expected from one line of glyphs: they share y and colour, and x advances by
// width plus spacing. row(19, 24, 40, {3, 3, 3}) gives glyphs at x 19, 22 and 25.
std::vector<DrawnGlyph> row(std::int64_t x, std::int64_t y, std::uint8_t colour, const std::vector<std::int64_t>& widths,
                            std::int64_t spacing = 0) {
    std::vector<DrawnGlyph> out;
    for (std::int64_t w : widths) {
        out.push_back({x, y, colour, w});
        x += w + spacing;
    }
    return out;
}

// Joins expected rows in drawing order. The comparison with the recorder is order-sensitive, so a
// shadow drawn after its text would fail.
std::vector<DrawnGlyph> operator+(std::vector<DrawnGlyph> a, const std::vector<DrawnGlyph>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST(MonitorScreenTextTest, FontsAreCachedAndMissingOnesLookedForAgain) {
    TextScreen t;
    FNTWriter zero;
    zero.headerA = 11;
    zero.addSolid(40, 2, 2, 3);
    // Written after the screen was opened, so this also shows that a font is read when first asked
    // for and not at construction.
    t.folder->write("DATA/0.FNT", zero.build());
    const CaptionFont* f = t->font(200);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->height, 11); // numbers above 127 read as font 0
    EXPECT_EQ(t->font(0), f);

    EXPECT_EQ(t->font(5), nullptr);
    t.folder->write("DATA/5.FNT", zero.build());
    EXPECT_NE(t->font(5), nullptr);
    // Three bytes are no readable font. The result is null, as for a missing file, and no entry is
    // left in the cache that would hide a good file written later.
    t.folder->write("DATA/6.FNT", Bytes{1, 2, 3});
    EXPECT_EQ(t->font(6), nullptr);
    EXPECT_FALSE(t->fonts.count(6));
}

TEST(MonitorScreenTextTest, WidthsSumGlyphsOfPrintableCodes) {
    TextScreen t;
    const auto& small = t->font(1)->glyphs; // 128 glyphs, 4 wide
    struct Case {
        std::string text;
        std::int64_t spacing, font2Width, font1Width;
    };
    // Spacing goes between characters, n - 1 times: "abc" in font 2 is 9 + 2 × 1 = 11. Control
    // codes count as characters here, so the three codes with spacing 2 give 3 + 2 × 2 = 7. Code
    // 0xE9 is 233, beyond the 128 glyphs of font 1, and adds nothing there. The literals are split
    // after \x01 because "a" is a hex digit and would be read into the escape.
    for (const Case& c : std::vector<Case>{{"abc", 0, 9, 12},
                                           {"abc", 1, 11, 14},
                                           {"iW", 0, 6, 8},
                                           {"\x01" "a\x1f", 0, 3, 4},     // control codes add nothing…
                                           {"\x01" "a\x1f", 2, 7, 8},     // …but the spacing
                                           {"\xE9", 0, 6, 0},             // bytes are unsigned codes
                                           {"", 3, 0, 0},
                                           {"a", 5, 3, 4}}) {
        EXPECT_EQ(MonitorScreen::spacedTextWidth(c.text, t.glyphs(), c.spacing), c.font2Width) << c.text;
        EXPECT_EQ(MonitorScreen::spacedTextWidth(c.text, small, c.spacing), c.font1Width) << c.text;
    }
    EXPECT_EQ(MonitorScreen::textWidth("abc", t.glyphs()), 9);
    // The subtitle measure differs: it adds one a character and counts control codes.
    EXPECT_EQ(t->font(2)->textWidth(std::string_view("abc")), 12);
}

// The text is read from left to right: a name between percent signs goes to the resolver with its
// case kept, a doubled sign becomes one, and whatever can't be resolved stays as written. The time
// name is matched in either case and has its own two sources.
TEST(MonitorScreenTextTest, ExpandsVariablesAndTimes) {
    TextScreen t;
    struct Case {
        std::string text;
        std::optional<std::int64_t> time;
        bool resolver, formatter, clock;
        std::string result;
    };
    // "%POWER%%%" reads as the variable, then a doubled sign: "75" and "%". Without a resolver the
    // name stays, yet the doubled sign still shrinks. A time needs both a value and a formatter to
    // give "t90"; if either is missing the clock answers, and with no clock the name stays too.
    for (const Case& c : std::vector<Case>{
             {"%POWER%%%", std::nullopt, true, false, false, "75%"},
             {"%POWER%%%", std::nullopt, false, false, false, "%POWER%%"},
             {"%unknown% x", std::nullopt, true, false, false, "%unknown% x"},
             {"at %TiMe%", 90, false, true, true, "at t90"},
             {"at %time%", std::nullopt, false, true, true, "at now"},
             {"at %time%", 90, false, false, true, "at now"},
             {"at %TIME%", 90, false, false, false, "at %TIME%"},
             {"50% off", std::nullopt, true, true, true, "50% off"},
             {"%", std::nullopt, true, true, true, "%"},
             {"a%%b%power%", std::nullopt, true, true, true, "a%b[power]"},
         }) {
        t->setVariableResolver(
            c.resolver ? std::function<std::optional<std::string>(const std::string&)>(
                             [](const std::string& n) -> std::optional<std::string> {
                                 if (n == "POWER") return "75";
                                 if (n == "power") return "[power]";
                                 return std::nullopt;
                             })
                       : nullptr,
            c.formatter ? std::function<std::string(std::int64_t)>([](std::int64_t v) { return GameText::concat({"t", std::to_string(v)}); })
                        : nullptr,
            c.clock ? std::function<std::string()>([] { return "now"; }) : nullptr);
        EXPECT_EQ(t->expandVariables(c.text, c.time), c.result) << c.text;
    }
}

// A line breaks when the next word would make it wider than the limit, so an exact fit stays. "aa
// bb" is 5 × 4 = 20 and fits in 20; with spacing 1 it is 24 and breaks. A word too wide by itself
// is kept whole: "toolongword" takes 44 where 12 are allowed.
TEST(MonitorScreenTextTest, WordWrapKeepsEmptyWordsAndParagraphs) {
    TextScreen t;
    const auto& small = t->font(1)->glyphs; // every glyph 4 wide
    struct Case {
        std::string text;
        std::int64_t maxWidth, spacing;
        std::vector<std::string> lines;
    };
    for (const Case& c : std::vector<Case>{
             {"aa bb cc", 20, 0, {"aa bb", "cc"}},
             {"aa bb cc", 20, 1, {"aa", "bb", "cc"}},
             {"  lead", 100, 0, {"lead"}},              // leading spaces vanish…
             {"a  b ", 100, 0, {"a  b "}},              // …inner and trailing runs stay
             {"a\tb", 100, 0, {"a  b"}},                // a tab is two spaces
             {"one\n\ntwo", 100, 0, {"one", "", "two"}},
             {"", 100, 0, {""}},
             {"toolongword x", 12, 0, {"toolongword", "x"}},
         }) {
        EXPECT_EQ(MonitorScreen::wordWrap(c.text, small, c.maxWidth, c.spacing), c.lines) << c.text;
    }
}

TEST(MonitorScreenTextTest, ListLinesCarryTheSelectionAndEntryTimes) {
    TextScreen t;
    t->setVariableResolver(nullptr, [](std::int64_t v) { return std::to_string(v); }, [] { return "now"; });
    t->defineList("LSTT", "LOG");
    const auto list = t->element("LSTT");
    list->entries = {{"A", "one %time%"}, {"B", "two\nlines"}, {"C", "%time%"}};
    // Shorter than the entries on purpose: the second entry has an empty time and the third has
    // none at all. Both count as no time, so the third shows the clock's "now" while the first
    // shows its own 5.
    list->entryTimes = {5, std::nullopt};
    list->selected = 1;
    EXPECT_EQ(t->listLines(*list, t.glyphs(), 0),
              (std::vector<Line>{{"one 5", State::normal}, {"two", State::normal}, {"lines", State::normal},
                                 {"now", State::normal}}));
    // The selection counts entries, not lines. Entry 1 was split in two, so the line at index 2
    // still belongs to it and is highlighted, but only once the list is selectable.
    list->selectable = true;
    EXPECT_EQ(t->listLines(*list, t.glyphs(), 0)[2], (Line{"lines", State::highlight}));
}

// Horizontally the text is centred by its width and then moved left by the glyph's x origin;
// vertically each glyph hangs from a common baseline by its own baseline value. The element's
// state selects the colour from its style.
TEST(MonitorScreenTextTest, LabelsAreCentredOnTheFontMetrics) {
    TextScreen t;
    const auto label = t->element("LABL");
    // The halving has to round down, not towards zero. In a box 4 wide, "abc" leaves 4 - 9 = -5,
    // and floor gives -3, so x is 10 - 3 - 1 = 6; plain integer division would give 7. For "a", a
    // control code and "W" the width is 8: 10 + 11 - 1 = 20, with "W" starting 2 higher because
    // its baseline is 6.
    struct Case {
        std::string text;
        std::int64_t width;
        State state;
        std::vector<DrawnGlyph> drawn;
    };
    // Odd font height 7: baseline 20 + (10 + 7) / 2 = 28, glyph tops at 28 - 4; x origin 1.
    for (const Case& c : std::vector<Case>{
             {"abc", 30, State::normal, row(19, 24, 40, {3, 3, 3})},              // 10 + floor(21 / 2) - 1
             {"abc", 4, State::highlight, row(6, 24, 41, {3, 3, 3})},             // floor(-5 / 2) = -3
             {"a\x02" "W", 30, State::disabled, {{20, 24, 44, 3}, {23, 22, 44, 5}}}, // control codes take no room
             {"ab", 30, State::selectedHighlight, row(21, 24, 43, {3, 3})},
         }) {
        label->width = c.width;
        label->state = c.state;
        GlyphRecorder r;
        t->drawLabel(c.text, *label, r.drawer());
        EXPECT_EQ(r.drawn, c.drawn) << c.text;
    }
    // Even font height 8: baseline 20 + 9 - 1.
    GlyphRecorder even;
    // (10 + 8) / 2 is 9, and an even height takes one off, so the baseline is 28 as with the odd
    // font. The glyph top at 23 is 5 above it, and x is 10 + floor(27 / 2) = 23.
    t->drawLabel("a", *t->element("EVNL"), even.drawer());
    EXPECT_EQ(even.drawn, (std::vector<DrawnGlyph>{{23, 23, 40, 3}}));

    GlyphRecorder none;
    // Two colours leave none for the selected state. That has to end in no drawing, not in a read
    // past the end of the list, and so does a label without a style.
    label->style->colours = {1, 2};
    label->state = State::selected;
    t->drawLabel("abc", *label, none.drawer()); // no colour for the state
    label->style.reset();
    t->drawLabel("abc", *label, none.drawer());
    EXPECT_TRUE(none.drawn.empty());
}

TEST(MonitorScreenTextTest, ListsDrawLinesFromTopWithinTheBox) {
    TextScreen t;
    t->defineList("LSTT", "LOG");
    const auto list = t->element("LSTT");
    // top counts wrapped lines, not entries, so drawing starts at "bb". The rows then lie at 82,
    // 90, 98 and 106, and the empty line uses up 90 without drawing a glyph.
    list->top = 1;
    // Lines aa, bb, "", cc, dd; line height 8; base 6 (the tallest baseline), glyph tops at base - 4.
    GlyphRecorder r;
    t->drawTextList(*list, r.drawer());
    EXPECT_EQ(r.drawn, row(19, 82, 60, {3, 3}) + row(19, 98, 60, {3, 3}) + row(19, 106, 60, {3, 3}));

    list->height = 17; // rows start at 0, 8 and 16 only
    // Entry 1 supplies bb, the empty line and cc, which are just the rows that fit, so both
    // visible rows take the highlight colour 61.
    list->selectable = true;
    list->selected = 1;
    GlyphRecorder shorter;
    t->drawTextList(*list, shorter.drawer());
    EXPECT_EQ(shorter.drawn, row(19, 82, 61, {3, 3}) + row(19, 98, 61, {3, 3}));

    list->top = 9; // past the end: nothing
    GlyphRecorder past;
    t->drawTextList(*list, past.drawer());
    EXPECT_TRUE(past.drawn.empty());
}

// In readable mode a line gets one pixel between characters if there is room, a shadow one pixel
// right and down, and a brighter text colour. The shadows of a row come before its glyphs, so no
// shadow covers a neighbouring letter.
TEST(MonitorScreenTextTest, ReadableTextSpacesShadowsAndBrightens) {
    TextScreen t;
    t->readableText = true;
    const auto label = t->element("LABL");
    // Were no brighter colour found, this would be 40 itself and the checks below would pass
    // without any brightening, hence the assertion that follows.
    const std::uint8_t bright = MonitorScreen::brighterColour(40, t->palette);
    ASSERT_NE(bright, 40);
    // "abcd" is 12 wide, 15 with spacing: spaced only when that fits.
    for (const auto& [width, spacing] : std::vector<std::pair<std::int64_t, std::int64_t>>{{14, 0}, {15, 1}}) {
        label->width = width;
        GlyphRecorder r;
        t->drawLabel("abcd", *label, r.drawer());
        const std::int64_t w = 12 + 3 * spacing;
        // Width 14 can't hold the spaced 15, so x is 10 + (14 - 12) / 2 - 1 = 10. Width 15 holds
        // it exactly and x is 10 + 0 - 1 = 9.
        const std::int64_t x = 10 + (width - w) / 2 - 1;
        EXPECT_EQ(r.drawn, row(x + 1, 25, 128, {3, 3, 3, 3}, spacing) + row(x, 24, bright, {3, 3, 3, 3}, spacing))
            << width;
    }
    EXPECT_EQ(t->shadowColour, 128); // the darkest colour of the screen's palette
    // Two labels were drawn in the same colour, and the map of computed colours holds one entry
    // for it.
    EXPECT_EQ(t->brighterColours, (std::map<std::uint8_t, std::uint8_t>{{40, bright}}));

    // A list whose spaced lines overflow falls back to the unspaced layout only when that one fits.
    const auto list = t->element("LSTT");
    t->defineList("LSTT", "LOG");
    // Unspaced this is 9 × 3 = 27 and fits in 30 on one line. Spaced it is 27 + 8 = 35 and wraps
    // to two, of which the box holds one, so the unspaced layout is taken. The space is drawn as a
    // glyph too, which makes 9 × 2 = 18.
    list->entries = {{"", "aaaa aaaa"}};
    list->width = 30;
    list->height = 8;
    GlyphRecorder fallback;
    t->drawTextList(*list, fallback.drawer());
    ASSERT_EQ(fallback.drawn.size(), 18u); // one row, shadows and glyphs
    EXPECT_EQ(fallback.drawn[9].x + 3, fallback.drawn[10].x);

    // With a second entry the unspaced layout also needs two lines and no longer fits. Nothing
    // would be gained by dropping the spacing, so it stays and neighbouring glyphs are 3 + 1 = 4
    // apart.
    list->entries.push_back({"", "b"});
    GlyphRecorder kept;
    t->drawTextList(*list, kept.drawer());
    ASSERT_EQ(kept.drawn.size(), 8u); // spaced "aaaa" alone on the only row that fits
    EXPECT_EQ(kept.drawn[4].x + 4, kept.drawn[5].x);
}

TEST(MonitorScreenTextTest, DrawGlyphClipsToThePicture) {
    CaptionFont::Glyph g;
    g.width = 2;
    g.height = 2;
    // A zero is a transparent pixel: the upper right corner of this glyph must leave the picture
    // as it was.
    g.rows = {{1, 0}, {1, 1}};
    Framebuffer fb;
    MonitorScreen::drawGlyph(fb, g, 318, 198, 7);
    // Half of this glyph lies above the picture and its right column beyond x 319. Without a check
    // on x, that column would run on into the start of the next row, because the pixels lie in one
    // array.
    MonitorScreen::drawGlyph(fb, g, 319, -1, 8);
    MonitorScreen::drawGlyph(fb, g, -1, 5, 9);
    EXPECT_EQ(fb.pixels[198 * 320 + 318], 7);
    EXPECT_EQ(fb.pixels[198 * 320 + 319], 0);
    EXPECT_EQ(fb.pixels[199 * 320 + 319], 7);
    EXPECT_EQ(fb.pixels[0 * 320 + 319], 8);
    EXPECT_EQ(fb.pixels[6 * 320 + 0], 9);
    EXPECT_EQ(fb.pixels[5 * 320 + 0], 0);
}

TEST(MonitorScreenTextTest, GreyShadeRoundsHalvesToEven) {
    const auto folder = monitorGame([](GameBuilder& g) {
        MonitorWriter m("RAMP");
        for (int i = 144; i < 160; ++i) m.cam.palette[3 * i] = 1; // leaves a 16-entry ramp at 128…143
        g.monitors.push_back(m);
    });
    MonitorScreen screen("RAMP", folder->folder());
    ASSERT_EQ(screen.greyRamp.size(), 16u);
    // The usual luma weights 0.299, 0.587 and 0.114 give 42.5 for (5, 65, 25), and 42.5 × 15 / 255
    // = 2.5, where 15 is the last index of the ramp. Halves go to the even neighbour: 2.5 and 1.5
    // both give index 2, colour 130, and 8.5 gives 8, colour 136. Rounding halves up would give
    // 131 and 137 for the first and last.
    Bytes source(768, 0);
    const auto set = [&](int i, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        source[3 * i] = r;
        source[3 * i + 1] = g;
        source[3 * i + 2] = b;
    };
    set(1, 5, 65, 25);   // 15 × L = 2.5
    set(2, 30, 0, 145);  // 15 × L = 1.5
    set(3, 255, 255, 255);
    set(4, 10, 210, 160); // 8.5
    EXPECT_EQ(screen.greyShade(source, 0), 128);
    EXPECT_EQ(screen.greyShade(source, 1), 130);
    EXPECT_EQ(screen.greyShade(source, 2), 130);
    EXPECT_EQ(screen.greyShade(source, 3), 143);
    EXPECT_EQ(screen.greyShade(source, 4), 136);
}

TEST(MonitorScreenTextTest, DarkestAndBrighterColours) {
    EXPECT_EQ(MonitorScreen::darkestColour(Bytes{10, 10, 10}), 0);
    // (0, 0, 9) wins over (5, 5, 5), so the measure isn't the largest channel. Among equals the
    // lowest index is taken, as the next case shows.
    EXPECT_EQ(MonitorScreen::darkestColour(Bytes{10, 10, 10, 5, 5, 5, 0, 0, 9, 5, 5, 5}), 2);
    EXPECT_EQ(MonitorScreen::darkestColour(Bytes{10, 10, 10, 5, 5, 5, 5, 5, 5}), 1);

    const Bytes pal = {0,   0,   0,   // 0 black
                       250, 0,   0,   // 1 already bright
                       100, 50,  0,   // 2
                       200, 100, 0,   // 3 same hue, farther from the target (250, 125, 0)
                       240, 130, 10,  // 4 same hue within 0.2, nearest
                       250, 250, 0,   // 5 another hue
                       120, 60,  0,   // 6 same hue, far
                       90,  45,  0,   // 7 darker
                       240, 130, 10,  // 8 as near as 4
                       0,   0,   100}; // 9 nothing brighter of its hue
    // The target keeps the hue and raises the largest channel to 250: (100, 50, 0) becomes (250,
    // 125, 0), and so does the darker (90, 45, 0), so both find entry 4. Entry 8 is equally near
    // but comes later. A colour that is black, already bright, without a match or beyond the
    // palette, such as 200 here, is returned unchanged.
    const std::vector<std::pair<std::uint8_t, std::uint8_t>> cases = {{0, 0}, {1, 1}, {2, 4}, {5, 5}, {9, 9}, {7, 4},
                                                                      {200, 200}};
    for (const auto& [colour, brighter] : cases)
        EXPECT_EQ(MonitorScreen::brighterColour(colour, pal), brighter) << int(colour);
}

TEST(MonitorScreenTextTest, WordWrapMatchesTheGreedyRuleOnRandomTexts) {
    // The rule as stated: split, then measure every candidate line whole.
    const auto reference = [](const std::string& text, const std::vector<CaptionFont::Glyph>& glyphs,
                              std::int64_t maxWidth, std::int64_t spacing) {
        std::string t;
        for (char c : text) t += c == '\t' ? std::string("  ") : std::string(1, c);
        // Starts with one empty part, so an empty text still gives one part and thus one empty
        // line. Separators next to each other give empty parts, which is how runs of spaces
        // survive.
        const auto split = [](const std::string& s, char at) {
            std::vector<std::string> parts(1);
            for (char c : s) {
                if (c == at)
                    parts.emplace_back();
                else
                    parts.back() += c;
            }
            return parts;
        };
        std::vector<std::string> lines;
        for (const std::string& paragraph : split(t, '\n')) {
            std::string line;
            for (const std::string& word : split(paragraph, ' ')) {
                // An empty line takes the next word without a space before it. This is what drops
                // leading spaces: the empty words before "lead" leave the line empty.
                if (line.empty()) {
                    line = word;
                } else if (MonitorScreen::spacedTextWidth(line + " " + word, glyphs, spacing) > maxWidth) {
                    lines.push_back(line);
                    line = word;
                } else {
                    line += " " + word;
                }
            }
            lines.push_back(line);
        }
        return lines;
    };
    TextScreen t;
    // Mixes narrow and wide letters, a tab, a line break, a control code and a byte above 127.
    // Spaces appear three times so that wrapping and runs of spaces come up often.
    const std::string alphabet = "ab iW\t\n\x01\xE9  Wx";
    std::uint32_t seed = 12345;
    // A small generator with a fixed seed gives the same texts on each run, so a failing round can
    // be repeated. Unsigned overflow wraps by definition, and the higher bits are used because the
    // low ones of such a generator repeat quickly.
    const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    for (int round = 0; round < 400; ++round) {
        std::string text;
        const std::size_t length = next() % 40;
        for (std::size_t i = 0; i < length; ++i) text += alphabet[next() % alphabet.size()];
        const std::int64_t maxWidth = next() % 30;
        const std::int64_t spacing = next() % 2;
        ASSERT_EQ(MonitorScreen::wordWrap(text, t.glyphs(), maxWidth, spacing), reference(text, t.glyphs(), maxWidth, spacing))
            << "round " << round;
    }
}

// Drawing a long list must give the same rows as laying out the complete list and cutting out the
// visible part, so any shortcut that stops early has to leave the result unchanged.
TEST(MonitorScreenTextTest, LongListsDrawTheSameRowsAsTheirWholeLayout) {
    TextScreen t;
    t->defineList("LSTT", "LOG");
    const auto list = t->element("LSTT");
    list->entries.clear();
    for (int i = 0; i < 30; ++i) list->entries.push_back({"", std::string(std::size_t(i % 4) + 1, 'a') + " bb ccc dddd"});
    list->width = 20;
    for (bool readable : {false, true})
        for (std::int64_t height : {0, 1, 8, 9, 40, 300})
            for (std::int64_t top : {0, 3, 50, 200}) {
                t->readableText = readable;
                list->height = height;
                list->top = top;
                // The rows expected from the whole layout of every entry.
                std::int64_t spacing = readable ? 1 : 0;
                std::vector<Line> lines = t->listLines(*list, t.glyphs(), spacing);
                // A layout overflows when its last line would start at or below the bottom edge.
                // With height 9, two lines fit, since the second starts at 8, and three don't.
                const auto overflow = [&](const std::vector<Line>& ls) {
                    return (std::int64_t(ls.size()) - 1) * 8 >= height;
                };
                if (readable && overflow(lines) && !overflow(t->listLines(*list, t.glyphs(), 0))) {
                    lines = t->listLines(*list, t.glyphs(), 0);
                    spacing = 0;
                }
                // The entries hold letters and spaces alone, so each character is one drawn glyph
                // and text sizes can be summed. Readable mode doubles the count with its shadows.
                std::size_t expected = 0;
                const std::int64_t first = std::min<std::int64_t>(top, std::int64_t(lines.size()));
                for (std::int64_t r = 0; first + r < std::int64_t(lines.size()) && r * 8 < height; ++r)
                    expected += lines[std::size_t(first + r)].text.size();
                GlyphRecorder drawn;
                t->drawTextList(*list, drawn.drawer());
                EXPECT_EQ(drawn.drawn.size(), expected * (readable ? 2 : 1))
                    << readable << " " << height << " " << top;
                // The last row is the smaller of the lines left and the rows that start inside the
                // box, height / 8 rounded up. Height 40 gives 5 rows, so the last glyph top is 80
                // + 4 × 8 + 6 - 4 = 114.
                if (!drawn.drawn.empty() && !readable) {
                    EXPECT_EQ(drawn.drawn.back().y, 80 + (std::min<std::int64_t>(std::int64_t(lines.size()) - first,
                                                                                (height + 7) / 8) - 1) * 8 + 6 - 4);
                }
            }
}

} // namespace monitor_screen_text_test
