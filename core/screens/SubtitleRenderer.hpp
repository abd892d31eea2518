#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/data/CaptionFont.hpp"

namespace tarnveil {

struct Framebuffer;
struct SubtitleEvent;

// Subtitles and captions over the bottom of the picture: up to three centred lines in one colour with a black
// drop shadow, on a band darkened through the picture's own palette. The 320 × 200 frame and the enlarged one
// lay out and walk the lines alike; only the pixels they set differ.
namespace SubtitleRenderer {

inline constexpr std::int64_t bandBottom = 198;
inline constexpr std::int64_t bandLeft = 5;
inline constexpr std::int64_t bandRight = 315;

struct Line {
    std::string text;
    std::int64_t x = 0;
    std::int64_t y = 0; // baseline row
    bool operator==(const Line&) const = default;
};
struct Layout {
    std::int64_t top = 0; // first row of the darkened band
    std::vector<Line> lines;
    bool operator==(const Layout&) const = default;
};

using ShadeMap = std::array<std::uint8_t, 256>;

// At most two splits at "~" (a third line keeps any further "~"); the last line's baseline is row 194, lines
// 10 rows apart, each centred in the 300 columns from column 10.
Layout splitLines(std::string_view text, const CaptionFont& font);

// Per palette colour, the colour nearest (squared RGB distance, lowest index on ties) to its channels divided
// by `divisor`. A divisor below 1 counts as 1.
ShadeMap shadeMap(std::span<const std::uint8_t, 768> palette, std::int64_t divisor);
// The same map, kept for the last few palettes and divisors asked for on this thread: the band is darkened
// every frame a subtitle shows, and the palette rarely changes.
const ShadeMap& cachedShadeMap(std::span<const std::uint8_t, 768> palette, std::int64_t divisor);

// Calls draw(glyph, x − xOrigin, baseline y − glyph baseline) for each character (one byte each) that has a
// glyph, advancing by its width + 1; a character below 32 or without a glyph advances by 1.
template <class Draw>
void drawGlyphs(std::string_view text, std::int64_t x, std::int64_t y, const CaptionFont& font, Draw&& draw) {
    for (const char c : text) {
        const CaptionFont::Glyph* g = font.glyph(static_cast<unsigned char>(c));
        if (!g) {
            x += 1;
            continue;
        }
        draw(*g, x - g->xOrigin, y - g->baseline);
        x += g->width + 1;
    }
}

// The glyph's ink in index 0 or in the colour, its top-left at (x, y), clipped to the picture.
void blitShadow(const CaptionFont::Glyph& glyph, std::int64_t x, std::int64_t y, Framebuffer& frame);
void blitGlyph(const CaptionFont::Glyph& glyph, std::int64_t x, std::int64_t y, Framebuffer& frame,
               std::uint8_t colour);

// The text's colour: the low 8 bits of the subtitle's, brightened for readable text.
std::uint8_t textColour(std::int64_t colour, bool readable, std::span<const std::uint8_t, 768> palette);

// One subtitle on any picture: shadeBand(top, map) darkens the band from row `top` to a half, or a quarter for
// readable text; then ink(glyph, x, y, colour) draws each line's shadow in colour 0 one pixel right and down, and
// the line in the text colour. Positions are in 320 × 200 units.
template <class ShadeBand, class Ink>
void paint(std::string_view text, std::int64_t colour, const CaptionFont& font, bool readable,
           std::span<const std::uint8_t, 768> palette, ShadeBand&& shadeBand, Ink&& ink) {
    const Layout layout = splitLines(text, font);
    shadeBand(layout.top, cachedShadeMap(palette, readable ? 4 : 2));
    const std::uint8_t inkColour = textColour(colour, readable, palette);
    for (const Line& line : layout.lines) {
        drawGlyphs(line.text, line.x + 1, line.y + 1, font,
                   [&](const CaptionFont::Glyph& g, std::int64_t gx, std::int64_t gy) { ink(g, gx, gy, 0); });
        drawGlyphs(line.text, line.x, line.y, font,
                   [&](const CaptionFont::Glyph& g, std::int64_t gx, std::int64_t gy) { ink(g, gx, gy, inkColour); });
    }
}

// One subtitle complete on the 320 × 200 picture, in its own palette.
void render(const SubtitleEvent& event, const CaptionFont& font, bool readable, Framebuffer& into);

} // namespace SubtitleRenderer

} // namespace tarnveil
