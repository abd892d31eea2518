#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/data/Bytes.hpp"
#include "core/data/CAMFile.hpp"
#include "core/render/HDCel.hpp"

namespace tarnveil {

struct Framebuffer;
class HiResPack;

// The 320×200 palette picture enlarged by a whole scale: 320·scale × 200·scale indices, row-major, without a
// palette of its own (the 320×200 frame of the same moment has it). A scale below 1 counts as 1 wherever a
// frame is made, so a frame never has a zero or negative size. The painting operations leave a frame whose
// pixels do not match its scale (made by hand) alone.
struct HiResFrame {
    std::int64_t scale = 1;
    Bytes pixels;

    HiResFrame() : HiResFrame(1) {}
    // All pixels 0.
    explicit HiResFrame(std::int64_t scale);
    // Paints the cels in order at the pack's scale, each picture and texture from the pack when it holds one of
    // exactly scale times the size, else enlarged from the 320×200 art.
    HiResFrame(std::span<const HDCel> cels, HiResPack& pack);

    std::int64_t width() const { return 320 * scale; }
    std::int64_t height() const { return 200 * scale; }
    bool operator==(const HiResFrame&) const = default;

    // Every pixel of the picture as a scale × scale block.
    static HiResFrame upscaled(const Framebuffer& source, std::int64_t scale);

    struct GlyphMask {
        std::int64_t width = 0; // the longest row times the scale
        std::int64_t height = 0;
        Bytes mask; // 1 under ink, else 0; row-major
        bool operator==(const GlyphMask&) const = default;
    };
    static GlyphMask glyphMask(const std::vector<Bytes>& rows, std::int64_t scale);
    // The glyph's ink enlarged, its top-left at (x, y) in 320×200 units, clipped to the frame.
    void drawGlyph(const std::vector<Bytes>& rows, std::int64_t x, std::int64_t y, std::uint8_t colour);

    // The screen shake of the 320×200 picture at this frame's scale; offsets in 320×200 units.
    void shift(std::int64_t x, std::int64_t y, std::int64_t xp, std::uint8_t fill);

    // One triangle, points in frame pixels, by the rule of the 320×200 rasteriser: centres inside or on an edge,
    // either winding, in the flat colour or the texel under them (255 leaves the pixel, as does a texel the
    // texture is too short to hold). Texture coordinates with fewer than three pairs paint flat.
    void fillTriangle(std::span<const HDPoint> points, std::span<const HDPoint> uv, std::int64_t textureWidth,
                      std::int64_t textureHeight, std::optional<ByteView> texture, std::uint8_t colour);

    // A 320×200 picture with its top-left at (x, y), 320×200 units: the pack's frame under `key` when it is
    // exactly scale times the picture's size, else the picture enlarged; masked pixels only, clipped.
    void paintSprite(const CAMFrame& frame, std::int64_t x, std::int64_t y, const std::optional<std::string>& key,
                     HiResPack& pack);

    // A well-formed picture enlarged by `block` with its top-left at frame pixel (left, top), clipped to the
    // frame and to `clipWidth` frame pixels of its width. Each source row is widened once into pixels and a
    // mask (0xFF where the picture's mask is set, else 0); lay(dst, pixels, mask, n) then puts them over n
    // pixels from dst in every frame row the source row covers.
    template <typename Lay>
    void layEnlarged(const CAMFrame& picture, std::int64_t left, std::int64_t top, std::int64_t block,
                     std::int64_t clipWidth, Lay lay);
    static constexpr std::int64_t unclipped = std::numeric_limits<std::int64_t>::max();

    // Whether the pixels are those of the scale.
    bool holdsItsPixels() const;
};

template <typename Lay>
void HiResFrame::layEnlarged(const CAMFrame& picture, std::int64_t left, std::int64_t top, std::int64_t block,
                             std::int64_t clipWidth, Lay lay) {
    const std::int64_t W = width(), H = height();
    const std::int64_t x0 = std::max<std::int64_t>(left, 0);
    const std::int64_t x1 = std::min(W, left + std::min(picture.width * block, clipWidth));
    const std::int64_t y0 = std::max<std::int64_t>(top, 0), y1 = std::min(H, top + picture.height * block);
    if (x0 >= x1 || y0 >= y1) return;
    // Frame pixel (x, y) takes source pixel ((x − left) / block, (y − top) / block).
    const std::int64_t n = x1 - x0;
    std::vector<std::int64_t> column(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) column[static_cast<std::size_t>(i)] = (x0 + i - left) / block;
    Bytes rowPixels(static_cast<std::size_t>(n)), rowMask(static_cast<std::size_t>(n));
    for (std::int64_t r = (y0 - top) / block; r * block + top < y1; ++r) {
        const std::uint8_t* src = picture.pixels.data() + r * picture.width;
        const std::uint8_t* mask = picture.mask.data() + r * picture.width;
        for (std::size_t i = 0; i < column.size(); ++i) {
            rowPixels[i] = src[column[i]];
            rowMask[i] = static_cast<std::uint8_t>(-(mask[column[i]] != 0));
        }
        for (std::int64_t y = std::max(y0, top + r * block); y < std::min(y1, top + (r + 1) * block); ++y)
            lay(pixels.data() + y * W + x0, rowPixels.data(), rowMask.data(), n);
    }
}

} // namespace tarnveil
