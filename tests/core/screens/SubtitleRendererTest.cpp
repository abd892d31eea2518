#include "core/screens/SubtitleRenderer.hpp"

#include <gtest/gtest.h>

#include <random>
#include <tuple>

#include "core/data/Framebuffer.hpp"
#include "core/screens/MonitorScreen.hpp"
#include "core/screens/SubtitleEvent.hpp"
#include "tests/support/PixelAt.hpp"
#include "tests/support/SceneFixtures.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

// Glyph c is 1 + c % 4 wide (advance 2 + c % 4), 7 high, baseline 6.
const CaptionFont& font() {
    // Built on first use and then shared by the tests, so references into its glyphs stay valid
    // between calls.
    static const CaptionFont f(subtitleFont().build());
    return f;
}

// Colour i is the grey (i, i, i).
Framebuffer greyFrame(std::uint8_t fill) {
    Framebuffer fb;
    // With this palette a colour index equals its brightness, so darkening 200 by half must give
    // exactly index 100.
    for (std::size_t i = 0; i < 256; ++i) fb.palette[3 * i] = fb.palette[3 * i + 1] = fb.palette[3 * i + 2] = static_cast<std::uint8_t>(i);
    fb.pixels.fill(fill);
    return fb;
}

} // namespace

// A line starts at ((300 - width) >> 1) + 10, where width is the sum of the advances. "C~D"
// advances 5 + 4 + 2 = 11, so 289 >> 1 is 144 and x is 154. The last baseline stays at 194, and
// each further line lifts the top by 10. After two splits a "~" is ordinary text.
TEST(SubtitleRendererTest, SplitsAtMostTwiceAndCentresEachLine) {
    using Lines = std::vector<std::tuple<std::string, std::int64_t, std::int64_t>>; // text, x, baseline
    const std::string wide(66, 'C');                                                   // 66 × 5 = 330 columns
    const struct {
        std::string text;
        std::int64_t top;
        Lines lines;
    } cases[] = {
        {"", 185, {{"", 160, 194}}},
        {"A", 185, {{"A", 158, 194}}}, // 'A' is 2 wide: width 3, (297 >> 1) + 10
        {"~", 175, {{"", 160, 184}, {"", 160, 194}}},
        {"A~B~C~D", 165, {{"A", 158, 174}, {"B", 158, 184}, {"C~D", 154, 194}}},
        {"~~~", 165, {{"", 160, 174}, {"", 160, 184}, {"~", 158, 194}}}, // "~" is 3 wide
        {wide, 185, {{wide, -5, 194}}},
        {wide + "\x01", 185, {{wide + "\x01", -6, 194}}}, // width 331: the shift rounds down
    };
    for (const auto& c : cases) {
        const SubtitleRenderer::Layout layout = SubtitleRenderer::splitLines(c.text, font());
        EXPECT_EQ(layout.top, c.top) << c.text;
        Lines lines;
        for (const auto& l : layout.lines) lines.emplace_back(l.text, l.x, l.y);
        EXPECT_EQ(lines, c.lines) << c.text;
    }
}

TEST(SubtitleRendererTest, ShadeMapTakesNearestLowestIndexOnTies) {
    std::array<std::uint8_t, 768> palette{};
    auto set = [&](std::size_t i, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        palette[3 * i] = r, palette[3 * i + 1] = g, palette[3 * i + 2] = b;
    };
    // White keeps the unset colours far from the dark targets, so only the entries set below
    // compete for them.
    for (std::size_t i = 0; i < 256; ++i) set(i, 255, 255, 255);
    set(0, 200, 200, 200);
    set(1, 90, 100, 100);  // 100 from (100, 100, 100)
    set(2, 110, 100, 100); // also 100: the lower index wins
    set(3, 50, 50, 50);
    set(4, 25, 25, 26);
    const auto half = SubtitleRenderer::shadeMap(palette, 2);
    EXPECT_EQ(half[0], 1);   // (100, 100, 100)
    EXPECT_EQ(half[3], 4);   // (25, 25, 25)
    // Entry 2 is at 289 + 729 + 729 = 1747 from the target, and entry 1 at 1369 + 729 + 729 =
    // 2827.
    EXPECT_EQ(half[255], 2); // (127, 127, 127): 2 is the nearest by squared distance
    const auto quarter = SubtitleRenderer::shadeMap(palette, 4);
    EXPECT_EQ(quarter[0], 3); // (50, 50, 50)
    // A divisor below 1 maps every colour to the first entry equal to it.
    EXPECT_EQ(SubtitleRenderer::shadeMap(palette, 0)[2], 2);
    EXPECT_EQ(SubtitleRenderer::shadeMap(palette, 0)[7], 5);
    // The cached map is the computed one, per palette and divisor.
    EXPECT_EQ(SubtitleRenderer::cachedShadeMap(palette, 2), half);
    EXPECT_EQ(SubtitleRenderer::cachedShadeMap(palette, 4), quarter);
    set(6, 0, 0, 0);
    // The palette was changed in place, so a cache that went by the array's address would return
    // the old map. Colour 6 used to be white and mapped to 2; now black, it maps to itself.
    EXPECT_EQ(SubtitleRenderer::cachedShadeMap(palette, 2), SubtitleRenderer::shadeMap(palette, 2));
    EXPECT_NE(SubtitleRenderer::cachedShadeMap(palette, 2), half);
}

