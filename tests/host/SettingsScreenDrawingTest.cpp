#include <gtest/gtest.h>

#include <functional>

#include "core/data/CaptionFont.hpp"
#include "host/SettingsScreen.hpp"
#include "demo/FNTWriter.hpp"
#include "tests/support/SettingsHostFake.hpp"

using namespace tarnveil;

namespace settings_screen_drawing_test {

using fixtures::CountingSettingsHost;
using fixtures::FNTWriter;

namespace {

using Page = SettingsScreen::Page;
using Action = SettingsScreen::Action;
using Frame = std::vector<std::uint8_t>;

struct GlyphSpec {
    std::uint16_t width = 1;
    bool inked = true;
};

// A font whose glyphs are one pixel high and sit on the baseline row itself, so a drawn text is a row of
// pixels that shows where each glyph went.
CaptionFont lineFont(
    std::uint16_t height, std::size_t count,
    const std::function<GlyphSpec(std::size_t)>& spec = [](std::size_t) { return GlyphSpec{}; }) {
    FNTWriter w;
    w.headerA = height;
    for (std::size_t i = 0; i < count; ++i) {
        const GlyphSpec s = spec(i);
        w.add(s.width, 1, 0, 0, Bytes(s.width, s.inked ? 1 : 0));
    }
    return CaptionFont(w.build());
}

// One letter per pixel of row y, x0 ≤ x < x1: W white, d dim text, B bar, S slot box, . black, ? anything
// else.
std::string line(const Frame& f, int y, int x0, int x1) {
    std::string s;
    for (int x = x0; x < x1; ++x) {
        const std::uint8_t* p = f.data() + (y * 320 + x) * 4;
        const SettingsScreen::Colour c{p[0], p[1], p[2]};
        s += c == SettingsScreen::brightText   ? 'W'
             : c == SettingsScreen::dimText    ? 'd'
             : c == SettingsScreen::barColour  ? 'B'
             : c == SettingsScreen::slotColour ? 'S'
             : c == SettingsScreen::Colour{}   ? '.'
                                               : '?';
    }
    return s;
}

std::size_t countOf(const std::string& s, char c) {
    return static_cast<std::size_t>(std::count(s.begin(), s.end(), c));
}

// Every other pixel of a text of glyphs one wide: "W.W.W", or "WBWBW" over the bar.
std::string dotted(std::size_t glyphs, char c, char gap = '.') {
    std::string s;
    for (std::size_t i = 0; i < glyphs; ++i) {
        if (i > 0) s += gap;
        s += c;
    }
    return s;
}

struct Overlay {
    std::shared_ptr<CountingSettingsHost> host = std::make_shared<CountingSettingsHost>();
    SettingsScreen screen{host, {58, 68}};
    Frame frame = Frame(SettingsScreen::frameBytes, 0);

