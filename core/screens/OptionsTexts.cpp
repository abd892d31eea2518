#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

#include "core/data/FormatError.hpp"
#include "core/data/Framebuffer.hpp"
#include "core/data/GameFolder.hpp"
#include "core/data/GameText.hpp"
#include "core/screens/Options.hpp"
#include "core/screens/Presentation.hpp"

namespace tarnveil {

namespace {

constexpr std::array<std::int64_t, 5> tabStops{60, 60, 180, 180, 180};
constexpr std::int64_t lineHeight = 12;
constexpr std::int64_t linesShown = 19;

bool isSpaceTabOrNbsp(char c) { return c == ' ' || c == '\t' || c == '\xa0'; }

std::string trimmed(const std::string& text) {
    std::size_t from = 0, to = text.size();
    while (from < to && isSpaceTabOrNbsp(text[from])) ++from;
    while (to > from && isSpaceTabOrNbsp(text[to - 1])) --to;
    return text.substr(from, to - from);
}

} // namespace

std::map<std::string, std::string> Options::loadStrings(const GameFolder& game, const std::string& language) {
    const auto found = game.resolve("SCRIPT/PIMM.SCP");
    if (!found) throw FormatError("SCRIPT/PIMM.SCP not found in " + game.url().string());
    const Bytes bytes = readWholeFile(*found);
    return parseStrings(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), language);
}

std::map<std::string, std::string> Options::parseStrings(std::string_view text, const std::string& language) {
    // Entries <key = "text">, found left to right as a regular-expression search would, in one pass: a failed
    // entry scans no '<' but its own, and once a text lacks its closing quote no later entry can have one.
    std::map<std::string, std::string> table;
    const std::size_t n = text.size();
    const auto skipSpace = [&](std::size_t i) {
        while (i < n && GameText::isSpace(text[i])) ++i;
        return i;
    };
    std::size_t at = 0;
    while ((at = text.find('<', at)) != std::string_view::npos) {
        std::size_t i = skipSpace(at + 1);
        const std::size_t keyStart = i;
        while (i < n && GameText::isWordChar(text[i])) ++i;
        const std::size_t keyEnd = i;
        i = skipSpace(i);
        if (keyEnd == keyStart || i >= n || text[i] != '=') {
            ++at;
            continue;
        }
        i = skipSpace(i + 1);
        if (i >= n || text[i] != '"') {
            ++at;
            continue;
        }
        const std::size_t close = text.find('"', i + 1);
        if (close == std::string_view::npos) break;
        const std::string raw(text.substr(i + 1, close - i - 1));
        table[std::string(text.substr(keyStart, keyEnd - keyStart))] = trimmed(Presentation::captionText(raw, language));
        at = close + 1;
    }
    return table;
}

std::vector<Options::CreditLine> Options::splitCreditLines(const Bytes& b) {
    std::vector<CreditLine> lines;
    const std::size_t n = b.size();
    std::size_t i = 0;
    while (i < n) {
        CreditLine line;
        while (i < n) {
            const std::uint8_t c = b[i];
            if (c == 2) {
                line.heading = true;
                ++i;
            } else if (c == 9 || (c >= 32 && c <= 225)) {
                line.text.push_back(c);
                ++i;
            } else {
                // A carriage return takes the byte after it along, unseen.
                i = c == 13 ? std::min(i + 2, n) : i + 1;
                break;
            }
        }
        if (i < n && (b[i] == 13 || b[i] == 10)) i += (b[i] == 13 && i + 1 < n && b[i + 1] == 10) ? 2 : 1;
        lines.push_back(std::move(line));
    }
    return lines;
}

