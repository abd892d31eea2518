#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/data/Bytes.hpp"
#include "core/render/HDCel.hpp"

namespace tarnveil {

struct CAMFrame;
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

    // Whether the pixels are those of the scale.
    bool holdsItsPixels() const;
};

} // namespace tarnveil
