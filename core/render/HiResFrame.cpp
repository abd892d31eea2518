/*
 * Builds and paints palette-index pictures at a whole multiple of 320×200. The cel constructor
 * starts from a zeroed frame at the pack's scale and walks the cels in order, so later ones cover
 * earlier ones: sprites go through paintSprite, triangles through fillTriangle with textures
 * looked up in a memo that lives for that one painting. Positions arrive in 320×200 units and are
 * multiplied by the scale just before pixels are written. Drawing a glyph, shifting and painting a
 * sprite first check that the buffer matches the scale, because their row arithmetic relies on it.
 */
#include "core/render/HiResFrame.hpp"

#include <algorithm>
#include <cstring>
#include <variant>

#include "core/data/CAMFile.hpp"
#include "core/data/Framebuffer.hpp"
#include "core/render/HDArt.hpp"
#include "core/render/HiResPack.hpp"
#include "core/screens/Presentation.hpp"

namespace tarnveil {

namespace {

std::int64_t atLeastOne(std::int64_t scale) { return std::max<std::int64_t>(scale, 1); }

// The picture's own masked copy, vector code in every build type.
void maskedCopy(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* mask, std::int64_t n) {
    copyMaskedRow(dst, src, mask, n);
}

// The textures of one painting, each asked of the pack once: cels of one figure share a texture's pixels, and
// another texture of the same bytes gets the same answer.
class TextureMemo {
public:
    // The scale must be the frame's own, already raised to at least 1, since find measures pack
    // art against it.
    TextureMemo(HiResPack& pack, std::int64_t scale) : pack_(pack), scale_(scale) {}

    // Tries the last hit, then the same memory, then equal bytes, and only then hashes a key and
    // asks the pack. Null means no fitting art, and that answer is remembered too. The pointer
    // leads into entries_, so it holds only until a later find adds an entry and the vector may
    // move.
    const HDTexture* find(const HDTexture& texture) {
        if (last_ < entries_.size() && same(entries_[last_].bytes, texture.pixels)) return entries_[last_].answer();
        for (std::size_t i = 0; i < entries_.size(); ++i)
            if (same(entries_[i].bytes, texture.pixels)) return entries_[last_ = i].answer();
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            const ByteView known = entries_[i].bytes;
            if (known.size() == texture.pixels.size() &&
                std::equal(known.begin(), known.end(), texture.pixels.begin())) {
                // A second buffer with known bytes gets its own entry, so its next lookup already
                // matches by address.
                entries_.push_back({texture.pixels, entries_[i].frame, entries_[i].hd});
                return entries_[last_ = entries_.size() - 1].answer();
            }
        }
        Entry entry{texture.pixels, pack_.frame(HDArt::textureKey(texture.pixels)), std::nullopt};
        const HiResPack::Frame& frame = entry.frame;
        // Art of another size is refused: at scale 4 a 32×64 texture needs exactly 128×256,
        // because the caller multiplies the texture coordinates by the same scale.
        if (frame && frame->width == scale_ * texture.width && frame->height == scale_ * texture.height)
            entry.hd = HDTexture{frame->width, frame->height, frame->pixels};
        entries_.push_back(std::move(entry));
        return entries_[last_ = entries_.size() - 1].answer();
    }

private:
    struct Entry {
        // A view, not a copy: the cels' textures must outlive the memo.
        ByteView bytes;
        HiResPack::Frame frame; // keeps the pack's pixels alive while they are painted
        std::optional<HDTexture> hd;
        const HDTexture* answer() const { return hd ? &*hd : nullptr; }
    };

    // Compares address and length only, which is cheap enough to run for each textured triangle.
    static bool same(ByteView a, ByteView b) { return a.data() == b.data() && a.size() == b.size(); }

