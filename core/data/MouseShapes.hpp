#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/data/CaptionFont.hpp"
#include "core/data/Framebuffer.hpp"

namespace tarnveil {

// Pointer shapes stored as an FNT file; each glyph's origin fields are the shape's hot spot.
struct MouseShapes {
    static constexpr std::int64_t arrow = 0;
    static constexpr std::int64_t marker = 1;
    static constexpr std::int64_t hourglass = 2;

    std::int64_t boxWidth = 0;
    std::int64_t boxHeight = 0;
    std::vector<CaptionFont::Glyph> shapes;

    explicit MouseShapes(ByteView data);

    // Draws the shape's non-zero pixels with its hot spot at (x, y); an unknown shape draws nothing.
    void draw(std::int64_t shape, std::int64_t x, std::int64_t y,
              std::span<std::uint8_t, Framebuffer::pixelCount> pixels) const;
};

} // namespace tarnveil