TEST(SubtitleRendererTest, GlyphWalkSkipsControlCodesAndCodesWithoutGlyphs) {
    FNTWriter small;
    // Codes 0 to 39 all have glyphs here, so codes 5 and 0 are skipped for being control codes and
    // not for lack of a glyph.
    for (int c = 0; c < 40; ++c) small.add(3, 2, c == 33 ? -2 : 1, 5, Bytes(6, 15));
    const CaptionFont f(small.build());
    std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t>> calls; // width, x, y
    // The NUL is appended as a character because a literal would end at it. The walk has to pass
    // over it like code 5, which moves the pen by one and draws nothing. The callback gets
    // positions with the origin and the baseline of 5 already subtracted, hence y = 45.
    SubtitleRenderer::drawGlyphs(std::string("!\x05\"\xC8#") + '\0', 100, 50, f,
                                 [&](const CaptionFont::Glyph& g, std::int64_t x, std::int64_t y) {
                                     calls.emplace_back(g.width, x, y);
                                 });
    // Pen 100: '!' drawn at 102 (its origin is −2), pen 104; code 5 pen 105; '"' drawn at 104, pen 109;
    // code 200 (no glyph) pen 110; '#' drawn at 109.
    EXPECT_EQ(calls, (std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t>>{
                         {3, 102, 45}, {3, 104, 45}, {3, 109, 45}}));
}

TEST(SubtitleRendererTest, BlitsClipToThePicture) {
    const CaptionFont::Glyph& g = font().glyphs['C']; // 4 × 7, solid
    Framebuffer fb = greyFrame(7);
    // Only columns 318 and 319 and rows 196 to 199 of this glyph lie on the picture. Of the shadow
    // at (-2, -5), the last two columns and rows remain.
    SubtitleRenderer::blitGlyph(g, 318, 196, fb, 99);
    SubtitleRenderer::blitShadow(g, -2, -5, fb);
    EXPECT_EQ(pixelAt(fb, 318, 196), 99);
    EXPECT_EQ(pixelAt(fb, 319, 199), 99);
    EXPECT_EQ(pixelAt(fb, 317, 199), 7);
    EXPECT_EQ(pixelAt(fb, 0, 0), 0);
    EXPECT_EQ(pixelAt(fb, 1, 1), 0);
    EXPECT_EQ(pixelAt(fb, 2, 1), 7);
    EXPECT_EQ(pixelAt(fb, 0, 2), 7);
    // Rows follow one another in memory, so an unclipped column 320 would land in column 0 of the
    // next row. Counting all the changed pixels catches such strays, which the single checks above
    // could miss.
    std::size_t changed = 0;
    for (std::uint8_t p : fb.pixels) changed += p != 7;
    EXPECT_EQ(changed, 2u * 4 + 2u * 2);
}

// Glyphs with holes and rows of any length, anywhere on or off the picture, against a pixel-by-pixel copy.
TEST(SubtitleRendererTest, BlitsMatchPixelByPixelClipping) {
    // The fixed seed makes a failing round repeatable; the remainder is used directly because
    // standard distributions may differ between libraries.
    std::mt19937 rng(5);
    auto below = [&](std::uint32_t n) { return static_cast<std::int64_t>(rng() % n); };
    for (int round = 0; round < 300; ++round) {
        CaptionFont::Glyph g;
        g.height = below(12);
        g.width = below(12);
        for (std::int64_t j = 0; j < g.height; ++j) {
            // About a third of the rows get a length of 0 to 13 regardless of g.width, so the
            // blits must go by the row's own length. Zero pixels are holes that leave the picture
            // as it was.
            Bytes row(static_cast<std::size_t>(below(3) == 0 ? below(14) : g.width));
            for (auto& p : row) p = static_cast<std::uint8_t>(below(3) == 0 ? 0 : 1 + below(255));
            g.rows.push_back(row);
        }
        // x runs from -15 to 334 and y from -15 to 214, enough to put a glyph wholly outside any
        // edge.
        const std::int64_t x = below(350) - 15, y = below(230) - 15;
        const auto colour = static_cast<std::uint8_t>(below(256));
        Framebuffer fb = greyFrame(static_cast<std::uint8_t>(below(256)));
        Framebuffer want = fb;
        for (std::size_t j = 0; j < g.rows.size(); ++j)
            for (std::size_t i = 0; i < g.rows[j].size(); ++i) {
                const std::int64_t px = x + static_cast<std::int64_t>(i), py = y + static_cast<std::int64_t>(j);
                if (g.rows[j][i] != 0 && px >= 0 && px < 320 && py >= 0 && py < 200)
                    want.pixels[static_cast<std::size_t>(py * 320 + px)] = round % 2 ? colour : 0;
            }
        // Odd rounds test the text blit and even rounds the shadow, matching the colour chosen for
        // the expected picture.
        if (round % 2)
            SubtitleRenderer::blitGlyph(g, x, y, fb, colour);
        else
            SubtitleRenderer::blitShadow(g, x, y, fb);
        ASSERT_EQ(fb.pixels, want.pixels) << "round " << round << " at " << x << "," << y;
    }
}