namespace {

constexpr std::uint64_t low7 = 0x7f7f7f7f7f7f7f7fULL;

// 0xff for each byte of `bytes` that is not 0: the high bit of each lane of `set` marks one, and spreads to the
// whole byte.
std::uint64_t opaqueMask(std::uint64_t bytes) {
    const std::uint64_t set = ((bytes & low7) + low7) | bytes;
    return ((set & ~low7) >> 7) * 0xff;
}

// Eight pixels take `fill`'s byte where `mask` is set and keep the others.
inline void paintWord(std::uint8_t* out, std::uint64_t mask, std::uint64_t fill) {
    std::uint64_t under = 0;
    std::memcpy(&under, out, 8);
    under = (under & ~mask) | (fill & mask);
    std::memcpy(out, &under, 8);
}

void paintMasked(std::uint8_t* out, const std::uint8_t* glyph, std::int64_t n, std::uint64_t fill) {
    std::int64_t k = 0;
    for (; k + 8 <= n; k += 8) {
        std::uint64_t bytes = 0;
        std::memcpy(&bytes, glyph + k, 8);
        paintWord(out + k, opaqueMask(bytes), fill);
    }
    for (; k < n; ++k)
        if (glyph[k] != 0) out[k] = static_cast<std::uint8_t>(fill);
}

// What drawing needs of one byte of a credit line.
struct CreditGlyph {
    const CaptionFont::Glyph* glyph; // null: the byte only moves the pen
    const std::uint64_t* masks;      // one byte mask a row; null when a row is wider than eight pixels
    std::int64_t advance;
    std::int64_t rows;
    std::int64_t span; // the widest row
    std::int64_t xOrigin;
    std::int64_t baseline;
};

// The bytes of the lines in view, each looked up and masked once a drawing: a page draws a few dozen glyphs
// hundreds of times.
class CreditGlyphs {
public:
    CreditGlyphs(const CaptionFont& font, const Options::CreditLine* lines, std::int64_t count) {
        std::array<bool, 256> used{};
        for (std::int64_t i = 0; i < count; ++i)
            for (const std::uint8_t c : lines[i].text) used[c] = true;
        // A byte other than a tab without a glyph measures the width of "A", or 0 for a font without one.
        const auto hasGlyph = [&font](std::size_t c) { return c >= 32 && c < font.glyphs.size(); };
        const std::int64_t fallback = hasGlyph(65) ? font.glyphs[65].width : 0;
        std::size_t maskRows = 0;
        for (std::size_t c = 0; c < used.size(); ++c) {
            if (!used[c]) continue;
            if (!hasGlyph(c)) {
                table_[c] = {nullptr, nullptr, c == 9 ? tabStops.front() : fallback, 0, 0, 0, 0};
                continue;
            }
            const CaptionFont::Glyph& g = font.glyphs[c];
            std::size_t span = 0;
            for (const Bytes& row : g.rows) span = std::max(span, row.size());
            table_[c] = {&g, nullptr, g.width, static_cast<std::int64_t>(g.rows.size()), static_cast<std::int64_t>(span),
                         g.xOrigin, g.baseline};
            if (span <= 8) maskRows += g.rows.size();
        }
        masks_ = std::make_unique_for_overwrite<std::uint64_t[]>(maskRows);
        std::uint64_t* next = masks_.get();
        for (std::size_t c = 0; c < used.size(); ++c) {
            CreditGlyph& g = table_[c];
            if (!used[c] || !g.glyph || g.span > 8) continue;
            g.masks = next;
            for (const Bytes& row : g.glyph->rows) {
                std::uint64_t bytes = 0;
                if (!row.empty()) std::memcpy(&bytes, row.data(), row.size());
                *next++ = opaqueMask(bytes);
            }
        }
    }

    // Only for bytes of the lines given.
    const CreditGlyph& operator[](std::uint8_t c) const { return table_[c]; }

