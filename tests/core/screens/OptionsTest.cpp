/*
 * Checks the options dialog from its creation out of a game folder, through the text table, the
 * credits and each page, to the World that carries out its answers. Most tests build a Dialog,
 * whose callbacks log what the dialog sends out, then open it with flags, feed it control names,
 * keys or pointer moves, and compare the returned action string, the monitor's element frames and
 * the shared settings. Credit drawing is checked apart from this, on a bare Options given only a
 * font and lines, against pixel positions worked out by hand or by a plain second drawing. State
 * carries over between the steps of a test, so their order matters.
 */
#include "core/screens/Options.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <set>

#include "core/data/Framebuffer.hpp"
#include "core/render/HiResFrame.hpp"
#include "core/render/HiResPack.hpp"
#include "core/world/Settings.hpp"
#include "tests/support/ErrorText.hpp"
#include "demo/FNTWriter.hpp"
#include "demo/GameBuilder.hpp"
#include "tests/support/HDPackWriter.hpp"
#include "tests/support/WorldFixture.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;
using State = MonitorScreen::State;
using Point = MonitorScreen::Point;

namespace {

// Integer halves of the button's box. The tests use this both as the place to point at and as the
// expected pointer position when a page puts the pointer on a control itself.
Point centre(const std::string& button) {
    const auto [x, y, w, h] = MonitorWriter::optionsBox(button);
    return {x + w / 2, y + h / 2};
}

// A dialog on the small game's OPTS screen, with every callback recorded.
struct Dialog {
    // Declared first, so the folder is built before the dialog that loads from it and removed only
    // after the dialog is gone, as members are destroyed in reverse order.
    std::unique_ptr<TempGameFolder> folder;
    std::shared_ptr<Settings> settings = std::make_shared<Settings>();
    std::vector<Options::Volumes> audio;
    std::vector<std::int64_t> gammas;
    std::vector<std::int64_t> slotsAsked;
    std::set<std::int64_t> usedSlots;
    int changes = 0;
    std::unique_ptr<Options> options;

    // The callbacks below capture this, so a Dialog has to stay where it was constructed; moving
    // one would leave them pointing at the old object.
    explicit Dialog(std::int64_t difficulty = 1, const GameBuilder& game = GameBuilder::smallGame())
        : folder(game.build()) {
        // Set before the Options is made, because its constructor already takes the volumes, gamma
        // and subtitles from here. Three different numbers let a mix-up of sound, music and gamma
        // show.
        settings->sound = 70;
        settings->music = 40;
        settings->gamma = 30;
        settings->subtitles = false;
        settings->onChange = [this] { ++changes; };
        options = std::make_unique<Options>(
            folder->folder(), difficulty, settings,
            [this](std::int64_t sfx, std::int64_t music) { audio.push_back({sfx, music}); },
            [this](std::int64_t level) { gammas.push_back(level); },
            [this](std::int64_t slot) {
                // Logging the question as well as answering it lets tests prove that a slot was
                // not asked about, not only what followed from the answer.
                slotsAsked.push_back(slot);
                return usedSlots.count(slot) != 0;
            });
    }
    Options* operator->() { return options.get(); }
    Options& operator*() { return *options; }
    MonitorScreen& screen() { return *options->monitor; }
    std::int64_t frame(const std::string& element) { return screen().element(element)->frame; }
    State state(const std::string& element) { return screen().element(element)->state; }
    // A press and a release at two points, with the ticks the pointer's animation takes between them.
    void pressAndRelease(Point at, Point releaseAt) {
        // The move comes first because the press goes to the control the pointer is on. The action
        // is not returned here: it waits in the dialog until the next options->update() hands it
        // out.
        options->pointerMove(at.x, at.y);
        options->mouseDown();
        for (int i = 0; i < 12; ++i) options->monitor->update();
        options->monitor->pointer = releaseAt; // input is off while a button is held
        options->mouseUp();
        for (int i = 0; i < 12; ++i) options->monitor->update();
    }
};

// Keeps the order of the controls, which the main page test compares along with the names.
std::vector<std::string> assets(const Options& o) {
    std::vector<std::string> out;
    for (const auto& c : o.controls) out.push_back(c.asset);
    return out;
}

// Glyphs of one pixel, which sits directly above the baseline: a line with baseline y lights row y
// − 1. With the one-column gap after it, a character moves the pen by 2.
CaptionFont tinyFont(std::size_t glyphs) {
    FNTWriter w;
    w.addSolid(glyphs, 1, 1, 9);
    return CaptionFont(w.build());
}

// Credit text is compared as raw bytes, since codes above 127 and control codes have meanings of
// their own in it.
Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

} // namespace

// --- Creation ---

TEST(OptionsTest, ANewDialogIsClosedOnOptsWithTheSettingsTextsAndCredits) {
    Dialog d(7);
    EXPECT_TRUE(d->closed);
    EXPECT_EQ(d->screen, std::nullopt);
    EXPECT_EQ(d.screen().name, "OPTS");
    EXPECT_EQ(d.screen().translucentKinds, (std::set<char>{'X'}));
    // The choice is held to 0…2: the 7 given above ends as 2, and −3 in the next line as 0.
    EXPECT_EQ(d->difficultyChoice, 2);
    EXPECT_EQ(Dialog(-3)->difficultyChoice, 0);
    EXPECT_EQ((std::vector<std::int64_t>{d->sfx, d->music, d->gamma}), (std::vector<std::int64_t>{70, 40, 30}));
    // The volumes to go back to on cancel; they start as the settings' own.
    EXPECT_EQ(d->saved, (Options::Volumes{70, 40}));
    EXPECT_FALSE(d->subtitles);
    EXPECT_EQ(d->strings.at("EXITSTR"), "Exit");
    EXPECT_EQ(d->strings.at("TITLE"), "Options");
    ASSERT_TRUE(d->creditsFont);
    ASSERT_EQ(d->creditsLines.size(), 24u);
    EXPECT_EQ(d->creditsLines[0], (Options::CreditLine{bytes("CREDITS"), true}));
    EXPECT_EQ(d->creditsLines[1], (Options::CreditLine{{}, false}));
    EXPECT_EQ(d->creditsLines[2], (Options::CreditLine{bytes("Role 2\tName 2"), false}));
    EXPECT_TRUE(d.screen().pressAction && d.screen().releaseAction && d.screen().hoverOverride &&
                d.screen().buttonsProvider);
    d->setReadableText(true);
    EXPECT_TRUE(d.screen().readableText);

    // German settings: the texts and the credits in German.
    Dialog german;
    // The dialog inside german was built before this change and keeps its language. Only the
    // second Options, made from the same folder and settings, reads the new one.
    german.settings->language = "G";
    Options g(german.folder->folder(), 1, german.settings, nullptr, nullptr, nullptr);
    EXPECT_EQ(g.language, "G");
    EXPECT_EQ(g.monitor->language(), "G");
    EXPECT_EQ(g.strings.at("EXITSTR"), "G-Exit");
    EXPECT_EQ(g.creditsLines[0].text, bytes("MITWIRKENDE"));
}

