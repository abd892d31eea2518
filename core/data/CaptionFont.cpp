/*
 * Parses an FNT font into one picture per character code and measures text with it. The
 * constructor walks the glyph table and hands each entry's byte range to readGlyph, which unpacks
 * the runs into rows. One pixel budget is shared by all the glyphs, so table entries that point at
 * the same bytes still draw on a single allowance. Lookup and both text widths go through the
 * bounds check in glyph().
 */
#include "core/data/CaptionFont.hpp"

#include <algorithm>
#include <string>

#include "core/data/PixelBudget.hpp"

namespace tarnveil {

namespace {

[[noreturn]] void glyphError(std::size_t index, const char* what) {
    throw FormatError("FNT glyph " + std::to_string(index) + " " + what);
}

// The glyph takes the bytes from g up to, but not including, e. The row offsets are stepped over,
// not followed: rows are read one after another behind that table and must end exactly at e.
CaptionFont::Glyph readGlyph(ByteView d, std::size_t index, std::int64_t g, std::int64_t e, PixelBudget& budget) {
    const auto n = static_cast<std::int64_t>(d.size());
    if (g > n || e > n) glyphError(index, "is outside the file");
    if (e - g < 10) glyphError(index, "header is truncated");

    CaptionFont::Glyph glyph;
    glyph.width = readU16LE(g + 2, d);
    glyph.height = readU16LE(g + 4, d);
    glyph.xOrigin = readI16LE(g + 6, d);
    glyph.baseline = readU16LE(g + 8, d);
    const std::int64_t w = glyph.width;
    std::int64_t p = g + 10 + 2 * glyph.height;
    if (p > e) glyphError(index, "row offsets are truncated");

    // Each row counts once for its place in the list and once per pixel; a glyph on its own always meets the
    // row errors before the budget runs out.
    auto charge = [&](std::int64_t units) {
        if (!budget.take(units)) glyphError(index, "needs more pixels than the file can hold");
    };
    charge(glyph.height);
    glyph.rows.reserve(static_cast<std::size_t>(glyph.height));
    for (std::int64_t r = 0; r < glyph.height; ++r) {
        Bytes& row = glyph.rows.emplace_back();
        if (w == 0) continue;
        charge(w);
        row.assign(static_cast<std::size_t>(w), 0);
        std::int64_t x = 0;
        while (x < w) {
            if (p >= e) glyphError(index, "row is truncated");
            // A skip byte, a count and that many pixels form a run; a skip that reaches the width
            // ends the row. With width 5, the bytes 1 2 7 8 9 give 0 7 8 0 0: the run starts at 1,
            // and the 9 then leads to 3 + 9 = 12. A row filled exactly to its width has no end
            // byte.
            const std::int64_t start = x + d[p];
            if (start >= w) {
                ++p;
                break;
            }
            if (p + 1 >= e) glyphError(index, "run count is truncated");
            const std::int64_t count = d[p + 1];
            if (count == 0 || start + count > w || p + 2 + count > e) glyphError(index, "has an invalid run");
            std::copy_n(d.begin() + p + 2, count, row.begin() + start);
            p += 2 + count;
            x = start + count;
        }
    }
    if (p != e) glyphError(index, "size does not match its rows");
    return glyph;
}

} // namespace

CaptionFont::CaptionFont(ByteView d) {
    const auto n = static_cast<std::int64_t>(d.size());
    if (n < 6) throw FormatError("FNT header is truncated");
    const std::uint16_t a = readU16LE(0, d), b = readU16LE(2, d), count = readU16LE(4, d);
    if (n < 6 + 6 * std::int64_t(count)) throw FormatError("FNT glyph table is truncated");

    PixelBudget budget(n);
    std::vector<Glyph> parsed;
    parsed.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::int64_t slot = 6 + 6 * static_cast<std::int64_t>(i);
        const std::int64_t g = readU32LE(slot, d);
        parsed.push_back(readGlyph(d, i, g, g + readU16LE(slot + 4, d), budget));
    }
    height = a;
    maxWidth = b;
    glyphs = std::move(parsed);
}

const CaptionFont::Glyph* CaptionFont::glyph(char32_t scalar) const {
    if (scalar < 32 || scalar >= glyphs.size()) return nullptr;
    return &glyphs[scalar];
}

std::int64_t CaptionFont::advance(char32_t scalar) const {
    const Glyph* g = glyph(scalar);
    // One blank column follows each glyph, and a missing glyph still takes that column: widths 5
    // and 4 measure 6 + 5 = 11.
    return g ? g->width + 1 : 1;
}

std::int64_t CaptionFont::textWidth(std::u32string_view text) const {
    std::int64_t sum = 0;
    for (char32_t c : text) sum += advance(c);
    return sum;
}

std::int64_t CaptionFont::textWidth(std::string_view latin1) const {
    std::int64_t sum = 0;
    // Without the cast, a signed char above 127 would become a huge scalar and measure as a
    // missing glyph.
    for (char c : latin1) sum += advance(static_cast<unsigned char>(c));
    return sum;
}

} // namespace tarnveil