    Overlay() { screen.open(); }
    void moveTo(std::int64_t row) {
        while (screen.cursor() != row) screen.handle(Action::down);
    }
    void enter(Page page) {
        screen.open();
        if (page == Page::main) return;
        moveTo(page == Page::keys ? 6 : 7);
        screen.handle(Action::activate);
    }
    void render(const CaptionFont& font) {
        std::fill(frame.begin(), frame.end(), 0);
        screen.render(frame, font);
    }
};

const CaptionFont& font7() {
    static const CaptionFont font = lineFont(7, 256);
    return font;
}

} // namespace

TEST(SettingsScreenDrawingTest, FrameOfAnotherSizeIsLeftAlone) {
    Overlay o;
    o.enter(Page::keys);
    o.moveTo(20);
    ASSERT_EQ(o.screen.top(), 9);
    for (std::size_t size : {std::size_t(0), SettingsScreen::frameBytes - 4, SettingsScreen::frameBytes + 4,
                             std::size_t(64000)}) {
        Frame frame(size, 200);
        o.host->journal.clear();
        o.screen.render(frame, font7());
        EXPECT_EQ(frame, Frame(size, 200));
        EXPECT_EQ(o.screen.capacity(), 12);
        EXPECT_EQ(o.screen.top(), 9);
        EXPECT_TRUE(o.host->journal.empty());
    }
    // The right size takes the font's capacity of 15; the last row then scrolls the top to 14.
    o.render(font7());
    EXPECT_EQ(o.screen.capacity(), 15);
    EXPECT_EQ(o.screen.top(), 9);
    o.moveTo(28);
    o.render(font7());
    EXPECT_EQ(o.screen.top(), 14);
}

TEST(SettingsScreenDrawingTest, DarkensAndNeverWritesAlpha) {
    Overlay o;
    Frame frame(SettingsScreen::frameBytes);
    for (std::size_t i = 0; i < frame.size(); i += 4) {
        frame[i] = 200, frame[i + 1] = 100, frame[i + 2] = 3;
        frame[i + 3] = static_cast<std::uint8_t>(i / 4);
    }
    o.screen.render(frame, font7());
    for (std::size_t i = 0; i < frame.size(); i += 4)
        ASSERT_EQ(frame[i + 3], static_cast<std::uint8_t>(i / 4)) << i;
    for (auto [x, y] : {std::pair{0, 0}, {319, 199}, {5, 24}, {160, 150}}) {
        const std::uint8_t* p = frame.data() + (y * 320 + x) * 4;
        EXPECT_EQ((std::array<int, 3>{p[0], p[1], p[2]}), (std::array<int, 3>{50, 25, 0})) << x << "," << y;
    }
}

TEST(SettingsScreenDrawingTest, LayoutOfTheMainPageWithAFontOfHeight7) {
    Overlay o;
    o.render(font7());
    EXPECT_EQ(o.screen.capacity(), 15);
    const Frame& f = o.frame;
    // Title at x 12 on baseline 11.
    EXPECT_EQ(line(f, 11, 10, 30), ".." + dotted(8, 'W') + "...");
    // The cursor row: the bar over lines 19 to 28 from x 8 to 311, its label at x 24 and "Off" ending at 296.
    for (int y = 19; y <= 28; ++y) {
        if (y == 24) continue;
        EXPECT_EQ(line(f, y, 0, 320), std::string(8, '.') + std::string(304, 'B') + std::string(8, '.')) << y;
    }
    EXPECT_EQ(line(f, 24, 6, 48), "..BBBBBBBBBBBBBBBB" + dotted(11, 'W', 'B') + "BBB");
    EXPECT_EQ(line(f, 24, 286, 314), "BBBB" + dotted(3, 'W', 'B') + "BBBBBBBBBBBBBBBBB..");
    // Row 1 on baseline 34, dim: "Aspect Ratio" and "4:3".
    EXPECT_EQ(line(f, 34, 22, 50), ".." + dotted(12, 'd') + "...");
    EXPECT_EQ(line(f, 34, 288, 300), ".." + dotted(3, 'd') + ".....");
    // Rows 6 to 8 have no value; "Keyboard Controls…" ends in three full stops: 20 glyphs.
    EXPECT_EQ(line(f, 84, 22, 70), ".." + dotted(20, 'd') + "...." + std::string(3, '.'));
    EXPECT_EQ(countOf(line(f, 84, 0, 320), 'd'), 20u);
    EXPECT_EQ(countOf(line(f, 104, 0, 320), 'd'), 4u); // "Done"
    // No notice; the keyboard hint on 197.
    EXPECT_EQ(line(f, 193, 0, 320), std::string(320, '.'));
    const std::string hint = SettingsScreen::keyHint;
    EXPECT_EQ(line(f, 197, 10, 12 + 2 * int(hint.size()) + 2), ".." + dotted(hint.size(), 'd') + "...");
    // Nothing else was drawn: only the title, the bar and the nine rows' baselines and the hint hold
    // anything.
    for (int y = 0; y < 200; ++y) {
        const bool drawn =
            y == 11 || (y >= 19 && y <= 28) || (y >= 34 && y <= 104 && (y - 24) % 10 == 0) || y == 197;
        if (!drawn) {
            EXPECT_EQ(line(f, y, 0, 320), std::string(320, '.')) << y;
        }
    }
}

TEST(SettingsScreenDrawingTest, CapacityFollowsTheFontHeight) {
    const struct {
        std::uint16_t height;
        std::int64_t capacity;
    } cases[] = {{0, 60}, {2, 34}, {7, 15}, {20, 5}, {30, 2}, {40, 1}, {200, 1}, {65535, 1}};
    for (const auto& c : cases) {
        Overlay o;
        o.enter(Page::keys);
        o.moveTo(28);
        o.render(lineFont(c.height, 256));
        EXPECT_EQ(o.screen.capacity(), c.capacity) << c.height;
        EXPECT_EQ(o.screen.top(), std::max<std::int64_t>(0, 29 - c.capacity)) << c.height;
        // The notice line's baseline is 193 whatever the height: a capture prompt lands there.
        o.moveTo(0);
        o.screen.handle(Action::activate);
        o.render(lineFont(c.height, 256));
        EXPECT_GT(countOf(line(o.frame, 193, 0, 320), 'W'), 0u) << c.height;
        EXPECT_EQ(countOf(line(o.frame, 197, 0, 320), 'd'), std::string(SettingsScreen::keyHint).size())
            << c.height;
    }
}

TEST(SettingsScreenDrawingTest, KeysPageBarSlotBoxesAndKeyNames) {
    Overlay o;
    o.host->keyNames = {{82, "Up"}, {96, "KP8"}};
    o.enter(Page::keys);
    o.screen.handle(Action::right);
    o.host->journal.clear();
    o.render(font7());
    const Frame& f = o.frame;
    // The bar with the box of slot 1 (x 244 to 311) on every line of the row.
    const std::string bar =
        std::string(8, '.') + std::string(236, 'B') + std::string(68, 'S') + std::string(8, '.');
    for (int y : {19, 23, 25, 28}) EXPECT_EQ(line(f, y, 0, 320), bar) << y;
    EXPECT_EQ(line(f, 29, 0, 320), std::string(320, '.'));
    // "Up" ends at 240 in slot 0, "KP8" at 310 in slot 1's box.
    EXPECT_EQ(line(f, 24, 230, 246), "BBBBBB" + dotted(2, 'W', 'B') + "BBBBBSS");
    EXPECT_EQ(line(f, 24, 300, 314), "SSSS" + dotted(3, 'W', 'S') + "SSS..");
    // Row 1, dim, no boxes: "-" for an empty slot.
    o.host->keyBindingsValue.bind(std::nullopt, "back", 1);
    o.screen.setLastInputWasPad(true);
    o.host->journal.clear();
    o.render(font7());
    EXPECT_EQ(line(o.frame, 34, 300, 312), "........d...");
    // Asked once a frame for the bindings, once for each name shown; the pad hint.
    EXPECT_EQ(o.host->count("read keyBindings"), 1u);
    EXPECT_EQ(o.host->journal.size(), 1u + 15 * 2 - 3); // combat, use and back's slot 1 are empty
    const std::string hint = SettingsScreen::padHint;
    EXPECT_EQ(countOf(line(o.frame, 197, 0, 320), 'd'), hint.size());
}

TEST(SettingsScreenDrawingTest, KeyCapturePromptAndRefusedKeyNotice) {
    Overlay o;
    o.enter(Page::keys);
    o.moveTo(9); // "Combat Mode On/Off"
    o.screen.handle(Action::right);
    o.screen.handle(Action::activate);
    o.render(font7());
    const std::string prompt = "Press a key for Combat Mode On/Off (2) - Escape cancels";
    EXPECT_EQ(line(o.frame, 193, 10, 12 + 2 * int(prompt.size()) + 2),
              ".." + dotted(prompt.size(), 'W') + "...");
    // Slot 1 of the row (baseline 114) shows "..." ending at 310, in its box.
    EXPECT_EQ(line(o.frame, 114, 298, 314), "SSSSSS" + dotted(3, 'W', 'S') + "SSS..");

    // A refused key shows its notice until the next key; the apostrophe has no glyph and moves the pen by 1.
    o.screen.captureKey(58);
    o.render(font7());
    EXPECT_EQ(line(o.frame, 193, 10, 64),
              ".." + dotted(12, 'W') + ".." + dotted(10, 'W') + std::string(8, '.'));
    o.screen.captureKey(0);
    o.render(font7());
    EXPECT_EQ(countOf(line(o.frame, 193, 0, 320), 'W'), 22u);
    o.screen.handle(Action::up);
    o.render(font7());
    EXPECT_EQ(countOf(line(o.frame, 193, 0, 320), 'W'), prompt.size());
}

TEST(SettingsScreenDrawingTest, PadPage) {
    Overlay o;
    o.enter(Page::pad);
    o.moveTo(5); // "Use"
    o.host->padBindingsValue.bind(std::nullopt, "run");
    o.host->journal.clear();
    o.render(font7());
    // The cursor row 5 (top 69, baseline 74): "Use" at 12, "A" ending at 308.
    EXPECT_EQ(line(o.frame, 74, 6, 22), "..BBBB" + dotted(3, 'W', 'B') + "BBBBB");
    EXPECT_EQ(line(o.frame, 74, 300, 314), "BBBBBBWBBBBB..");
    EXPECT_EQ(line(o.frame, 24, 300, 312), "......d....."); // "run" has no button
    EXPECT_EQ(o.host->count("read padBindings"), 1u);
    EXPECT_EQ(o.host->count("padButtonTitle a"), 1u);
    // "Reset to Defaults" and "Back" at 12 on the last rows once scrolled there (top 6).
    o.moveTo(20);
    o.render(font7());
    EXPECT_EQ(o.screen.top(), 6);
    EXPECT_EQ(line(o.frame, 154, 10, 50), ".." + dotted(17, 'd') + ".....");
    EXPECT_EQ(line(o.frame, 164, 10, 22), "BBWBWBWBWBBB");

    o.moveTo(5);
    o.screen.handle(Action::activate);
    o.render(font7());
    const std::string prompt = "Press a button for Use - D-pad cancels";
    EXPECT_EQ(countOf(line(o.frame, 193, 0, 320), 'W'), prompt.size());
    EXPECT_EQ(line(o.frame, 74, 300, 314), "BB" + dotted(3, 'W', 'B') + "BBBBB..");
}

TEST(SettingsScreenDrawingTest, SoundFontNoticeOnlyOnTheMusicRow) {
    Overlay o;
    o.host->soundFontNoticeValue = std::string(400, 'n');
    for (std::int64_t row : {1, 2, 3}) {
        o.moveTo(row);
        o.host->journal.clear();
        o.render(font7());
        const std::string notice = line(o.frame, 193, 0, 320);
        // Fitted to 296: 148 glyphs of advance 2, dim.
        EXPECT_EQ(countOf(notice, 'd'), row == 2 ? 148u : 0u) << row;
        EXPECT_EQ(o.host->count("read soundFontNotice"), row == 2 ? 1u : 0u) << row;
    }
    o.enter(Page::keys);
    o.moveTo(2);
    o.host->journal.clear();
    o.render(font7());
    EXPECT_EQ(o.host->count("read soundFontNotice"), 0u);
}

TEST(SettingsScreenDrawingTest, AccentedLettersAndEllipsis) {
    // Only the glyphs under test are inked; every glyph is 2 wide, "." 1 wide.
    const auto only = [](std::set<std::size_t> inked, std::size_t count) {
        return lineFont(7, count, [inked](std::size_t i) {
            return GlyphSpec{static_cast<std::uint16_t>(i == '.' ? 1 : 2), inked.count(i) > 0};
        });
    };
    Overlay o;
    o.moveTo(4);
    o.host->languageValue = "F";
    // "Français" ends at 296: 8 glyphs of advance 3, the ç being the fifth, at 272 + 12.
    o.render(only({0x87}, 256));
    EXPECT_EQ(line(o.frame, 64, 282, 290), "BBWWBBBB");
    o.render(only({'c'}, 256));
    EXPECT_EQ(countOf(line(o.frame, 64, 0, 320), 'W'), 0u);
    // A font of 128 glyphs lacks 0x87: a plain c.
    o.render(only({'c'}, 128));
    EXPECT_EQ(line(o.frame, 64, 282, 290), "BBWWBBBB");
    // "Keyboard Controls…": 17 glyphs of advance 3, then three full stops of advance 2.
    o.render(only({'.'}, 256));
    EXPECT_EQ(line(o.frame, 84, 72, 84), "...d.d.d....");

    const CaptionFont& font = font7();
    EXPECT_EQ(SettingsScreen::textWidth("\u00e7", only({}, 256)), 3);
    EXPECT_EQ(SettingsScreen::textWidth("a\u2026", font), 8);
    EXPECT_EQ(SettingsScreen::textWidth("\u2019", font), 1);
}

TEST(SettingsScreenDrawingTest, FittingCutsWholeCharacters) {
    const CaptionFont font = lineFont(7, 256, [](std::size_t i) {
        return GlyphSpec{static_cast<std::uint16_t>(i == 'W' ? 70 : i == '.' ? 1 : 9), true};
    });
    const struct {
        std::string text;
        std::int64_t limit;
        std::string fits;
    } cases[] = {
        {"abcdefghijklmnopq", 160, "abcdefghijklmnop"},
        {"abcdefghijklmnop", 160, "abcdefghijklmnop"},
        {"abcdefghijklmnop", 159, "abcdefghijklmno"},
        {"", 0, ""},
        {"Wa", 64, ""},
        {"aW", 64, "a"},
        {"a\u00e9b", 19, "a"}, // é is glyph 0x82, 10 wide: never half of its two bytes
        {"a\u00e9b", 20, "a\u00e9"},
        {"ab\u2026", 25, "ab"}, // the ellipsis goes whole: "..." is 6 wide
        {"ab\u2026", 26, "ab\u2026"},
        {"a\u4e2db", 11, "a\u4e2d"}, // no glyph: 1 wide
        {"a\xff"
         "b",
         11, "a\xff"}, // a stray byte is a character of width 1
        {"a\xe2\x80", 12, "a\xe2\x80"},
        {"a\xe2\x80", 11, "a\xe2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SettingsScreen::fitted(c.text, c.limit, font), c.fits) << c.text << " " << c.limit;

    // A title wider than 160 on the keys page is cut, without an ellipsis.
    Overlay o;
    o.enter(Page::keys);
    o.moveTo(10); // "Kicks: Hold with a Direction (Ctrl)": 35 glyphs, 16 of advance 10 fit
    o.render(font);
    const std::string row = line(o.frame, 124, 0, 174);
    EXPECT_EQ(row.substr(0, 12), "........BBBB");
    EXPECT_EQ(row.substr(12, 160), [] {
        std::string s;
        for (int i = 0; i < 16; ++i) s += std::string(9, 'W') + 'B';
        return s;
    }());
    EXPECT_EQ(countOf(row, 'W'), 16u * 9);
}

TEST(SettingsScreenDrawingTest, BytesThatAreNotUtf8DrawAsCharactersWithoutGlyphs) {
    const CaptionFont& font = font7(); // 256 glyphs: Latin-1 ÿ (0xff) would have one
    const struct {
        std::string text;
        std::int64_t width;
    } cases[] = {
        {"\xff", 1},
        {"\xc3", 1},
        {"\xe2\x80", 2},
        {"\xc0\xaf", 2},
        {"\xed\xa0\x80", 3},
        {"\xf4\x90\x80\x80", 4},
        {"\x80"
         "a",
         3},
        {"\xc3\xbf", 2}, // ÿ itself: glyph 0xff
        {"\xf0\x9f\x99\x82", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(SettingsScreen::textWidth(c.text, font), c.width) << c.text.size();

    Overlay o;
    o.host->keyNames = {{82, "a\xff"
                             "b\xc3"}};
    o.enter(Page::keys);
    o.render(font);
    // "a", a stray byte, "b", a cut sequence: 2 + 1 + 2 + 1 = 6 wide, ending at 240.
    EXPECT_EQ(line(o.frame, 24, 232, 242), "SSWSSWSSSS");
}

TEST(SettingsScreenDrawingTest, ExtremeFontsStayInsideTheFrameAndTheGlyphs) {
    // Glyphs far larger than the screen, pushed off every edge, and glyphs whose rows are shorter than their
    // width.
    FNTWriter w;
    w.headerA = 7;
    for (int i = 0; i < 128; ++i) {
        if (i % 4 == 1)
            w.add(400, 150, -200, 100, Bytes(400 * 150, 1));
        else if (i % 4 == 3)
            w.add(160, 320, 150, 250, Bytes(160 * 320, 1));
        else
            w.add(3, 4, 0, 0, Bytes(12, 1));
    }
    CaptionFont big(w.build());
    CaptionFont ragged = lineFont(7, 128, [](std::size_t) { return GlyphSpec{8, true}; });
    for (auto& g : ragged.glyphs) {
        g.rows[0].resize(2);
        g.height = 5; // more rows claimed than held
    }
    CaptionFont zero = lineFont(0, 128), tall = lineFont(1000, 128);
    CaptionFont none = lineFont(7, 0);
    for (const CaptionFont* font : {&big, &ragged, &zero, &tall, &none}) {
        for (Page page : {Page::main, Page::keys, Page::pad}) {
            Overlay o;
            o.enter(page);
            o.screen.handle(Action::activate);
            Frame frame(SettingsScreen::frameBytes, 255);
            o.screen.render(frame, *font);
            EXPECT_GE(o.screen.capacity(), 1);
            for (std::size_t i = 3; i < frame.size(); i += 4) ASSERT_EQ(frame[i], 255) << i;
        }
    }
    // The ragged glyphs draw only the two pixels their one row holds.
    Overlay o;
    o.render(ragged);
    EXPECT_EQ(line(o.frame, 11, 10, 24), "..WW.......WW.");
}

} // namespace settings_screen_drawing_test
