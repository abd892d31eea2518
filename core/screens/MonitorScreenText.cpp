/*
 * Lays out and draws the text of a monitor screen and picks the colours for it. A label or list
 * first gets its font from a cache filled on demand, then is measured, and a list also has its
 * variables expanded and its lines wrapped. placeText turns the lines into glyph positions, and
 * drawGlyphs sends those to a callback, so the layout does not depend on the target's size. With
 * readableText set, letters are spaced where they fit, brightened and given a shadow. The colour
 * searches at the end work on palettes of three bytes per colour.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <limits>

#include "core/data/GameText.hpp"
#include "core/screens/MonitorScreen.hpp"

namespace tarnveil {

namespace {

// Halves toward minus infinity, where plain division goes toward zero: -5 gives -3, not -2. Text
// wider than its label therefore puts the odd pixel of overhang on the left.
std::int64_t floorHalf(std::int64_t v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

// The weights add up to 1000, so the result runs from 0 to 255000 and compares exactly, without
// floating point. The caller must keep i inside the palette.
std::int64_t luminance(std::span<const std::uint8_t> pal, std::size_t i) {
    return 299 * pal[3 * i] + 587 * pal[3 * i + 1] + 114 * pal[3 * i + 2];
}

} // namespace

// Returns a pointer into the cache, or null when the file is missing, unreadable or malformed;
// callers then draw no text. Numbers above 127 share font 0, so 200 loads DATA/0.FNT.
const CaptionFont* MonitorScreen::font(std::int64_t number) {
    if (number > 127) number = 0;
    if (const auto it = fonts.find(number); it != fonts.end()) return &it->second;
    // Nothing is cached for a font that cannot be had: it is looked for again next time.
    try {
        const auto found = game.resolve("DATA/" + std::to_string(number) + ".FNT");
        if (!found) return nullptr;
        const Bytes bytes = readWholeFile(*found);
        return &fonts.emplace(number, CaptionFont(bytes)).first->second;
    } catch (const FormatError&) {
        return nullptr;
    } catch (const std::filesystem::filesystem_error&) {
        return nullptr;
    }
}

std::int64_t MonitorScreen::textWidth(const std::string& text, const std::vector<CaptionFont::Glyph>& glyphs) {
    std::int64_t sum = 0;
    for (char ch : text) {
        // Without the unsigned conversion, characters above 127 could be negative where char is
        // signed and would miss their glyphs.
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 32 && c < glyphs.size()) sum += glyphs[c].width;
    }
    return sum;
}

// Spacing goes between characters only, so five characters of total width 20 take 24 at spacing 1.
// Characters without a glyph count as well, because placeText advances by the spacing for them
// too.
std::int64_t MonitorScreen::spacedTextWidth(const std::string& text, const std::vector<CaptionFont::Glyph>& glyphs,
                                            std::int64_t spacing) {
    return textWidth(text, glyphs) + spacing * std::max<std::int64_t>(static_cast<std::int64_t>(text.size()) - 1, 0);
}

// Breaks text at spaces and newlines. A word wider than maxWidth is not split but gets a line of
// its own. Empty text gives one empty line, and a newline at the end adds another.
std::vector<std::string> MonitorScreen::wordWrap(const std::string& text, const std::vector<CaptionFont::Glyph>& glyphs,
                                                 std::int64_t maxWidth, std::int64_t spacing) {
    std::string untabbed;
    untabbed.reserve(text.size());
    for (char c : text) {
        if (c == '\t')
            untabbed += "  ";
        else
            untabbed += c;
    }
    std::array<std::int64_t, 256> widths{};
    for (std::size_t c = 32; c < 256 && c < glyphs.size(); ++c) widths[c] = glyphs[c].width;

    // A line is always a stretch of its paragraph, its words joined by the single spaces between them, so the
    // candidate line's width grows by the space and the word instead of being measured anew.
    std::vector<std::string> lines;
    const std::size_t n = untabbed.size();
    std::size_t paragraph = 0;
    while (true) {
        std::size_t paragraphEnd = untabbed.find('\n', paragraph);
        if (paragraphEnd == std::string::npos) paragraphEnd = n;
        std::size_t lineStart = paragraph, lineLength = 0;
        std::int64_t lineWidth = 0;
        std::size_t word = paragraph;
        while (true) {
            std::size_t wordEnd = word;
            std::int64_t wordWidth = 0;
            while (wordEnd < paragraphEnd && untabbed[wordEnd] != ' ')
                wordWidth += widths[static_cast<unsigned char>(untabbed[wordEnd++])];
            const std::size_t wordLength = wordEnd - word;
            // An empty line takes the word without a width test. Since a run of spaces yields
            // empty words, the line start moves past spaces at the beginning of a paragraph, and
            // they vanish, as does a tab there.
            if (lineLength == 0) {
                lineStart = word;
                lineLength = wordLength;
                lineWidth = wordWidth;
            } else {
                const std::size_t joinedLength = lineLength + 1 + wordLength;
                const std::int64_t joinedWidth = lineWidth + widths[' '] + wordWidth;
                // The width counts one gap fewer than there are characters. With letters 10 wide,
                // a space of 5 and spacing 1, "ab cd" needs 20 + 5 + 20 + 4 = 49, so it stays
                // whole at 50 and breaks at 48.
                if (joinedWidth + spacing * static_cast<std::int64_t>(joinedLength - 1) > maxWidth) {
                    lines.push_back(untabbed.substr(lineStart, lineLength));
                    lineStart = word;
                    lineLength = wordLength;
                    lineWidth = wordWidth;
                } else {
                    lineLength = joinedLength;
                    lineWidth = joinedWidth;
                }
            }
            if (wordEnd >= paragraphEnd) break;
            word = wordEnd + 1;
        }
        lines.push_back(untabbed.substr(lineStart, lineLength));
        if (paragraphEnd >= n) break;
        paragraph = paragraphEnd + 1;
    }
    return lines;
}

// Replaces names between percent signs. A doubled sign becomes a single one, an unknown name stays
// as written with its signs, and a sign without a partner leaves the rest unchanged. Inserted
// values are not searched again, so a percent sign in one cannot start another replacement.
std::string MonitorScreen::expandVariables(const std::string& text, std::optional<std::int64_t> time) const {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '%') {
            out += text[i++];
            continue;
        }
        const std::size_t close = text.find('%', i + 1);
        if (close == std::string::npos) {
            out += text.substr(i);
            break;
        }
        const std::string varName = text.substr(i + 1, close - i - 1);
        const std::string placeholder = text.substr(i, close - i + 1);
        if (varName.empty()) {
            out += '%';
        } else if (GameText::equalsIgnoringCase(varName, "time")) {
            // An entry's own time wins over the current time, provided there is a function to
            // format it.
            if (time && formatTime)
                out += formatTime(*time);
            else if (currentTime)
                out += currentTime();
            else
                out += placeholder;
        } else {
            std::optional<std::string> value = resolveVariable ? resolveVariable(varName) : std::nullopt;
            out += value ? *value : placeholder;
        }
        i = close + 1;
    }
    return out;
}

std::vector<MonitorScreen::Line> MonitorScreen::listLines(const Element& list,
                                                          const std::vector<CaptionFont::Glyph>& glyphs,
                                                          std::int64_t spacing) const {
    return listLinesUpTo(list, glyphs, spacing, std::numeric_limits<std::size_t>::max());
}

// The limit is tested between entries, so the last entry is wrapped in full and the result can be
// longer than the limit. All lines of the selected entry are highlighted, not just its first.
std::vector<MonitorScreen::Line> MonitorScreen::listLinesUpTo(const Element& list,
                                                              const std::vector<CaptionFont::Glyph>& glyphs,
                                                              std::int64_t spacing, std::size_t limit) const {
    std::vector<Line> lines;
    for (std::size_t i = 0; i < list.entries.size() && lines.size() < limit; ++i) {
        const State state =
            list.selectable && static_cast<std::int64_t>(i) == list.selected ? State::highlight : State::normal;
        const std::optional<std::int64_t> time = i < list.entryTimes.size() ? list.entryTimes[i] : std::nullopt;
        for (std::string& line : wordWrap(expandVariables(list.entries[i].text, time), glyphs, list.width, spacing))
            lines.push_back({std::move(line), state});
    }
    return lines;
}

std::optional<std::uint8_t> MonitorScreen::styleColour(const Style& style, State state) const {
    // State value 1 takes the first colour and value 3 the third; 0 also falls to the first. A
    // style with too few colours gives none, and the text is then left out.
    const auto index = static_cast<std::size_t>(std::clamp(static_cast<int>(state) - 1, 0, 4));
    if (index >= style.colours.size()) return std::nullopt;
    return style.colours[index];
}

// Takes y as the baseline and x as the pen position, and appends to out, so a list can gather
// several rows. The placements point into glyphs, which must outlive them.
void MonitorScreen::placeText(const std::string& text, std::int64_t x, std::int64_t y, std::int64_t spacing,
                              const std::vector<CaptionFont::Glyph>& glyphs, std::uint8_t colour,
                              std::vector<GlyphPlacement>& out) const {
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 32 && c < glyphs.size()) {
            const CaptionFont::Glyph& g = glyphs[c];
            out.push_back({&g, x - g.xOrigin, y - g.baseline, colour});
            x += g.width + spacing;
        } else {
            x += spacing;
        }
    }
}

void MonitorScreen::drawLabel(const std::string& text, const Element& label, const GlyphDrawer& draw) {
    if (!label.style) return;
    const CaptionFont* f = font(label.style->font);
    if (!f) return;
    const auto colour = styleColour(*label.style, label.state);
    if (!colour) return;
    // Letters are spaced only if the widened text still fits the label; otherwise it is set tight.
    const std::int64_t spacing = readableText && spacedTextWidth(text, f->glyphs, 1) <= label.width ? 1 : 0;
    const std::int64_t w = spacedTextWidth(text, f->glyphs, spacing);
    const std::int64_t x = label.x + floorHalf(label.width - w);
    // Centres the baseline, with one row taken off for even font heights. In a label 20 high, a
    // font of 8 gives 14 - 1 = 13 and a font of 7 gives 27 / 2 = 13.
    const std::int64_t y = label.y + (label.height + f->height) / 2 - (f->height % 2 == 0 ? 1 : 0);
    std::vector<GlyphPlacement> placements;
    placeText(text, x, y, spacing, f->glyphs, *colour, placements);
    drawGlyphs(placements, draw);
}

void MonitorScreen::drawTextList(const Element& list, const GlyphDrawer& draw) {
    if (!list.style) return;
    const CaptionFont* f = font(list.style->font);
    if (!f) return;
    const std::int64_t lineHeight = f->height + 1;
    std::int64_t base = f->height;
    if (!f->glyphs.empty()) {
        // The largest baseline of the font serves every row, so no glyph rises above the top of
        // its row and all rows line up.
        base = std::numeric_limits<std::int64_t>::min();
        for (const CaptionFont::Glyph& g : f->glyphs) base = std::max(base, g.baseline);
    }

    // Only the lines up to the last row shown matter, and one more tells whether the list overflows its box:
    // long lists are not laid out to their end on every frame.
    const std::int64_t rows = list.height > 0 ? (list.height + lineHeight - 1) / lineHeight : 0;
    const auto limit = static_cast<std::size_t>(std::max<std::int64_t>(list.top, 0) + rows + 1);
    std::int64_t spacing = readableText ? 1 : 0;
    std::vector<Line> lines = listLinesUpTo(list, f->glyphs, spacing, limit);
    const auto overflows = [&](const std::vector<Line>& ls) {
        // The list overflows once its last line would begin at or below the bottom edge. At height
        // 50 with lines of 9, six lines fit, as the last begins at 45; a seventh would begin at
        // 54.
        return (static_cast<std::int64_t>(ls.size()) - 1) * lineHeight >= list.height;
    };
    if (readableText && overflows(lines)) {
        std::vector<Line> unspaced = listLinesUpTo(list, f->glyphs, 0, limit);
        // Spacing is given up only if that makes the whole list fit. A list that overflows either
        // way keeps it.
        if (!overflows(unspaced)) {
            lines = std::move(unspaced);
            spacing = 0;
        }
    }

    std::vector<GlyphPlacement> placements;
    const auto count = static_cast<std::int64_t>(lines.size());
    // A scroll position past the end is held to the line count, so nothing is drawn.
    const std::int64_t first = std::min(std::max<std::int64_t>(list.top, 0), count);
    for (std::int64_t r = 0; first + r < count && r * lineHeight < list.height; ++r) {
        const Line& line = lines[static_cast<std::size_t>(first + r)];
        // An empty line still takes up its row, since the position comes from r.
        if (line.text.empty()) continue;
        const auto colour = styleColour(*list.style, line.state);
        if (!colour) continue;
        placeText(line.text, list.x, list.y + r * lineHeight + base, spacing, f->glyphs, *colour, placements);
    }
    drawGlyphs(placements, draw);
}

// All shadows are drawn before the first letter, so none falls on a neighbouring letter. The
// shadow colour and the brightened colours are kept between calls and hold only for the palette
// they were found in.
void MonitorScreen::drawGlyphs(const std::vector<GlyphPlacement>& placements, const GlyphDrawer& draw) {
    if (readableText) {
        if (!shadowColour) shadowColour = darkestColour(palette);
        for (const GlyphPlacement& p : placements) draw(*p.glyph, p.x + 1, p.y + 1, *shadowColour);
    }
    for (const GlyphPlacement& p : placements) {
        std::uint8_t colour = p.colour;
        if (readableText) {
            const auto it = brighterColours.find(colour);
            if (it != brighterColours.end())
                colour = it->second;
            else
                colour = brighterColours[colour] = brighterColour(colour, palette);
        }
        draw(*p.glyph, p.x, p.y, colour);
    }
}

void MonitorScreen::drawGlyph(Framebuffer& into, const CaptionFont::Glyph& glyph, std::int64_t x, std::int64_t y,
                              std::uint8_t colour) {
    const auto rows = static_cast<std::int64_t>(glyph.rows.size());
    const std::int64_t r0 = std::max<std::int64_t>(0, -y), r1 = std::min(rows, Framebuffer::height - y);
    for (std::int64_t r = r0; r < r1; ++r) {
        const Bytes& row = glyph.rows[static_cast<std::size_t>(r)];
        // Columns are clipped for each row by its own length. At x = -3 drawing starts with column
        // 3 of the glyph.
        const std::int64_t c0 = std::max<std::int64_t>(0, -x);
        const std::int64_t c1 = std::min(static_cast<std::int64_t>(row.size()), Framebuffer::width - x);
        std::uint8_t* line = into.pixels.data() + (y + r) * Framebuffer::width;
        for (std::int64_t c = c0; c < c1; ++c)
            if (row[static_cast<std::size_t>(c)] != 0) line[x + c] = colour;
    }
}

// Maps black to the first entry of greyRamp and full white to the last. A colour beyond the end of
// the palette also gets the first entry. With 16 entries, grey 128 gives 15 × 0.502 = 7.53 and so
// entry 8.
std::uint8_t MonitorScreen::greyShade(std::span<const std::uint8_t> pal, std::uint8_t index) const {
    if (greyRamp.empty()) return 0;
    const std::size_t i = 3 * std::size_t(index);
    if (i + 2 >= pal.size()) return greyRamp.front();
    const double l = (0.299 * pal[i] + 0.587 * pal[i + 1] + 0.114 * pal[i + 2]) / 255.0;
    const double k = std::nearbyint(static_cast<double>(greyRamp.size() - 1) * l);
    const auto at = static_cast<std::size_t>(std::clamp(k, 0.0, static_cast<double>(greyRamp.size() - 1)));
    return greyRamp[at];
}

std::uint8_t MonitorScreen::darkestColour(std::span<const std::uint8_t> pal) {
    const std::size_t count = pal.size() / 3;
    std::size_t best = 0;
    // The strict comparison keeps the lowest index among equally dark colours.
    for (std::size_t i = 1; i < count; ++i)
        if (luminance(pal, i) < luminance(pal, best)) best = i;
    return static_cast<std::uint8_t>(best);
}

// Looks for a palette colour of similar hue but higher luminance. Black, colours with a channel at
// 250 or more, and those with no match come back unchanged.
std::uint8_t MonitorScreen::brighterColour(std::uint8_t c, std::span<const std::uint8_t> pal) {
    const std::size_t count = std::min<std::size_t>(pal.size() / 3, 256);
    if (c >= count) return c;
    const std::int64_t r = pal[3 * c], g = pal[3 * c + 1], b = pal[3 * c + 2];
    const std::int64_t m = std::max({r, g, b});
    if (m == 0 || m >= 250) return c;
    // The target is the same hue with its strongest channel raised to 250, rounded to nearest:
    // (100, 50, 0) gives (250, 125, 0) with ratios 1000, 500 and 0.
    const std::int64_t target[3] = {(r * 250 + m / 2) / m, (g * 250 + m / 2) / m, (b * 250 + m / 2) / m};
    const std::int64_t ratio[3] = {r * 1000 / m, g * 1000 / m, b * 1000 / m};
    const std::int64_t lum = luminance(pal, c);
    std::uint8_t best = c;
    std::int64_t bestDistance = std::numeric_limits<std::int64_t>::max();
    for (std::size_t i = 0; i < count; ++i) {
        if (luminance(pal, i) <= lum) continue;
        const std::int64_t v[3] = {pal[3 * i], pal[3 * i + 1], pal[3 * i + 2]};
        const std::int64_t mi = std::max({v[0], v[1], v[2]});
        // Since m is at least 1 here, this test also keeps mi above 0 for the division below.
        if (mi < m) continue;
        bool sameHue = true;
        std::int64_t distance = 0;
        for (int k = 0; k < 3; ++k) {
            // Each channel's share of the strongest may differ by up to 200 thousandths. For (100,
            // 50, 0), the colour (200, 120, 20) has ratios 1000, 600 and 100 and passes, at a
            // squared distance of 2500 + 25 + 400 = 2925.
            sameHue = sameHue && std::abs(v[k] * 1000 / mi - ratio[k]) <= 200;
            distance += (v[k] - target[k]) * (v[k] - target[k]);
        }
        if (sameHue && distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<std::uint8_t>(i);
        }
    }
    return best;
}

} // namespace tarnveil