    HiResPack& pack_;
    std::int64_t scale_;
    std::vector<Entry> entries_;
    // Index of the latest answer, tried first because neighbouring triangles often share a
    // texture; the size test in find covers the empty list.
    std::size_t last_ = 0;
};

// A picture enlarged by `block` with its top-left at frame pixel (left, top), masked pixels only, clipped.
void paintEnlarged(HiResFrame& into, const CAMFrame& frame, std::int64_t left, std::int64_t top, std::int64_t block) {
    // At block 1 no pixel needs widening, so rows are copied straight from the picture below,
    // without the row buffers layEnlarged fills.
    if (block != 1) {
        into.layEnlarged(frame, left, top, block, HiResFrame::unclipped, maskedCopy);
        return;
    }
    const std::int64_t W = into.width(), H = into.height();
    const std::int64_t x0 = std::max<std::int64_t>(left, 0), x1 = std::min(W, left + frame.width);
    const std::int64_t y0 = std::max<std::int64_t>(top, 0), y1 = std::min(H, top + frame.height);
    if (x0 >= x1 || y0 >= y1) return;
    const std::int64_t n = x1 - x0;
    for (std::int64_t y = y0; y < y1; ++y) {
        // Skips the source rows and columns cut off at the top and left. With left = -3 and a
        // width of 10, x0 is 0, n is 7 and each row starts at its column 3.
        const std::int64_t from = (y - top) * frame.width + (x0 - left);
        maskedCopy(into.pixels.data() + y * W + x0, frame.pixels.data() + from, frame.mask.data() + from, n);
    }
}

} // namespace

// scale is declared before pixels and so is set first; width() and height() here already see the
// clamped value.
HiResFrame::HiResFrame(std::int64_t frameScale)
    : scale(atLeastOne(frameScale)), pixels(static_cast<std::size_t>(width() * height()), 0) {}

bool HiResFrame::holdsItsPixels() const {
    return scale >= 1 && pixels.size() == static_cast<std::size_t>(width() * height());
}

// Widens each source row once into the first of its s frame rows, then copies that finished row to
// the s - 1 rows below it.
HiResFrame HiResFrame::upscaled(const Framebuffer& source, std::int64_t scale) {
    HiResFrame out(scale);
    const std::int64_t s = out.scale, W = out.width();
    for (std::int64_t r = 0; r < Framebuffer::height; ++r) {
        std::uint8_t* first = out.pixels.data() + r * s * W;
        const std::uint8_t* src = source.pixels.data() + r * Framebuffer::width;
        for (std::int64_t c = 0; c < Framebuffer::width; ++c) std::fill_n(first + c * s, s, src[c]);
        for (std::int64_t k = 1; k < s; ++k) std::memcpy(first + k * W, first, static_cast<std::size_t>(W));
    }
    return out;
}

// Rows may differ in length; the short ones stay 0 up to the longest. Rows of 3 and 5 at scale 2
// give a 10×4 mask, and no rows give an empty one.
HiResFrame::GlyphMask HiResFrame::glyphMask(const std::vector<Bytes>& rows, std::int64_t scale) {
    const std::int64_t s = atLeastOne(scale);
    std::size_t longest = 0;
    for (const Bytes& row : rows) longest = std::max(longest, row.size());
    GlyphMask out{static_cast<std::int64_t>(longest) * s, static_cast<std::int64_t>(rows.size()) * s, {}};
    out.mask.assign(static_cast<std::size_t>(out.width * out.height), 0);
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            if (rows[r][c] == 0) continue;
            for (std::int64_t i = 0; i < s; ++i)
                std::fill_n(out.mask.begin() + (static_cast<std::int64_t>(r) * s + i) * out.width +
                                static_cast<std::int64_t>(c) * s,
                            s, 1);
        }
    return out;
}