TEST(SubtitleRendererTest, RenderDarkensTheBandAndDrawsShadowThenText) {
    Framebuffer fb = greyFrame(200);
    SubtitleRenderer::render({0, 1, 0x1F7, "C", 10}, font(), false, fb);
    // 'C' is 4 wide: width 5, x = (295 >> 1) + 10 = 157; baseline 194, so its top row is 188.
    for (std::int64_t y = 0; y < 200; ++y)
        for (std::int64_t x = 0; x < 320; ++x) {
            const bool text = x >= 157 && x < 161 && y >= 188 && y <= 194;
            // The shadow is the glyph moved one right and one down in colour 0. Text is drawn last
            // and wins where they overlap. The event's colour 0x1F7 is cut to its low byte, 0xF7.
            const bool shadow = !text && x >= 158 && x < 162 && y >= 189 && y <= 195;
            const bool band = y >= 185 && y <= 198 && x >= 5 && x <= 315;
            const std::uint8_t want = text ? 0xF7 : shadow ? 0 : band ? 100 : 200;
            ASSERT_EQ(pixelAt(fb, x, y), want) << x << "," << y;
        }
}

TEST(SubtitleRendererTest, ReadableTextDarkensMoreAndBrightensTheColour) {
    Framebuffer fb = greyFrame(200);
    // The empty first line still counts, so the band starts at 175 instead of 185. Readable mode
    // divides by 4, which turns 200 into 50.
    SubtitleRenderer::render({0, 1, 40, "~\xC8", 10}, font(), true, fb);
    EXPECT_EQ(pixelAt(fb, 5, 175), 50);
    EXPECT_EQ(pixelAt(fb, 315, 198), 50);
    EXPECT_EQ(pixelAt(fb, 4, 180), 200);
    EXPECT_EQ(pixelAt(fb, 316, 180), 200);
    EXPECT_EQ(pixelAt(fb, 100, 174), 200);
    EXPECT_EQ(pixelAt(fb, 100, 199), 200);
    // Code 200 is 1 wide: x = (298 >> 1) + 10 = 159 on the last line; a glyph past 128 draws like any other.
    EXPECT_EQ(pixelAt(fb, 159, 190), MonitorScreen::brighterColour(40, fb.palette));
    EXPECT_EQ(pixelAt(fb, 160, 191), 0);
}

// Every colour, at every place of the band, goes through the map of its own palette; nothing else changes.
TEST(SubtitleRendererTest, BandTakesEveryColourThroughTheShadeMap) {
    std::mt19937 rng(9);
    Framebuffer fb;
    for (auto& c : fb.palette) c = static_cast<std::uint8_t>(rng() % 256);
    // As 7 is odd, i * 7 runs through all 256 values, and the small random part breaks up the
    // regular pattern.
    for (std::size_t i = 0; i < fb.pixels.size(); ++i) fb.pixels[i] = static_cast<std::uint8_t>(i * 7 + rng() % 3);
    const Framebuffer before = fb;
    for (const bool readable : {false, true}) {
        // render overwrites the picture, so the second mode must start again from the untouched
        // copy.
        fb = before;
        SubtitleRenderer::render({0, 1, 15, "", 10}, font(), readable, fb);
        const SubtitleRenderer::ShadeMap map = SubtitleRenderer::shadeMap(before.palette, readable ? 4 : 2);
        for (std::int64_t y = 0; y < 200; ++y)
            for (std::int64_t x = 0; x < 320; ++x) {
                const std::uint8_t was = pixelAt(before, x, y);
                const bool band = y >= 185 && y <= 198 && x >= 5 && x <= 315;
                ASSERT_EQ(pixelAt(fb, x, y), band ? map[was] : was) << x << "," << y << " readable " << readable;
            }
    }
}

TEST(SubtitleRendererTest, EmptyTextDarkensTheBandAlone) {
    Framebuffer fb = greyFrame(120);
    SubtitleRenderer::render({0, 1, 15, "", 10}, font(), false, fb);
    for (std::int64_t y = 0; y < 200; ++y)
        for (std::int64_t x = 0; x < 320; ++x)
            ASSERT_EQ(pixelAt(fb, x, y), (y >= 185 && y <= 198 && x >= 5 && x <= 315) ? 60 : 120) << x << "," << y;
}
