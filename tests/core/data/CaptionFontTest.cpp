#include <gtest/gtest.h>

#include "core/data/CaptionFont.hpp"
#include "demo/ByteWriter.hpp"
#include "tests/support/ErrorText.hpp"
#include "demo/FNTWriter.hpp"

using namespace tarnveil;
using tarnveil::fixtures::ByteWriter;
using tarnveil::fixtures::FNTWriter;

namespace {

std::string fontError(const Bytes& file) {
    return tarnveil::fixtures::errorOf([&] { CaptionFont font(file); });
}

// A glyph header (W, H, xOrigin, baseline) with zero row offsets, followed by the given row bytes.
Bytes rawGlyph(std::uint16_t w, std::uint16_t h, const Bytes& rows, std::int16_t xOrigin = 0,
               std::uint16_t baseline = 0) {
    ByteWriter g;
    g.u16le(0).u16le(w).u16le(h).i16le(xOrigin).u16le(baseline).zeros(2 * std::size_t(h)).bytes(rows);
    return g.take();
}

// Glyph i is (i mod 5) + 1 pixels wide.
CaptionFont fontOf(std::size_t count) {
    FNTWriter w;
    for (std::size_t i = 0; i < count; ++i) {
        const auto width = static_cast<std::uint16_t>(i % 5 + 1);
        w.add(width, 2, 0, 2, Bytes(width * 2u, 3));
    }
    return CaptionFont(w.build());
}

} // namespace

TEST(CaptionFontTest, ReadsHeaderAndGlyphRows) {
    FNTWriter w;
    w.headerA = 9;
    w.headerB = 12;
    w.addRaw(rawGlyph(5, 2, {2, 3, 10, 11, 12, 5}, -1, 7)); // a run at column 2; a row that is one skip
    Bytes wide(300 * 2, 0);
    wide[0] = 1;
    wide[299] = 2;
    wide[300 + 256] = 4;
    w.add(300, 2, 3, 2, wide); // gaps longer than one skip byte reaches
    w.add(0, 3, 0, 0, {});     // width 0: rows without bytes
    const CaptionFont font(w.build());
    EXPECT_EQ(font.height, 9);
    EXPECT_EQ(font.maxWidth, 12);
    ASSERT_EQ(font.glyphs.size(), 3u);

    const auto& g = font.glyphs[0];
    EXPECT_EQ(g.width, 5);
    EXPECT_EQ(g.height, 2);
    EXPECT_EQ(g.xOrigin, -1);
    EXPECT_EQ(g.baseline, 7);
    EXPECT_EQ(g.rows, (std::vector<Bytes>{{0, 0, 10, 11, 12}, {0, 0, 0, 0, 0}}));

    EXPECT_EQ(font.glyphs[1].rows[0], Bytes(wide.begin(), wide.begin() + 300));
    EXPECT_EQ(font.glyphs[1].rows[1], Bytes(wide.begin() + 300, wide.end()));
    EXPECT_EQ(font.glyphs[2].rows, std::vector<Bytes>(3));
}