void HiResFrame::drawGlyph(const std::vector<Bytes>& rows, std::int64_t x, std::int64_t y, std::uint8_t colour) {
    if (!holdsItsPixels() || x >= 320 || y >= 200) return;
    const std::int64_t s = scale, W = width(), H = height();
    // Left of the frame by more than the glyph's size, nothing shows; the clamp keeps x·s in range.
    std::int64_t longest = 0;
    for (const Bytes& row : rows) longest = std::max(longest, static_cast<std::int64_t>(row.size()));
    if (x + longest <= 0 || y + static_cast<std::int64_t>(rows.size()) <= 0) return;
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            if (rows[r][c] == 0) continue;
            const std::int64_t left = (x + static_cast<std::int64_t>(c)) * s;
            const std::int64_t top = (y + static_cast<std::int64_t>(r)) * s;
            // Clips each ink block on its own. At x = -1 and scale 2, column 0 spans -2 to 0 and
            // is dropped, while column 1 starts at frame column 0.
            const std::int64_t c0 = std::max<std::int64_t>(left, 0), c1 = std::min(left + s, W);
            // The test c0 < c1 keeps std::fill from getting a reversed range when the block lies
            // wholly beside the frame.
            for (std::int64_t row = std::max<std::int64_t>(top, 0); row < std::min(top + s, H); ++row)
                if (c0 < c1) std::fill(pixels.begin() + row * W + c0, pixels.begin() + row * W + c1, colour);
        }
}

void HiResFrame::shift(std::int64_t x, std::int64_t y, std::int64_t xp, std::uint8_t fill) {
    if (!holdsItsPixels()) return;
    pixels = Presentation::shiftFrame(pixels, 320, 200, x, y, xp, fill, scale);
}

void HiResFrame::paintSprite(const CAMFrame& frame, std::int64_t x, std::int64_t y,
                             const std::optional<std::string>& key, HiResPack& pack) {
    // Tested in 320×200 units first, so that only positions near the frame are scaled.
    if (!holdsItsPixels() || !frame.wellFormed() || x >= 320 || y >= 200 || x + frame.width <= 0 ||
        y + frame.height <= 0)
        return;
    const std::int64_t s = scale;
    if (key) {
        const HiResPack::Frame art = pack.frame(*key);
        // The pack's frame must also be well formed, as its pixels and mask are read row by row
        // without further checks. It is already at frame scale, hence block 1.
        if (art && art->width == s * frame.width && art->height == s * frame.height && art->wellFormed()) {
            paintEnlarged(*this, *art, x * s, y * s, 1);
            return;
        }
    }
    // Reached without a key, without a pack frame or with one that does not fit.
    paintEnlarged(*this, frame, x * s, y * s, s);
}

HiResFrame::HiResFrame(std::span<const HDCel> cels, HiResPack& pack) : HiResFrame(pack.scale()) {
    const auto s = static_cast<float>(scale);
    TextureMemo memo(pack, scale);
    for (const HDCel& cel : cels) {
        if (const auto* sprite = std::get_if<HDCel::Sprite>(&cel.step)) {
            if (sprite->frame) paintSprite(*sprite->frame, sprite->x, sprite->y, sprite->pack, pack);
            continue;
        }
        const auto& triangle = std::get<HDCel::Triangle>(cel.step);
        std::array<HDPoint, 3> points;
        // Corners become frame pixels: at scale 4, (10, 20) turns into (40, 80).
        for (std::size_t k = 0; k < 3; ++k) points[k] = {triangle.points[k][0] * s, triangle.points[k][1] * s};
        if (!triangle.texture) {
            fillTriangle(points, {}, 0, 0, std::nullopt, triangle.color);
            continue;
        }
        const HDTexture& own = *triangle.texture;
        const std::span<const HDPoint> uv = triangle.uv ? std::span<const HDPoint>(*triangle.uv) : std::span<const HDPoint>();
        // Pack art is s times larger, so its coordinates grow by s as well; the picture's own
        // texture keeps them unscaled. Without exactly three pairs there is nothing to scale and
        // the own texture is passed on.
        if (const HDTexture* art = memo.find(own); art && uv.size() == 3) {
            std::array<HDPoint, 3> scaled;
            for (std::size_t k = 0; k < 3; ++k) scaled[k] = {uv[k][0] * s, uv[k][1] * s};
            fillTriangle(points, scaled, art->width, art->height, art->pixels, triangle.color);
        } else {
            fillTriangle(points, uv, own.width, own.height, own.pixels, triangle.color);
        }
    }
}

} // namespace tarnveil
