#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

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

bool isTrimmed(char c) { return c == ' ' || c == '\t' || c == '\xa0'; }

std::string trimmed(const std::string& text) {
    std::size_t from = 0, to = text.size();
    while (from < to && isTrimmed(text[from])) ++from;
    while (to > from && isTrimmed(text[to - 1])) --to;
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

// Sets the pixels whose glyph byte is not 0 to `fill`'s byte, eight at a time: the high bit of each lane of
// `set` marks a byte that is not 0, and spreads to a whole-byte mask.
inline void paintEight(std::uint8_t* out, const std::uint8_t* glyph, std::uint64_t fill) {
    constexpr std::uint64_t low7 = 0x7f7f7f7f7f7f7f7fULL;
    std::uint64_t bytes = 0;
    std::memcpy(&bytes, glyph, 8);
    const std::uint64_t set = ((bytes & low7) + low7) | bytes;
    const std::uint64_t mask = ((set & ~low7) >> 7) * 0xff;
    std::uint64_t under = 0;
    std::memcpy(&under, out, 8);
    under = (under & ~mask) | (fill & mask);
    std::memcpy(out, &under, 8);
}

void paintMasked(std::uint8_t* out, const std::uint8_t* glyph, std::int64_t n, std::uint64_t fill) {
    std::int64_t k = 0;
    for (; k + 8 <= n; k += 8) paintEight(out + k, glyph + k, fill);
    for (; k < n; ++k)
        if (glyph[k] != 0) out[k] = static_cast<std::uint8_t>(fill);
}

// What a byte other than a tab that has no glyph measures: the width of "A", or 0 for a font without one.
std::int64_t fallbackAdvance(const CaptionFont& font) { return font.glyphs.size() > 65 ? font.glyphs[65].width : 0; }

} // namespace

std::int64_t Options::creditWidth(const Bytes& line) const {
    const CaptionFont& font = *creditsFont;
    std::int64_t width = 0;
    for (const std::uint8_t c : line) {
        std::int64_t advance = fallbackAdvance(font);
        if (c == 9) advance = tabStops.front();
        else if (c >= 32 && c < font.glyphs.size()) advance = font.glyphs[c].width;
        width += advance + 1;
    }
    return width - 1;
}

void Options::drawCreditLine(Framebuffer& into, const Bytes& line, std::int64_t x, std::int64_t y,
                             std::uint8_t colour) const {
    const CaptionFont& font = *creditsFont;
    const std::uint64_t fill = 0x0101010101010101ULL * colour;
    std::int64_t pen = x;
    for (const std::uint8_t c : line) {
        if (c == 9) {
            // Tab stops are screen columns, so the shadow meets the text again after a tab.
            const auto stop = std::find_if(tabStops.begin(), tabStops.end(), [pen](std::int64_t s) { return s > pen; });
            pen = stop != tabStops.end() ? *stop + 1 : pen + 1;
            continue;
        }
        if (c < 32 || c >= font.glyphs.size()) {
            pen += fallbackAdvance(font) + 1;
            continue;
        }
        const CaptionFont::Glyph& g = font.glyphs[c];
        const std::int64_t left = pen - g.xOrigin, top = y - g.baseline;
        // Clipped to the screen first, so the inner loop is a plain masked copy.
        const auto rows = static_cast<std::int64_t>(g.rows.size());
        const std::int64_t r0 = std::max<std::int64_t>(0, -top), r1 = std::min(rows, Framebuffer::height - top);
        const std::int64_t from = std::max<std::int64_t>(0, -left), room = Framebuffer::width - left;
        pen += g.width + 1;
        if (r0 >= r1 || from >= room) continue;
        const Bytes* row = g.rows.data() + r0;
        std::uint8_t* out = into.pixels.data() + (top + r0) * Framebuffer::width + left + from;
        for (std::int64_t r = r0; r < r1; ++r, ++row) {
            const std::int64_t n = std::min(static_cast<std::int64_t>(row->size()), room) - from;
            // Glyphs eight pixels wide are the common case: one masked word a row.
            if (n == 8) paintEight(out, row->data() + from, fill);
            else if (n > 0) paintMasked(out, row->data() + from, n, fill);
            if (r + 1 < r1) out += Framebuffer::width;
        }
    }
}

void Options::drawCredits(Framebuffer& into, std::optional<std::int64_t> at) const {
    if (!creditsFont) return;
    const std::int64_t offset = std::max<std::int64_t>(at.value_or(creditsPos), 0);
    const std::int64_t first = offset / lineHeight;
    if (first >= static_cast<std::int64_t>(creditsLines.size())) return;
    std::int64_t y = lineHeight * first - offset + 8;
    for (auto line = creditsLines.begin() + first; line != creditsLines.end() && y <= 208; ++line, y += lineHeight) {
        const std::int64_t w = creditWidth(line->text);
        const std::int64_t x = w < 322 ? 160 - std::max<std::int64_t>(w, 0) / 2 : 0;
        drawCreditLine(into, line->text, x + 1, y + 1, 0);
        drawCreditLine(into, line->text, x, y, line->heading ? 200 : 249);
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
