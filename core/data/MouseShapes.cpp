/*
 * Keeps pointer shapes parsed by CaptionFont and draws them into an 8-bit picture, clipped at its
 * edges.
 */
#include "core/data/MouseShapes.hpp"

namespace tarnveil {

MouseShapes::MouseShapes(ByteView data) {
    CaptionFont parsed(data);
    boxWidth = parsed.height;
    boxHeight = parsed.maxWidth;
    shapes = std::move(parsed.glyphs);
}

void MouseShapes::draw(std::int64_t shape, std::int64_t x, std::int64_t y,
                       std::span<std::uint8_t, Framebuffer::pixelCount> pixels) const {
    if (shape < 0 || shape >= static_cast<std::int64_t>(shapes.size())) return;
    const CaptionFont::Glyph& g = shapes[static_cast<std::size_t>(shape)];
    // Top left corner of the shape: with x = 100 and an xOrigin of 3, column 0 lands at 97, which
    // puts the hot spot on 100.
    const std::int64_t ox = x - g.xOrigin, oy = y - g.baseline;
    for (std::int64_t r = 0; r < static_cast<std::int64_t>(g.rows.size()); ++r) {
        const std::int64_t ty = oy + r;
        if (ty < 0 || ty >= Framebuffer::height) continue;
        const Bytes& row = g.rows[static_cast<std::size_t>(r)];
        for (std::int64_t c = 0; c < static_cast<std::int64_t>(row.size()); ++c) {
            const std::int64_t tx = ox + c;
            const std::uint8_t v = row[static_cast<std::size_t>(c)];
            // Value 0 is transparent. The column test matters as much as the row test: a tx past
            // the edge would land in a neighbouring row.
            if (v == 0 || tx < 0 || tx >= Framebuffer::width) continue;
            pixels[static_cast<std::size_t>(ty * Framebuffer::width + tx)] = v;
        }
    }
}

} // namespace tarnveil