TEST(OptionsTest, WhatCreationNeedsAndWhatItDoesWithout) {
    GameBuilder noTable = GameBuilder::smallGame();
    // The text table is required: without it the constructor throws, and the message names both
    // the file and the folder.
    noTable.optionTexts.reset();
    const auto folder = noTable.build();
    EXPECT_EQ(errorOf([&] { Options(folder->folder(), 1, nullptr, nullptr, nullptr, nullptr); }),
              "SCRIPT/PIMM.SCP not found in " + folder->path().string());

    GameBuilder noScreen = GameBuilder::smallGame();
    noScreen.monitors.clear();
    const auto bare = noScreen.build();
    // Only the screen's name is looked for, so the rest of the message may change freely.
    EXPECT_NE(errorOf([&] { Options(bare->folder(), 1, nullptr, nullptr, nullptr, nullptr); }).find("OPTS"),
              std::string::npos);

    // A damaged font and no credits entry: no credits to draw or scroll through, but the dialog works.
    GameBuilder plain = GameBuilder::smallGame();
    plain.monitorTexts.clear();
    const auto folder2 = plain.build();
    // Overwrites the font after the build with three bytes, too few to be one. The null settings
    // and callbacks in the next line are accepted too.
    folder2->write("DATA/1.FNT", Bytes{1, 2, 3});
    Options o(folder2->folder(), 1, nullptr, nullptr, nullptr, nullptr);
    EXPECT_FALSE(o.creditsFont);
    EXPECT_TRUE(o.creditsLines.empty());
    o.open(Options::credits);
    o.update();
    // With no lines there is nothing to scroll, so a single tick brings the credits to their end
    // state.
    EXPECT_EQ(o.creditsState, 2);
}

// --- The text table ---