TEST(CaptionFontTest, ErrorsNameTheGlyph) {
    const Bytes good = FNTWriter::glyph(2, 1, 0, 1, {1, 1});
    auto withSecond = [&](Bytes second) { return FNTWriter().addRaw(good).addRaw(std::move(second)).build(); };
    Bytes shortOffsets = rawGlyph(1, 3, {});
    shortOffsets.resize(14);
    ByteWriter tooFew;
    tooFew.u16le(8).u16le(8).u16le(3).zeros(14);
    ByteWriter outside;
    outside.u16le(8).u16le(8).u16le(1).u32le(13).u16le(10).zeros(10); // ends one byte past the file

    struct Case {
        const char* what;
        Bytes file;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"5-byte file", Bytes(5, 0), "FNT header is truncated"},
        {"3 glyphs in 20 bytes", tooFew.take(), "FNT glyph table is truncated"},
        {"glyph past the end", outside.take(), "FNT glyph 0 is outside the file"},
        {"size 9", withSecond(Bytes(9, 0)), "FNT glyph 1 header is truncated"},
        {"3 rows, 2 offsets", withSecond(shortOffsets), "FNT glyph 1 row offsets are truncated"},
        {"second row missing", withSecond(rawGlyph(5, 2, {5})), "FNT glyph 1 row is truncated"},
        {"no count", withSecond(rawGlyph(5, 1, {0})), "FNT glyph 1 run count is truncated"},
        {"count 0", withSecond(rawGlyph(5, 1, {0, 0, 5})), "FNT glyph 1 has an invalid run"},
        {"past the width", withSecond(rawGlyph(5, 1, {3, 3, 1, 2, 3})), "FNT glyph 1 has an invalid run"},
        {"past the glyph", withSecond(rawGlyph(5, 1, {0, 5, 1, 2})), "FNT glyph 1 has an invalid run"},
        {"bytes left over", withSecond(rawGlyph(5, 1, {5, 0})), "FNT glyph 1 size does not match its rows"},
    };
    for (const Case& c : cases) EXPECT_EQ(fontError(c.file), c.error) << c.what;
    EXPECT_EQ(fontError(withSecond(rawGlyph(5, 1, {5}))), "no error");
}

TEST(CaptionFontTest, SharedGlyphsCannotClaimMoreThanTheFileFills) {
    auto shared = [](const Bytes& glyph, std::uint16_t slots) {
        ByteWriter w;
        w.u16le(8).u16le(8).u16le(slots);
        for (std::uint16_t i = 0; i < slots; ++i)
            w.u32le(6u + 6u * slots).u16le(static_cast<std::uint16_t>(glyph.size()));
        w.bytes(glyph);
        return w.take();
    };
    // Blank glyphs all sharing one entry are fine.
    const CaptionFont blank(shared(FNTWriter::glyph(6, 8, 0, 8, Bytes(48, 0)), 256));
    EXPECT_EQ(blank.glyphs.size(), 256u);

    // 255 × 20000 transparent pixels from one byte per row, listed eight times.
    const Bytes big = FNTWriter::glyph(255, 20000, 0, 0, Bytes(255 * 20000, 0));
    EXPECT_EQ(fontError(shared(big, 8)), "FNT glyph 6 needs more pixels than the file can hold");
}

TEST(CaptionFontTest, GlyphLookupAndMeasuring) {
    const CaptionFont font = fontOf(234);
    EXPECT_EQ(font.glyph(31), nullptr); // control codes have glyphs in the file but never show
    ASSERT_NE(font.glyph(32), nullptr);
    EXPECT_EQ(font.glyph(32), &font.glyphs[32]);
    EXPECT_EQ(font.glyph(234), nullptr);
    EXPECT_EQ(font.advance(U'\t'), 1);
    EXPECT_EQ(font.advance(U'A'), 65 % 5 + 1 + 1);

    EXPECT_EQ(font.textWidth(U""), 0);
    EXPECT_EQ(font.textWidth(std::string_view("")), 0);
    EXPECT_EQ(font.textWidth(U"AB"), (65 % 5 + 1) + (66 % 5 + 1) + 2);
    EXPECT_EQ(font.textWidth(U"é"), 233 % 5 + 1 + 1);       // needs glyph 233
    EXPECT_EQ(fontOf(233).textWidth(U"é"), 1);              // the font stops short of it
    EXPECT_EQ(font.textWidth(U"e\u0301"), 101 % 5 + 1 + 1 + 1); // the combining accent counts on its own
    EXPECT_EQ(fontOf(256).textWidth(U"\u4e2d\U0001F600"), 2);
    // Game text: each ISO 8859-1 byte is the scalar of the same value.
    EXPECT_EQ(font.textWidth(std::string_view("A\xe9\t")), font.textWidth(U"Aé\t"));
}