    std::int64_t width(const Bytes& line) const {
        std::int64_t width = 0;
        for (const std::uint8_t c : line) width += table_[c].advance + 1;
        return width - 1;
    }

private:
    std::array<CreditGlyph, 256> table_; // set for the bytes met only
    std::unique_ptr<std::uint64_t[]> masks_;
};

// One glyph with its rows from (left, top), clipped to the screen.
void paintGlyph(Framebuffer& into, const CreditGlyph& g, std::int64_t left, std::int64_t top, std::uint64_t fill) {
    const std::int64_t r0 = std::max<std::int64_t>(0, -top), r1 = std::min(g.rows, Framebuffer::height - top);
    const std::int64_t from = std::max<std::int64_t>(0, -left), room = Framebuffer::width - left;
    if (r0 >= r1 || from >= room) return;
    std::uint8_t* out = into.pixels.data() + (top + r0) * Framebuffer::width + left + from;
    const Bytes* row = g.glyph->rows.data() + r0;
    for (std::int64_t r = r0; r < r1; ++r, ++row, out += Framebuffer::width) {
        const std::int64_t n = std::min(static_cast<std::int64_t>(row->size()), room) - from;
        if (n > 0) paintMasked(out, row->data() + from, n, fill);
    }
}

// A glyph of rows at most eight pixels wide from (left, top), whole across the screen, and its shadow `Shift`
// pixels right and one row down. Each screen row takes the shadow of the row above and the text of its own in one
// masked word, and the byte the shadow reaches past it: no store is read back by a load it only partly covers.
template <int Shift>
void paintShadowed(Framebuffer& into, const CreditGlyph& g, std::int64_t left, std::int64_t top, std::uint64_t fill) {
    constexpr bool little = std::endian::native == std::endian::little;
    const std::int64_t r0 = std::max<std::int64_t>(0, -top), r1 = std::min(g.rows, Framebuffer::height - top);
    const std::int64_t end = std::min(g.rows + 1, Framebuffer::height - top);
    if (r0 >= end) return;
    std::uint8_t* out = into.pixels.data() + (top + r0) * Framebuffer::width + left;
    const auto paintRow = [&out, fill](std::uint64_t text, std::uint64_t shadow) {
        const std::uint64_t covered = text | (Shift == 0 ? shadow : little ? shadow << 8 : shadow >> 8);
        std::uint64_t under = 0;
        std::memcpy(&under, out, 8);
        under = (under & ~covered) | (fill & text);
        std::memcpy(out, &under, 8);
        if constexpr (Shift == 1) out[8] &= static_cast<std::uint8_t>(~(little ? shadow >> 56 : shadow));
        out += Framebuffer::width;
    };
    const std::uint64_t* mask = g.masks;
    std::uint64_t above = r0 > 0 ? mask[r0 - 1] : 0;
    for (std::int64_t r = r0; r < r1; ++r) {
        paintRow(mask[r], above);
        above = mask[r];
    }
    if (r1 < end) paintRow(0, above);
}

// Tab stops are screen columns, so the shadow meets the text again after a tab.
std::int64_t tabbed(std::int64_t pen) {
    const auto stop = std::find_if(tabStops.begin(), tabStops.end(), [pen](std::int64_t s) { return s > pen; });
    return stop != tabStops.end() ? *stop + 1 : pen + 1;
}

// A line's text alone.
void paintText(Framebuffer& into, const CreditGlyphs& glyphs, const Bytes& line, std::int64_t x, std::int64_t y,
               std::uint64_t fill) {
    std::int64_t pen = x;
    for (const std::uint8_t c : line) {
        if (c == 9) {
            pen = tabbed(pen);
            continue;
        }
        const CreditGlyph& g = glyphs[c];
        if (g.glyph) paintGlyph(into, g, pen - g.xOrigin, y - g.baseline, fill);
        pen += g.advance + 1;
    }
}

// A line's text over its shadow, which lies one pixel right and down in colour 0, glyph by glyph. Where a shadow
// may reach the text of a glyph before it, the text is painted again at the end: text lies over every shadow of its
// line.
void paintLine(Framebuffer& into, const CreditGlyphs& glyphs, const Bytes& line, std::int64_t x, std::int64_t y,
               std::uint8_t colour) {
    const std::uint64_t fill = 0x0101010101010101ULL * colour;
    std::int64_t pen = x, shadowPen = x + 1;
    std::int64_t textEnd = std::numeric_limits<std::int64_t>::min();
    bool textAgain = false;
    for (const std::uint8_t c : line) {
        if (c == 9) {
            pen = tabbed(pen);
            shadowPen = tabbed(shadowPen);
            continue;
        }
        const CreditGlyph& g = glyphs[c];
        const std::int64_t left = pen - g.xOrigin, shift = shadowPen - pen, top = y - g.baseline;
        pen += g.advance + 1;
        shadowPen += g.advance + 1;
        if (g.span == 0) continue;
        // Any shadow starting left of where the text so far ends may cover some of it.
        if (left + shift < textEnd) textAgain = true;
        textEnd = std::max(textEnd, left + g.span);
        // Whole across the screen with the byte a shadow one pixel right reaches past the glyph's word.
        if (g.masks && left >= 0 && left + 9 <= Framebuffer::width && (shift == 0 || shift == 1)) {
            if (shift == 1) paintShadowed<1>(into, g, left, top, fill);
            else paintShadowed<0>(into, g, left, top, fill);
            continue;
        }
        paintGlyph(into, g, left + shift, top + 1, 0);
        paintGlyph(into, g, left, top, fill);
    }
    if (textAgain) paintText(into, glyphs, line, x, y, fill);
}

} // namespace

void Options::drawCredits(Framebuffer& into, std::optional<std::int64_t> at) const {
    if (!creditsFont) return;
    const std::int64_t offset = std::max<std::int64_t>(at.value_or(creditsPos), 0);
    const std::int64_t first = offset / lineHeight;
    const auto total = static_cast<std::int64_t>(creditsLines.size());
    if (first >= total) return;
    const std::int64_t top = lineHeight * first - offset + 8;
    // Lines whose baseline is at most 208.
    const std::int64_t count = std::min(total - first, (208 - top) / lineHeight + 1);
    const CreditLine* lines = creditsLines.data() + first;
    const CreditGlyphs glyphs(*creditsFont, lines, count);
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t y = top + lineHeight * i;
        const std::int64_t w = glyphs.width(lines[i].text);
        const std::int64_t x = w < 322 ? 160 - std::max<std::int64_t>(w, 0) / 2 : 0;
        paintLine(into, glyphs, lines[i].text, x, y, lines[i].heading ? 200 : 249);
    }
}

void Options::stepCredits() {
    const std::int64_t end = (static_cast<std::int64_t>(creditsLines.size()) - linesShown) * lineHeight;
    // The first step unlocks the page also when the credits are too short to scroll.
    creditsLockout = false;
    if (creditsPos < end) {
        creditsState = 1;
        ++creditsPos;
    } else {
        creditsState = 2;
    }
}

} // namespace tarnveil