TEST(OptionsTest, TextTableEntriesAndLanguageVariants) {
    // Broken entries are skipped without losing the good ones after them: no key, no equals sign,
    // no quote, or a key with a hyphen. A value runs to the next quote whatever lies between, so
    // "one <B = " swallows an opening bracket. The closing bracket is not needed, but the closing
    // quote is.
    const struct {
        std::string file;
        // Picks the variant whose letter follows a slash. If the language has none, the first
        // variant is taken, whichever letter it has: F gets "Yes" from /EYes/GJa, and G gets
        // "First" from /XFirst/YSecond. An empty variant counts as found, so /E/GHallo gives E an
        // empty text rather than "Hallo".
        std::string language;
        // Keys keep their case, so key and KEY are two entries, and a repeated key takes its last
        // value. Blanks, tabs and byte A0 are trimmed from the ends of a value, but line breaks
        // there stay.
        std::map<std::string, std::string> table;
    } cases[] = {
        {"<A = \"/EYes/GJa/FOui\">", "G", {{"A", "Ja"}}},
        {"<A = \"/EYes/GJa/FOui\">", "F", {{"A", "Oui"}}},
        {"<A = \"/EYes/GJa\">", "F", {{"A", "Yes"}}},
        {"<A = \"/XFirst/YSecond\">", "G", {{"A", "First"}}},
        {"<A = \"/E/GHallo\">", "E", {{"A", ""}}},
        {"<A = \"Plain text\">", "G", {{"A", "Plain text"}}},
        {"<A=\"  \t\xa0spaced \xa0\">", "E", {{"A", "spaced"}}},
        {"<A = \"\nacross\nlines\n\">", "E", {{"A", "\nacross\nlines\n"}}},
        {"<key = \"one\"> <KEY = \"two\"> <key = \"three\">", "E", {{"key", "three"}, {"KEY", "two"}}},
        {"<\x1c K\xe9y_\xb5\xb2\xaa \x85=\xa0\"v\"", "E", {{"K\xe9y_\xb5\xb2\xaa", "v"}}},
        {"< = \"no key\"> <A \"no equals\"> <B = no quote> <C = \"kept\">", "E", {{"C", "kept"}}},
        {"<<A = \"x\"> <A-B = \"y\">", "E", {{"A", "x"}}},
        {"<A = \"one <B = \"> <C = \"two\">", "E", {{"A", "one <B ="}, {"C", "two"}}},
        {"<A = \"open to the end", "E", {}},
        {"", "E", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(Options::parseStrings(c.file, c.language), c.table) << c.file;

    // Many openings that never close read in one pass and give nothing.
    const std::string unclosed = std::string(200000, '<') + "A = \"" + std::string(200000, '<');
    EXPECT_TRUE(Options::parseStrings(unclosed, "E").empty());
}

// --- Credits ---

TEST(OptionsTest, CreditLinesAndHeadings) {
    using Line = Options::CreditLine;
    // A break straight after another adds no empty line: "\r\n" twice between two words gives two
    // lines, three times gives one empty line between them. A "\r" takes the next byte with it
    // whatever it is, so the X in "\rXtwo" vanishes. Bytes 01 and E2 end a line as well, while E1
    // stays in the text. A break at the very end adds nothing.
    const struct {
        std::string text;
        // Byte 02 makes its line a heading and is itself removed: "A", 02, "B" becomes the heading
        // "AB".
        std::vector<Line> lines;
    } cases[] = {
        {"", {}},
        {"A\x02" "B\r\nC", {{bytes("AB"), true}, {bytes("C"), false}}},
        {"one\r\n\r\ntwo", {{bytes("one"), false}, {bytes("two"), false}}},
        {"one\r\n\r\n\r\ntwo", {{bytes("one"), false}, {{}, false}, {bytes("two"), false}}},
        {"one\rXtwo", {{bytes("one"), false}, {bytes("two"), false}}},
        {"one\ntwo\n", {{bytes("one"), false}, {bytes("two"), false}}},
        {"one\r", {{bytes("one"), false}}},
        {"a\tb\x01" "c\xe1\xe2" "d", {{bytes("a\tb"), false}, {bytes("c\xe1"), false}, {bytes("d"), false}}},
        {"\n\nx", {{{}, false}, {bytes("x"), false}}},
    };
    for (const auto& c : cases) EXPECT_EQ(Options::splitCreditLines(bytes(c.text)), c.lines) << c.text;
}

TEST(OptionsTest, CreditsAreCentredWithShadowsAndTabStopsAsScreenColumns) {
    // No game folder is needed here: drawing uses only the font, the lines and the scroll
    // position.
    Options o;
    o.creditsFont = tinyFont(128); // 1 × 1 glyphs: a byte is two columns
    o.creditsLines = {{bytes("A"), false}, {bytes("B"), false}, {bytes("CC"), true}, {bytes("\tB"), false},
                      {bytes(std::string(200, 'W')), false}};
    Framebuffer into;
    // 5 is none of the colours the credits draw with (249 for text, 200 for headings, 0 for
    // shadows), so an untouched pixel can be told from a shadow.
    into.pixels.fill(5);
    const auto at = [&into](std::int64_t x, std::int64_t y) { return into.pixels[std::size_t(y * 320 + x)]; };

    o.drawCredits(into, 30); // line 2 first, its baseline at y 2
    EXPECT_EQ(at(159, 1), 200); // "CC" is 3 wide: x 159, a heading
    EXPECT_EQ(at(161, 1), 200);
    EXPECT_EQ(at(160, 2), 0); // shadows one right, one down
    EXPECT_EQ(at(162, 2), 0);
    EXPECT_EQ(at(160, 1), 5);
    // "\tB" measures 62 (x 129); after the tab both passes stand at column 181.
    EXPECT_EQ(at(181, 13), 249);
    EXPECT_EQ(at(181, 14), 0);
    // A tab goes to a fixed screen column, so after it the shadow is shifted only down, not right.
    EXPECT_EQ(at(182, 14), 5);
    // 399 wide: from x 0, clipped at the right edge.
    EXPECT_EQ(at(0, 25), 249);
    EXPECT_EQ(at(1, 26), 0);
    // The glyphs stand on even columns, so 318 is the last one that fits.
    EXPECT_EQ(at(318, 25), 249);

    Framebuffer top;
    o.creditsPos = 0;
    // Without an offset the dialog's own creditsPos is used.
    o.drawCredits(top, std::nullopt);
    EXPECT_EQ(top.pixels[7 * 320 + 160], 249); // line 0 "A" at x 160, baseline 8
    Framebuffer past;
    past.pixels.fill(5);
    // 60 / 12 = 5 is the first line to draw, and the lines end at index 4.
    o.drawCredits(past, 60); // beyond the last line: nothing
    o.drawCredits(past, -40); // a negative offset counts as 0
    EXPECT_EQ(past.pixels[7 * 320 + 160], 249);

    Options fontless;
    fontless.creditsLines = o.creditsLines;
    Framebuffer untouched;
    fontless.drawCredits(untouched, 0);
    EXPECT_EQ(untouched.pixels, Framebuffer().pixels);
}

// A wide glyph with transparent runs: only its other pixels are painted, shadow first, clipped at both edges.
TEST(OptionsTest, WideCreditGlyphsKeepWhatLiesUnderTheirTransparentPixels) {
    constexpr std::int64_t kWidth = 21, kRows = 3;
    // Row 1 starts with eight transparent pixels in a run; elsewhere the pattern mixes short gaps
    // in, as in row 0, where columns 0, 3, 5 and 8 are opaque and those between them are not.
    const auto opaque = [](std::int64_t c, std::int64_t r) { return r != 1 || c >= 8 ? (c * 7 + r * 3) % 5 < 2 : false; };
    // The origin shifts the glyph left of the pen without changing the measured width. From x 150,
    // origin 5 starts it at 145, 160 at −10 so that the left edge cuts it, and −160 at 310 so that
    // the right edge does.
    for (const std::int64_t origin : {5, 160, -160}) {
        Options o;
        o.creditsFont = tinyFont(128);
        CaptionFont::Glyph& w = o.creditsFont->glyphs['W'];
        w.width = kWidth;
        w.height = kRows;
        w.xOrigin = origin;
        w.baseline = 2;
        w.rows.assign(kRows, Bytes(kWidth, 0));
        // The values run from 1 to 241 and are never 0, which would mean transparent. From column
        // 11 on (1 + 132 = 133) the high bit is set. None of them should reach the frame, since
        // text is painted in the line's colour.
        for (std::int64_t r = 0; r < kRows; ++r)
            for (std::int64_t c = 0; c < kWidth; ++c)
                if (opaque(c, r)) w.rows[std::size_t(r)][std::size_t(c)] = std::uint8_t(1 + c * 12); // some with the high bit
        o.creditsLines = {{bytes("W"), false}};
        Framebuffer into;
        into.pixels.fill(5);
        o.drawCredits(into, 0);
        // 21 wide: x 150; baseline 8, so the rows start at y 6, the shadow's one lower and one right.
        const std::int64_t left = 150 - origin, top = 6;
        const auto covers = [&](std::int64_t x, std::int64_t y, std::int64_t dx) {
            const std::int64_t c = x - left - dx, r = y - top - dx;
            return c >= 0 && c < kWidth && r >= 0 && r < kRows && opaque(c, r);
        };
        for (std::int64_t y = 0; y < 200; ++y) {
            for (std::int64_t x = 0; x < 320; ++x) {
                // The order of these choices is the drawing order: text hides its own shadow, and
                // where neither has a pixel the 5 underneath must survive.
                const int expected = covers(x, y, 0) ? 249 : covers(x, y, 1) ? 0 : 5;
                ASSERT_EQ(into.pixels[std::size_t(y * 320 + x)], expected) << origin << " " << x << "," << y;
            }
        }
    }
}

// Glyphs eight pixels wide, the common size, in lines scrolled part way off the top and the bottom.
TEST(OptionsTest, EightPixelCreditGlyphsClipAtTheTopAndTheBottom) {
    FNTWriter font;
    font.addSolid(128, 8, 10, 15); // baseline 10: rows y − 10 … y − 1
    Options o;
    o.creditsFont = CaptionFont(font.build());
    for (int i = 0; i < 30; ++i) o.creditsLines.push_back({bytes(i % 2 ? "AB" : "A\tB"), i % 3 == 0});
    for (const std::int64_t offset : {0, 5, 13, 118}) {
        Framebuffer into;
        into.pixels.fill(5);
        o.drawCredits(into, offset);
        // Which glyph boxes cover (x, y), the shadow's one right and one down: "AB" is 17 wide from x 152;
        // "A\tB" measures 9 + 61 + 9 − 1 = 78 from x 121, its B at the tab stop 180 + 1 in both passes.
        const auto covers = [&](std::int64_t x, std::int64_t y, std::int64_t d) -> std::optional<std::size_t> {
            for (std::size_t i = 0; i < o.creditsLines.size(); ++i) {
                const std::int64_t base = 12 * static_cast<std::int64_t>(i) - offset + 8 + d;
                // The limit of 208 holds for the text's baseline, hence the + d that takes the
                // shadow's shift out again. Lines above the screen need no test of their own,
                // because their rows are negative.
                if (base > 208 + d || y < base - 10 || y >= base) continue;
                const std::int64_t a = (i % 2 ? 152 : 121) + d, b = i % 2 ? a + 9 : 181;
                // The line's index is returned, not just a yes, because the caller needs it to
                // tell headings (every third line) from plain text.
                if ((x >= a && x < a + 8) || (x >= b && x < b + 8)) return i;
            }
            return std::nullopt;
        };
        for (std::int64_t y = 0; y < 200; ++y)
            for (std::int64_t x = 0; x < 320; ++x) {
                const auto text = covers(x, y, 0);
                const int expected = text ? (*text % 3 == 0 ? 200 : 249) : covers(x, y, 1) ? 0 : 5;
                ASSERT_EQ(into.pixels[std::size_t(y * 320 + x)], expected) << offset << ": " << x << "," << y;
            }
    }
}

namespace {

// Credits drawn the plain way, pixel by pixel: from line offset / 12 while the baseline is at most 208, each line's
// shadow (one right, one down, colour 0) and then its text.
Framebuffer plainCredits(const Options& o, std::int64_t offset, Framebuffer into) {
    const CaptionFont& font = *o.creditsFont;
    // The width a character is measured by. A code with no glyph, or below 32, counts as wide as
    // code 65, "A", or as 0 if the font stops before that. The callers add the one-column gap.
    const auto advance = [&](std::uint8_t c) -> std::int64_t {
        if (c == 9) return 60;
        if (c >= 32 && c < font.glyphs.size()) return font.glyphs[c].width;
        return font.glyphs.size() > 65 ? font.glyphs[65].width : 0;
    };
    const auto pass = [&](const Bytes& text, std::int64_t pen, std::int64_t y, std::uint8_t colour) {
        for (const std::uint8_t c : text) {
            if (c == 9) {
                // The stops are screen columns, so a tab moves the pen by something other than the
                // 60 it was measured with: from pen 129 it goes to 181. Beyond 180 it is worth a
                // single column.
                pen = pen < 60 ? 61 : pen < 180 ? 181 : pen + 1;
                continue;
            }
            if (c >= 32 && c < font.glyphs.size()) {
                const CaptionFont::Glyph& g = font.glyphs[c];
                for (std::size_t r = 0; r < g.rows.size(); ++r)
                    for (std::size_t k = 0; k < g.rows[r].size(); ++k) {
                        const std::int64_t px = pen - g.xOrigin + std::int64_t(k);
                        const std::int64_t py = y - g.baseline + std::int64_t(r);
                        if (g.rows[r][k] != 0 && px >= 0 && px < 320 && py >= 0 && py < 200)
                            into.pixels[std::size_t(py * 320 + px)] = colour;
                    }
            }
            // Also reached for codes without a glyph: they paint nothing but still leave their
            // space.
            pen += advance(c) + 1;
        }
    };
    // Lines before offset / 12 have a baseline of −4 or less and are left out whole, even where a
    // glyph hangs below its baseline and would still reach the screen.
    for (std::size_t i = std::size_t(offset / 12); i < o.creditsLines.size(); ++i) {
        const std::int64_t y = 12 * std::int64_t(i) - offset + 8;
        if (y > 208) break;
        const Options::CreditLine& line = o.creditsLines[i];
        // Starts at −1 to take back the gap counted after the last character. An empty line
        // therefore measures −1, which the max below turns into 0.
        std::int64_t w = -1;
        for (const std::uint8_t c : line.text) w += advance(c) + 1;
        // Width 321 still centres to x 0 (160 − 160). From 322 on the start would be negative, so
        // the line begins at 0 and loses only its right end.
        const std::int64_t x = w < 322 ? 160 - std::max<std::int64_t>(w, 0) / 2 : 0;
        // The whole line's shadow goes down before any of its text, so a letter is never darkened
        // by its neighbour's shadow. The next line's shadow may still cover this line's text.
        pass(line.text, x + 1, y + 1, 0);
        pass(line.text, x, y, line.heading ? 200 : 249);
    }
    return into;
}

} // namespace

// Glyphs of every size and origin, past code 128, some reaching into their neighbours, next to codes without
// glyphs, control codes and tabs, in lines clipped at every edge: the page is the plain drawing's to the pixel.
TEST(OptionsTest, ACreditsPageOfMixedGlyphsIsThePlainDrawing) {
    FNTWriter font;
    std::uint32_t seed = 7;
    // Numbers from 0 to n − 1 out of a fixed seed, so a failure comes back on the next run. The
    // multiplication is meant to wrap at 32 bits, and the upper half is used.
    const auto next = [&seed](std::uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (std::uint16_t c = 0; c < 200; ++c) {
        // Every seventh glyph is eight wide, the others 0 to 13, and heights run from 0 to 12, so
        // glyphs without a single pixel occur too.
        const auto width = std::uint16_t(c % 7 == 0 ? 8 : next(14)), height = std::uint16_t(next(13));
        Bytes pixels(std::size_t(width) * height);
        // One value in three, on average, is transparent. The others start at 1 so that they can't
        // turn out transparent by chance.
        for (auto& p : pixels) p = next(3) == 0 ? 0 : std::uint8_t(1 + next(255));
        // Origins from −4 to 4 and baselines from 0 to 13, independent of the size, let glyphs
        // reach over their neighbours and stand above or hang below the baseline.
        font.add(width, height, std::int16_t(int(next(9)) - 4), std::uint16_t(next(14)), pixels);
    }
    Options o;
    o.creditsFont = CaptionFont(font.build());
    for (int i = 0; i < 40; ++i) {
        Bytes text;
        const auto length = i % 9 == 4 ? 60 : next(30);
        for (std::uint32_t k = 0; k < length; ++k) {
            const auto pick = next(20);
            text.push_back(pick == 0   ? 9
                           : pick == 1 ? std::uint8_t(1 + next(31))   // control codes
                           : pick == 2 ? std::uint8_t(200 + next(56)) // past the font
                                       : std::uint8_t(32 + next(168)));
        }
        o.creditsLines.push_back({text, i % 5 == 0});
    }
    Framebuffer under;
    // Neighbouring pixels in a row differ by 7, so a pixel that was copied or shifted by one
    // column shows up, which an even background would hide.
    for (std::size_t p = 0; p < under.pixels.size(); ++p) under.pixels[p] = std::uint8_t(p * 7 + p / 320 * 3);
    for (const std::int64_t offset : {0, 1, 7, 11, 12, 30, 100, 250, 470}) {
        Framebuffer into = under;
        o.drawCredits(into, offset);
        const Framebuffer expected = plainCredits(o, offset, under);
        for (std::size_t p = 0; p < into.pixels.size(); ++p)
            ASSERT_EQ(into.pixels[p], expected.pixels[p]) << offset << ": " << p % 320 << "," << p / 320;
    }
}

TEST(OptionsTest, AFontWithoutAGlyphForAMeasuresMissingGlyphsAsNothing) {
    Options o;
    o.creditsFont = tinyFont(60); // codes 0…59: no "A"
    o.creditsLines = {{bytes("0A0"), false}, {bytes("AAAA"), false}};
    Framebuffer into;
    o.drawCredits(into, 0);
    // "0A0" measures 2 + 1 + 2 − 1 = 4: x 158; the "A" advances by 1 only.
    EXPECT_EQ(into.pixels[7 * 320 + 158], 249);
    // The pen goes from 158 by 2 to 160, then by 1 for the "A" to 161, where the second "0" lands.
    EXPECT_EQ(into.pixels[7 * 320 + 161], 249);
    EXPECT_EQ(into.pixels[7 * 320 + 160], 0);
    // The second line's baseline is 20, so its glyph row would be 19. It has only characters
    // without glyphs, and the row stays black.
    for (std::int64_t x = 0; x < 320; ++x) EXPECT_EQ(into.pixels[std::size_t(19 * 320 + x)], 0) << x;
}

TEST(OptionsTest, CreditsScrollAPixelATickAndShortOnesUnlockAtOnce) {
    Dialog d; // 24 lines: 5 × 12 pixels to scroll
    d->open(Options::credits);
    EXPECT_TRUE(d->creditsLockout);
    // The lockout set on opening refuses every way out until the first update, so the input that
    // opened the credits can't close them in the same tick.
    EXPECT_EQ(d->activate("RETURN"), std::nullopt); // locked the tick they open
    EXPECT_EQ(d->key("escape"), std::nullopt);
    EXPECT_EQ(d->rightClick(), std::nullopt);
    d->update();
    EXPECT_FALSE(d->creditsLockout);
    EXPECT_EQ(d->creditsState, 1);
    EXPECT_EQ(d->creditsPos, 1);
    for (int i = 0; i < 100; ++i) d->update();
    // 101 ticks have passed, but the position stops at 60, which is (24 − 19) · 12.
    EXPECT_EQ(d->creditsPos, 60);
    EXPECT_EQ(d->creditsState, 2);

    GameBuilder shortCredits = GameBuilder::smallGame();
    // 19 lines are the most that need no scrolling, so one tick both unlocks the page and finishes
    // it.
    shortCredits.monitorTexts["E"] = {{"CREDITS", GameBuilder::optionsCredits("E", 19)}};
    Dialog s(1, shortCredits);
    s->open(Options::credits);
    s->update();
    EXPECT_EQ(s->creditsPos, 0);
    EXPECT_EQ(s->creditsState, 2);
    EXPECT_FALSE(s->creditsLockout);
    EXPECT_EQ(s->key("ESCAPE"), "return");
    EXPECT_TRUE(s->closed);
}

// --- Pages ---

TEST(OptionsTest, OpenShowsTheFirstPageItsFlagsSelect) {
    // Where several flags are set, the lowest decides: 4 | 8 opens load, 8 | 16 save. 64 to 512
    // all lead to the difficulty page, and no flag, or 2048 alone, falls back to main.
    const struct {
        std::int64_t flags;
        const char* page;
    } cases[] = {
        {1 | 4 | 16, "main"}, {4 | 8, "load"},   {8 | 16, "save"},     {16 | 32, "credits"}, {64 | 32, "audio"},
        {64, "difficulty"},   {128, "difficulty"}, {256, "difficulty"}, {512 | 1024, "difficulty"},
        {1024, "confirm"},    {2048, "main"},    {0, "main"},
    };
    for (const auto& c : cases) {
        Dialog d;
        EXPECT_EQ(d->open(c.flags), std::nullopt);
        EXPECT_EQ(d->screen, c.page) << c.flags;
        EXPECT_FALSE(d->closed);
        EXPECT_EQ(d->flags, c.flags);
        // Follows flag 16 itself and not the page shown: 1 | 4 | 16 opens main and still sets it.
        EXPECT_EQ(d->creditsMode, (c.flags & 16) != 0) << c.flags;
    }
    Dialog exitQuestion;
    exitQuestion->open(Options::exit);
    EXPECT_EQ(exitQuestion->confirmAction, "exit");
    EXPECT_EQ(exitQuestion.screen().element("QSTL")->text, "Qexittodos");
}

TEST(OptionsTest, TheMainPageHighlightsExitUntilTheMouseMoves) {
    Dialog d;
    d->open(Options::defaultFlag);
    EXPECT_EQ(assets(*d), (std::vector<std::string>{"EXTX", "CRDX", "LODX", "SAVX", "AUDX", "GMAX", "RETX"}));
    EXPECT_EQ(d.screen().focus, "EXTX");
    EXPECT_EQ(d.screen().pointer, centre("EXTX"));
    // Besides its own pointer the dialog asks for the real mouse to be moved, so the two agree.
    EXPECT_EQ(d.screen().mouseWarp, centre("EXTX"));
    EXPECT_EQ(d.frame("EXTX"), 2);
    EXPECT_EQ(d.state("EXTX"), State::highlight);
    EXPECT_EQ(d.screen().element("EXTL")->text, "Exit");
    EXPECT_EQ(d.screen().element("EXTL")->state, State::highlight);
    EXPECT_EQ(d.frame("CRDX"), 1);
    EXPECT_EQ(d.frame("FRMA"), 1);
    EXPECT_FALSE(d.screen().element("EZYX")->active);

    // After a move the pointer stays put and only a control under it lights up.
    EXPECT_EQ(d->pointerMove(centre("LODX").x, centre("LODX").y), "LODX");
    EXPECT_EQ(d.frame("LODX"), 2);
    EXPECT_EQ(d.frame("EXTX"), 1);
    EXPECT_EQ(d.screen().focus, "LODX");
    EXPECT_EQ(d->pointerMove(300, 5), std::nullopt);
    // The pointer is kept inside its limits: y 5 becomes 14.
    EXPECT_EQ(d.screen().pointer, (Point{300, 14}));
    // Cleared so that the check after reopening sees a new request, not the one left from the
    // first opening.
    d.screen().mouseWarp.reset();
    d->open(Options::defaultFlag);
    EXPECT_EQ(d.frame("EXTX"), 1);
    EXPECT_EQ(d.screen().pointer, (Point{300, 14}));
    EXPECT_FALSE(d.screen().mouseWarp);
}

TEST(OptionsTest, MustReloadDisablesSaveAndReturnButTheirActivationsStillArriveAndRefuse) {
    Dialog d;
    d->open(Options::defaultFlag | Options::mustReload);
    EXPECT_EQ(d.frame("SAVX"), 5);
    EXPECT_EQ(d.state("SAVX"), State::disabled);
    EXPECT_EQ(d.frame("RETX"), 5);
    EXPECT_EQ(d.screen().element("RETL")->state, State::disabled);
    // A disabled control is still found under the pointer and takes the press. It is the action
    // that is refused, which is why the queue is empty below.
    EXPECT_EQ(d->controlAt(centre("RETX").x, centre("RETX").y), "RETX");
    d->pointerMove(centre("RETX").x, centre("RETX").y);
    EXPECT_EQ(d.frame("RETX"), 5); // not highlighted
    EXPECT_EQ(d->hovered, "RETX");
    d.pressAndRelease(centre("RETX"), centre("RETX"));
    EXPECT_TRUE(d->update().empty());
    EXPECT_FALSE(d->closed);

    Dialog noSave;
    noSave->open(Options::defaultFlag | Options::noSave);
    EXPECT_EQ(noSave.frame("SAVX"), 5);
    EXPECT_EQ(noSave.frame("RETX"), 1);
    EXPECT_EQ(noSave->activate("SAVE"), std::nullopt);
    EXPECT_EQ(noSave->screen, "main");
}

TEST(OptionsTest, TogglesAndPushButtonsUnderThePointer) {
    Dialog d;
    d->open(Options::audio);
    // Toggles use four frames: 1 off, 2 off and lit, 3 on, 4 on and lit. Push buttons use 1 and 2.
    // The sound toggle counts as on while its volume is above 0.
    EXPECT_EQ(d.frame("SFXX"), 3); // sfx 70
    EXPECT_EQ(d.frame("SBTX"), 1); // subtitles off
    // The gauge shows 1 + volume / 10: 70 gives 8, and the music's 40 gives 5.
    EXPECT_EQ(d.frame("SFXQ"), 8);
    EXPECT_EQ(d.frame("MSCQ"), 5);
    EXPECT_EQ(d.screen().focus, "AOKX");
    d->pointerMove(centre("SFXX").x, centre("SFXX").y);
    EXPECT_EQ(d.frame("SFXX"), 4);
    EXPECT_EQ(d.frame("AOKX"), 1);
    d->pointerMove(centre("SFPX").x, centre("SFPX").y);
    EXPECT_EQ(d.frame("SFXX"), 3);
    EXPECT_EQ(d.frame("SFPX"), 2);
    d->pointerMove(centre("SBTX").x, centre("SBTX").y);
    EXPECT_EQ(d.frame("SFPX"), 1);
    EXPECT_EQ(d.frame("SBTX"), 2); // a toggle that is off lights as a push button
    d->pointerMove(310, 190);
    EXPECT_EQ(d.frame("SBTX"), 1); // nothing under the pointer: nothing lit
}

TEST(OptionsTest, GaugeFrames) {
    const std::pair<std::int64_t, std::int64_t> cases[] = {{0, 1},  {9, 1},    {10, 2},  {95, 10},    {99, 10},
                                                           {100, 11}, {250, 11}, {-9, 1}, {-10, 1}, {INT64_MIN, 1}};
    // 1 + v / 10, held to 1…11: 95 gives 10, 250 stops at 11, and the most negative number must
    // come out as 1 like every other value below 10.
    for (const auto& [v, frame] : cases) EXPECT_EQ(Options::gauge(v), frame) << v;
}

TEST(OptionsTest, PressAndReleaseOnTheSameControlQueueItsActionOnce) {
    Dialog d;
    d->open(Options::audio);
    // The release decides: a press dragged off to another control triggers neither of the two.
    d.pressAndRelease(centre("AOKX"), centre("ACAX")); // released elsewhere: nothing
    EXPECT_TRUE(d->update().empty());
    EXPECT_EQ(d->screen, "audio");

    d.pressAndRelease(centre("SFPX"), centre("SFPX"));
    EXPECT_EQ(d->update(), (std::vector<std::string>{"audio:80,40"}));
    // The first update handed out the queue and emptied it, so the action can't run twice.
    EXPECT_TRUE(d->update().empty());
    EXPECT_EQ(d->sfx, 80);

    // During a press animation the pointer holds still and the hover stays.
    GameBuilder animated = GameBuilder::smallGame();
    animated.pointers["POINTER"] = MonitorWriter::pointer(4);
    Dialog a(1, animated);
    a->open(Options::audio);
    a->pointerMove(centre("MSPX").x, centre("MSPX").y);
    a->mouseDown();
    EXPECT_EQ(a.screen().pointerState, 1);
    // The answer is the control hovered before, because the move is ignored while the press
    // animation runs.
    EXPECT_EQ(a->pointerMove(centre("ACAX").x, centre("ACAX").y), "MSPX");
    EXPECT_EQ(a.screen().pointer, centre("MSPX"));

    // A click acts at once and queues nothing.
    Dialog c;
    c->open(Options::audio);
    EXPECT_EQ(c->click(centre("MSMX").x, centre("MSMX").y), "audio:70,30");
    EXPECT_EQ(c->click(2, 190), std::nullopt);
    EXPECT_TRUE(c->update().empty());
}

TEST(OptionsTest, TheKeyboardWalksTheActiveControls) {
    Dialog d;
    d->open(Options::load);
    const auto names = d.screen().buttonsProvider();
    EXPECT_EQ(names.size(), 14u);
    EXPECT_EQ(names.front(), "SE1X");
    EXPECT_EQ(names.back(), "LNWX");
    EXPECT_EQ(d.frame("SELG"), 1);
    EXPECT_EQ(d.screen().element("LOKL")->text, "Load");
}

// --- Actions ---

TEST(OptionsTest, ControlNamesInAnyFormReachTheirPage) {
    // Case does not matter, the _button ending is dropped, and both the control's own name and its
    // plain word are understood. The dialog is built anew each round because choosing a difficulty
    // closes it.
    for (const char* name : {"MEDX", "medx", "MedX_button", "MEDIUM", "medium_BUTTON"}) {
        Dialog d;
        d->open(Options::newGame);
        EXPECT_EQ(d->activate(name), "difficulty:1") << name;
        EXPECT_TRUE(d->closed);
        EXPECT_EQ(d->difficultyChoice, 1);
        EXPECT_EQ(d->lastAction, "difficulty:1");
    }
    Dialog d;
    d->open(Options::difficulty | Options::defaultFlag); // the main page wins
    // Actions belong to the page that is showing, so a difficulty means nothing on main.
    EXPECT_EQ(d->activate("HARD"), std::nullopt);
    d->open(Options::difficulty);
    EXPECT_EQ(d->key("ESCAPE"), std::nullopt); // no cancel on this page
    EXPECT_EQ(d->rightClick(), std::nullopt);
    EXPECT_EQ(d->activate("DETX"), std::nullopt);
    EXPECT_EQ(d->activate("ezyx"), "difficulty:0");
    EXPECT_EQ(d->activate("HARD"), std::nullopt); // closed
}

TEST(OptionsTest, SlotPagesChooseAndConfirm) {
    Dialog d;
    d.usedSlots = {5};
    d->open(Options::save);
    // Each step starts from the slot the last one left. Only 1…9 are slots: 0, 10, a number too
    // long for an integer and a name without digits leave the 5 alone. LEFT stops at 1 and RIGHT
    // at 9 instead of wrapping, and NEW does nothing on the save page.
    const struct {
        const char* key;
        std::int64_t slot;
    } steps[] = {
        {"SE5X", 5}, {"SLOT0", 5}, {"SLOT10", 5}, {"SLOT99999999999999999999999", 5}, {"SLOTX", 5}, {"SLOT", 5},
        {"slot3", 3}, {"LEFT", 2}, {"LEFT", 1}, {"LEFT", 1}, {"SE9X", 9}, {"RIGHT", 9}, {"NEW", 9}, {"SE5X", 5},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(d->activate(s.key), std::nullopt) << s.key;
        EXPECT_EQ(d->slot, s.slot) << s.key;
        EXPECT_EQ(d.frame("SELG"), s.slot) << s.key;
        EXPECT_EQ(d->screen, "save");
    }
    // Choosing a slot asks nothing; whether it is in use matters only on OK.
    EXPECT_TRUE(d.slotsAsked.empty());
    d->activate("OK"); // slot 5 is used: saving over it
    EXPECT_EQ(d.slotsAsked, (std::vector<std::int64_t>{5}));
    EXPECT_EQ(d->screen, "confirm");
    EXPECT_EQ(d.screen().element("QSTL")->text, "Qsaveover");
    // The question about saving over marks the slot too, with a frame 10 higher than on the slot
    // page: 5 becomes 15.
    EXPECT_EQ(d.frame("SELG"), 15);
    EXPECT_EQ(d->activate("NO"), std::nullopt);
    EXPECT_EQ(d->screen, "save");
    EXPECT_EQ(d->slot, 5);
    d->activate("OK");
    EXPECT_EQ(d->activate("YES"), "save:5");
    EXPECT_TRUE(d->closed);

    Dialog fresh;
    fresh->open(Options::save);
    fresh->activate("OK");
    EXPECT_EQ(fresh.screen().element("QSTL")->text, "Qsavegame");
    EXPECT_EQ(fresh.frame("SELG"), 0); // no slot mark on this question
    // Null, not "cancel": escaping a question asked from the save page only steps back, and the
    // dialog stays open.
    EXPECT_EQ(fresh->key("ESCAPE"), std::nullopt); // back to the save page
    EXPECT_EQ(fresh->screen, "save");

    Dialog load;
    load->open(Options::load);
    load->activate("SE3X");
    load->activate("OK");
    EXPECT_EQ(load.screen().element("QSTL")->text, "Qloadgame");
    EXPECT_EQ(load->activate("YES"), "load:3");
    load->open(Options::load);
    load->activate("NEW");
    EXPECT_EQ(load->confirmAction, "new");
    EXPECT_EQ(load->activate("YES"), "unsupported:new");
    // Loading never asks whether the slot is in use; that question belongs to saving.
    EXPECT_TRUE(load.slotsAsked.empty());
}

TEST(OptionsTest, CancelFinishesByTheFlagsAndEscapeCloses) {
    Dialog d;
    d->open(Options::load);
    EXPECT_EQ(d->key("Escape"), "cancel");
    EXPECT_TRUE(d->closed);
    EXPECT_EQ(d->lastAction, "cancel");

    d->open(Options::load | Options::defaultFlag);
    d->activate("LOAD");
    // With flag 1 set a cancelled page returns to main, and "cancel" is still reported, so the
    // answer alone does not tell whether the dialog closed.
    EXPECT_EQ(d->activate("LCAX"), "cancel"); // back to the main page
    EXPECT_FALSE(d->closed);
    EXPECT_EQ(d->screen, "main");
    EXPECT_EQ(d->rightClick(), "return");
    EXPECT_TRUE(d->closed);
    EXPECT_EQ(d->rightClick(), std::nullopt);

    d->open(Options::save);
    EXPECT_EQ(d->activate("CANCEL"), "cancel"); // no main page to go back to
    EXPECT_TRUE(d->closed);

    d->open(Options::exit);
    EXPECT_EQ(d->activate("NO"), "cancel");
    EXPECT_TRUE(d->closed);
    d->open(Options::exit);
    EXPECT_EQ(d->activate("YES"), "exit");

    d->open(Options::defaultFlag);
    d->activate("EXIT");
    EXPECT_EQ(d->rightClick(), "cancel"); // escaping closes even with the main page behind
    EXPECT_TRUE(d->closed);

    d->open(Options::defaultFlag);
    // Switched off on the monitor, this blocks keys and right clicks alike, though the dialog is
    // open.
    d.screen().inputEnabled = false;
    EXPECT_EQ(d->key("ESCAPE"), std::nullopt);
    EXPECT_EQ(d->rightClick(), std::nullopt);
    EXPECT_EQ(d->key("RETURN"), std::nullopt);
}

TEST(OptionsTest, MustReloadTurnsEscapeIntoTheExitQuestion) {
    Dialog d;
    d->open(Options::defaultFlag | Options::mustReload);
    // Return is barred, so escaping must not close the dialog either. It leads to the exit
    // question, and escaping that leads back to main.
    EXPECT_EQ(d->key("ESCAPE"), std::nullopt);
    EXPECT_EQ(d->screen, "confirm");
    EXPECT_EQ(d->key("ESCAPE"), std::nullopt);
    EXPECT_EQ(d->screen, "main");
    EXPECT_EQ(d->activate("RETURN"), std::nullopt);
    EXPECT_EQ(d->rightClick(), std::nullopt);
    EXPECT_FALSE(d->closed);

    // Without flag 1 a finished page asks the exit question.
    Dialog reload;
    reload->open(Options::audio | Options::mustReload);
    // The page's result is kept and reported first; only then does the exit question take the
    // place of closing.
    EXPECT_EQ(reload->activate("OK"), "audio:70,40");
    EXPECT_EQ(reload->screen, "confirm");
    EXPECT_FALSE(reload->closed);
}

TEST(OptionsTest, AudioEditsApplyAtOnceAndOnlyOkKeepsThem) {
    Dialog d;
    d->open(Options::defaultFlag);
    d->activate("AUDIO");
    // Set directly to get past the steps of 10: 95 + 10 is cut to 100, and below 5 − 10 to 0.
    d->sfx = 95;
    EXPECT_EQ(d->activate("SFX+"), "audio:100,40");
    d->sfx = 5;
    EXPECT_EQ(d->activate("SFX-"), "audio:0,40");
    // Turning the sound effects down to 0 switches the subtitles on; the toggle does the same a
    // few lines on.
    EXPECT_TRUE(d->subtitles);
    d->subtitles = false;
    d->sfx = 40;
    EXPECT_EQ(d->activate("SFXX"), "audio:0,40");
    EXPECT_TRUE(d->subtitles);
    // Switching on goes to 100, not back to the 40 it had before.
    EXPECT_EQ(d->activate("SFX"), "audio:100,40");
    EXPECT_EQ(d->activate("MUSIC"), "audio:100,0");
    EXPECT_EQ(d.frame("MSCX"), 1);
    EXPECT_EQ(d->activate("SUBTITLES"), std::nullopt);
    EXPECT_FALSE(d->subtitles);
    EXPECT_EQ(d->screen, "audio");
    EXPECT_FALSE(d->closed);

    EXPECT_EQ(d->activate("CANCEL"), "cancel");
    EXPECT_EQ(d->screen, "main");
    // Edits are heard at once, so cancelling has to send the old volumes out again. The settings
    // were never touched, hence no change is counted below.
    EXPECT_EQ(d.audio.back(), (Options::Volumes{70, 40}));
    EXPECT_EQ((std::vector<std::int64_t>{d.settings->sound, d.settings->music}), (std::vector<std::int64_t>{70, 40}));
    EXPECT_FALSE(d.settings->subtitles);
    EXPECT_EQ(d.changes, 0);

    d.settings->sound = 20;
    d->activate("AUDIO"); // entering again reloads from the settings
    EXPECT_EQ(d->sfx, 20);
    d->activate("MUSIC+");
    d->activate("SUBTITLES");
    EXPECT_EQ(d->activate("AOKX"), "audio:20,50");
    EXPECT_EQ((std::vector<std::int64_t>{d.settings->sound, d.settings->music}), (std::vector<std::int64_t>{20, 50}));
    EXPECT_TRUE(d.settings->subtitles);
    EXPECT_EQ(d->saved, (Options::Volumes{20, 50}));
    // One notice for the whole page, although volumes and subtitles were written together.
    EXPECT_EQ(d.changes, 1);
    EXPECT_EQ(d.audio.back(), (Options::Volumes{20, 50}));
}

TEST(OptionsTest, GammaEditsApplyAtOnceAndOnlyOkKeepsThem) {
    Dialog d;
    d->open(Options::defaultFlag);
    d.settings->gamma = 95;
    d->activate("GAMMA");
    EXPECT_EQ(d.frame("GMAQ"), 10);
    // A gamma step that would leave the range is refused, not cut short: 95 stays 95 instead of
    // becoming 100, and below, 5 stays 5. The volumes behave differently here.
    EXPECT_EQ(d->activate("GAMMA+"), "gamma:95");
    EXPECT_EQ(d->activate("GMMX"), "gamma:85");
    EXPECT_EQ(d.frame("GMAQ"), 9);
    // The refused step was sent out as well, with its unchanged value.
    EXPECT_EQ(d.gammas, (std::vector<std::int64_t>{95, 85}));
    EXPECT_EQ(d->activate("CANCEL"), "cancel");
    EXPECT_EQ(d->gamma, 95);
    EXPECT_EQ(d.gammas.back(), 95);
    EXPECT_EQ(d.settings->gamma, 95);

    d.settings->gamma = 5;
    d->activate("GAMMA");
    EXPECT_EQ(d->activate("GAMMA-"), "gamma:5");
    d->activate("GAMMA+");
    EXPECT_EQ(d->activate("OK"), "gamma:15");
    EXPECT_EQ(d.settings->gamma, 15);
    EXPECT_EQ(d.changes, 1);
    EXPECT_EQ(d->screen, "main");
}

TEST(OptionsTest, LeavingTheCreditsForAnotherPageHoldsTheGameAgain) {
    Dialog d;
    int shown = 0;
    d->onCreditsPage = [&] {
        ++shown;
        d->resumed = true; // as the World does, to keep play going behind the credits
    };
    d->open(Options::defaultFlag);
    d->activate("CREDITS");
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(d->creditsMode);
    EXPECT_TRUE(d->resumed);
    EXPECT_FALSE(d.screen().element("FRMA")->active);
    // One tick is needed to lift the lockout; without it RETURN would be refused.
    d->update();
    EXPECT_EQ(d->activate("RETURN"), "return");
    EXPECT_EQ(d->screen, "main");
    EXPECT_FALSE(d->closed);
    // Going back to main clears the flag that the callback had set, so play no longer runs on
    // behind the dialog.
    EXPECT_FALSE(d->resumed);

    d->activate("CREDITS");
    d->update();
    EXPECT_EQ(d->key("ESCAPE"), "return"); // escaping closes
    EXPECT_TRUE(d->closed);
    EXPECT_EQ(shown, 2);
}

// --- Through the World ---

TEST(OptionsTest, TheWorldPerformsWhatTheDialogAnswers) {
    auto game = RunningGame::start();
    World& world = *game.world;
    world.openOptions(Options::defaultFlag);
    ASSERT_TRUE(world.isOptionsOpen());
    EXPECT_EQ(world.options()->screen, "main");
    EXPECT_EQ(world.optionActivate("AUDX"), std::nullopt);
    // The same names work through the World, which also passes the change on: the new volume is in
    // its sound log before OK is chosen.
    EXPECT_EQ(world.optionActivate("SFMX_BUTTON"), "audio:90,100");
    EXPECT_EQ(world.sfxLog.back().sfx, 90);
    EXPECT_EQ(world.optionActivate("aokx"), "audio:90,100");
    EXPECT_EQ(world.settings->sound, 90);
    EXPECT_EQ(world.options()->screen, "main");

    EXPECT_EQ(world.optionKey("ESCAPE"), "return");
    EXPECT_FALSE(world.isOptionsOpen());

    world.openOptions(Options::newGame);
    EXPECT_EQ(world.optionActivate("HRDX"), "difficulty:2");
    // The World writes the choice into a script global, where the game's scripts can read it.
    EXPECT_EQ(game.vm->globals.at("_difficulty_level").asInt(), 2);

    world.openOptions(Options::defaultFlag);
    world.optionActivate("EXIT");
    // EXIT only opens the question; the request is made by YES.
    EXPECT_FALSE(world.exitRequested);
    EXPECT_EQ(world.optionActivate("YES"), "exit");
    EXPECT_TRUE(world.exitRequested);
    EXPECT_EQ(world.optionActions.back().text, "exit");
}

// At a pack's scale the dialog is its screen drawn as the 320×200 one is, with the pack's art for the screen's
// background wherever that background shows.
TEST(OptionsTest, TheDialogDrawsAtThePacksScale) {
    Dialog d;
    d->open(Options::defaultFlag);
    Framebuffer under; // black
    Framebuffer fb;
    d->render(fb, &under);
    const HiResFrame enlarged = HiResFrame::upscaled(fb, 2);
    TempGameFolder dir(false);
    HiResPack pack(dir.path(), 2);
    HiResFrame hd;
    d->render(hd, pack, &under, nullptr);
    // The pack has no art yet, so the large drawing must equal the small one with each pixel
    // enlarged. The art is added only after this check.
    EXPECT_EQ(hd, enlarged);

    holdArt(pack, "monitors/OPTS/OPTS.0", CAMWriter::solid(640, 400, 150));
    d->render(hd, pack, &under, nullptr);
    std::size_t art = 0;
    for (std::size_t i = 0; i < hd.pixels.size(); ++i) {
        // Colour 1 is the screen's own background and nothing else on it.
        ASSERT_EQ(hd.pixels[i], enlarged.pixels[i] == 1 ? 150 : enlarged.pixels[i]) << i;
        art += hd.pixels[i] == 150;
    }
    // Without this the loop would also pass on a screen whose background never shows.
    EXPECT_GT(art, 0u);
}
