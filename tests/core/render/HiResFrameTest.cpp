/*
 * Checks the enlarged frame as a drawing surface: enlarging a picture, glyphs, the screen shake,
 * triangles and masked rows. Most checks compare against a second way to the same pixels, either
 * the 320×200 operation with its result enlarged afterwards or a plain loop over every frame
 * pixel. The frame's scale and its pixel count belong together. The painting operations leave a
 * frame alone when the two disagree, and several tests set them apart by hand to show it.
 */
#include "core/render/HiResFrame.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <random>

#include "core/data/Framebuffer.hpp"
#include "core/render/Compositor.hpp"
#include "core/render/HiResPack.hpp"
#include "core/screens/Presentation.hpp"
#include "demo/CAMWriter.hpp"
#include "demo/TempGameFolder.hpp"
#include "tests/support/PixelAt.hpp"

using namespace tarnveil;
using fixtures::CAMWriter;
using fixtures::pixelAt;
using fixtures::TempGameFolder;

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The same seed gives the same picture on each run, because the standard fixes the output of
// mt19937. Only the pixels are filled, not the palette.
Framebuffer randomPicture(std::uint32_t seed) {
    std::mt19937 rng(seed);
    Framebuffer fb;
    for (std::uint8_t& p : fb.pixels) p = static_cast<std::uint8_t>(rng() % 256);
    return fb;
}

} // namespace

TEST(HiResFrameTest, HoldsScaleTimesThePictureAndComparesScaleAndPixels) {
    const HiResFrame frame(2);
    EXPECT_EQ(frame.width(), 640);
    EXPECT_EQ(frame.height(), 400);
    // 640 · 400 pixels, one byte each.
    EXPECT_EQ(frame.pixels.size(), 256000u);
    EXPECT_EQ(frame, HiResFrame(2));

    HiResFrame one(1), other(1);
    other.pixels[5] = 1;
    EXPECT_NE(one, other);
    HiResFrame sameBytes(1);
    sameBytes.scale = 2; // the same pixels, another scale
    EXPECT_NE(one, sameBytes);
}

TEST(HiResFrameTest, UpscaledRepeatsEveryPixelAsABlock) {
    Framebuffer fb;
    // The last pixel of the picture, at index 63999. Its block must end exactly in the frame's
    // last corner.
    fb.pixels[199 * 320 + 319] = 7;
    fb.pixels[0] = 3;
    fb.pixels[1 * 320 + 2] = 5;
    const HiResFrame frame = HiResFrame::upscaled(fb, 2);
    ASSERT_EQ(frame.scale, 2);
    for (std::int64_t y = 398; y < 400; ++y)
        for (std::int64_t x = 638; x < 640; ++x) EXPECT_EQ(pixelAt(frame, x, y), 7);
    // Column 637 belongs to source column 318, just left of the block.
    EXPECT_EQ(pixelAt(frame, 637, 399), 0);
    EXPECT_EQ(pixelAt(frame, 1, 1), 3);
    EXPECT_EQ(pixelAt(frame, 2, 2), 0);

    const HiResFrame three = HiResFrame::upscaled(fb, 3);
    // Source pixel (2, 1) covers columns 6 to 8 and rows 3 to 5 at scale 3. The two checks after
    // the loop look just right of the block and just below it.
    for (std::int64_t y = 3; y < 6; ++y)
        for (std::int64_t x = 6; x < 9; ++x) EXPECT_EQ(pixelAt(three, x, y), 5);
    EXPECT_EQ(pixelAt(three, 9, 3), 0);
    EXPECT_EQ(pixelAt(three, 6, 6), 0);

    // At scale 1 it is the picture itself.
    const Framebuffer random = randomPicture(1);
    EXPECT_TRUE(std::equal(random.pixels.begin(), random.pixels.end(), HiResFrame::upscaled(random, 1).pixels.begin()));
}

TEST(HiResFrameTest, GlyphMaskEnlargesTheInkOfRowsOfAnyLength) {
    const std::vector<Bytes> rows{{1, 0, 2}, {0, 0, 0, 0, 9}};
    // The width follows the longest row, 5 · 2 = 10, and the shorter row is filled up with blanks.
    // Any nonzero value counts as ink, so 1, 2 and 9 all become 1 in the mask.
    const HiResFrame::GlyphMask mask = HiResFrame::glyphMask(rows, 2);
    EXPECT_EQ(mask.width, 10);
    EXPECT_EQ(mask.height, 4);
    const std::vector<std::string> expected{"##..##....", "##..##....", "........##", "........##"};
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t c = 0; c < 10; ++c)
            EXPECT_EQ(mask.mask[r * 10 + c], expected[r][c] == '#' ? 1 : 0) << r << "," << c;
    EXPECT_EQ(HiResFrame::glyphMask({}, 3), (HiResFrame::GlyphMask{0, 0, {}}));
}

TEST(HiResFrameTest, DrawGlyphPaintsTheMaskClippedToTheFrame) {
    const std::vector<Bytes> rows{{1, 0, 2}, {0, 0, 0, 0, 9}};
    struct Case {
        const char* what;
        std::int64_t x, y;
    };
    // Positions are in 320×200 pixels and are multiplied by the scale. At x = 317 the mask covers
    // frame columns 634 to 643 and loses its last four; at y = −1 its rows 0 and 1 fall off and
    // rows 2 and 3 show at the top.
    for (const Case& c : std::vector<Case>{{"inside", 10, 20},
                                           {"at x = -1 the first two mask columns are lost", -1, 5},
                                           {"top row at 199: mask rows 0 and 1 only", 30, 199},
                                           {"right edge", 317, 0},
                                           {"above the frame", 0, -1},
                                           {"far outside", std::numeric_limits<std::int64_t>::min(), 3}}) {
        SCOPED_TRACE(c.what);
        HiResFrame frame(2);
        frame.drawGlyph(rows, c.x, c.y, 44);
        const HiResFrame::GlyphMask mask = HiResFrame::glyphMask(rows, 2);
        HiResFrame expected(2);
        for (std::int64_t i = 0; i < mask.height; ++i)
            for (std::int64_t j = 0; j < mask.width; ++j) {
                // Doubling the smallest 64-bit number would overflow, which is undefined for
                // signed integers. Leaving the row before the multiplication keeps the expected
                // frame blank, as nothing of that glyph can be seen.
                if (c.x < -1000) break;
                const std::int64_t X = c.x * 2 + j, Y = c.y * 2 + i;
                if (mask.mask[static_cast<std::size_t>(i * mask.width + j)] && X >= 0 && X < 640 && Y >= 0 && Y < 400)
                    expected.pixels[static_cast<std::size_t>(Y * 640 + X)] = 44;
            }
        EXPECT_EQ(frame, expected);
    }
    HiResFrame frame(2);
    frame.drawGlyph(rows, -1, 5, 44);
    EXPECT_EQ(pixelAt(frame, 0, 10), 0);    // the glyph's first ink column fell off the left edge
    EXPECT_EQ(pixelAt(frame, 2, 10), 44);   // its third column
    HiResFrame bottom(2);
    bottom.drawGlyph(rows, 30, 199, 44);
    EXPECT_EQ(pixelAt(bottom, 60, 398), 44);
    // Only the glyph's first row is on the frame. Its two ink pixels become 2 × 2 blocks, 8 pixels
    // in all.
    EXPECT_EQ(std::count(bottom.pixels.begin(), bottom.pixels.end(), 44), 8);
}

// The shake's own cases, at scale 1 and 2: the enlarged frame shaken is the shaken picture enlarged.
TEST(HiResFrameTest, ShiftIsTheScreenShakeAtTheFramesScale) {
    struct Case {
        std::int64_t x, y, xp;
    };
    const Framebuffer picture = randomPicture(2);
    // Besides small shakes, the list moves the picture out of view altogether (−200 and 250 rows,
    // 320 columns) and uses the extreme 64-bit values, where adding or scaling offsets without a
    // check would overflow.
    for (const Case& c : std::vector<Case>{{1, 0, 0},
                                           {0, 1, 0},
                                           {0, -200, 0},
                                           {320, 0, 0},
                                           {-3, 2, 5},
                                           {2, -1, -4},
                                           {-319, 7, 319},
                                           {std::numeric_limits<std::int64_t>::max(), 0, std::numeric_limits<std::int64_t>::min()},
                                           {0, 250, 0}}) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << "," << c.xp);
        // The reference result: the 320×200 picture is shaken first and enlarged afterwards, while
        // the frame below is enlarged first and shaken afterwards. The last argument, 9, is the
        // colour for uncovered pixels.
        const auto shifted = Presentation::shiftFrame(picture.pixels, 320, 200, c.x, c.y, c.xp, 9);
        Framebuffer expected;
        std::copy(shifted.begin(), shifted.end(), expected.pixels.begin());
        for (std::int64_t s : {1, 2, 3}) {
            HiResFrame frame = HiResFrame::upscaled(picture, s);
            frame.shift(c.x, c.y, c.xp, 9);
            EXPECT_EQ(frame, HiResFrame::upscaled(expected, s)) << "scale " << s;
        }
    }
    // Odd rows move right and keep their first pixel; even rows stay (y = 0, x = 1, xp = 0).
    HiResFrame frame = HiResFrame::upscaled(picture, 1);
    frame.shift(1, 0, 0, 9);
    EXPECT_EQ(pixelAt(frame, 0, 1), picture.pixels[320]);
    EXPECT_EQ(pixelAt(frame, 1, 1), picture.pixels[320]);
    // An even row, which stays in place.
    EXPECT_EQ(pixelAt(frame, 5, 2), picture.pixels[2 * 320 + 5]);
    // y = 1 at scale 2 fills the first two frame rows.
    HiResFrame down = HiResFrame::upscaled(picture, 2);
    down.shift(0, 1, 0, 9);
    for (std::int64_t x = 0; x < 640; ++x) {
        ASSERT_EQ(pixelAt(down, x, 0), 9);
        ASSERT_EQ(pixelAt(down, x, 1), 9);
    }
}

namespace {

// A triangle both rasterisers paint: corners exactly representable as floats.
struct TriangleCase {
    const char* what;
    std::array<HDPoint, 3> points;
    bool textured;
    // Three (u, v) pairs in the order of the corners. They reach the rasterisers only when
    // textured is set.
    std::array<int, 6> uv;
};

// A 4 × 4 texture; `transparent` makes every texel 255.
EORMesh mesh4(bool transparent) {
    EORMesh mesh;
    Bytes pixels;
    // The texel at column u and row v is 10 + 4 · v + u, so a wrong lookup shows in the colour.
    // 255 is the value that both rasterisers skip.
    for (int i = 0; i < 16; ++i) pixels.push_back(transparent ? 255 : static_cast<std::uint8_t>(10 + i));
    mesh.textures.push_back({"T", 4, 4, pixels});
    return mesh;
}

} // namespace

TEST(HiResFrameTest, FillTriangleAtScaleOnePaintsWhatTheRasteriserPaints) {
    const std::vector<TriangleCase> cases{
        {"corner", {{{0, 0}, {4, 0}, {0, 4}}}, false, {}},
        {"other winding", {{{0, 0}, {0, 4}, {4, 0}}}, false, {}},
        {"large", {{{10.25f, 3.5f}, {300.75f, 50}, {40, 190.5f}}}, false, {}},
        {"large, other winding", {{{10.25f, 3.5f}, {40, 190.5f}, {300.75f, 50}}}, false, {}},
        {"clipped on every side", {{{-50, -30}, {400, 100}, {100, 260}}}, false, {}},
        {"clipped at column 0", {{{-5, 10}, {20, 12}, {3, 40}}}, false, {}},
        {"degenerate: all points equal", {{{7, 7}, {7, 7}, {7, 7}}}, false, {}},
        {"degenerate: on a line", {{{0, 0}, {2, 2}, {4, 4}}}, false, {}},
        {"thin sliver", {{{0, 0}, {319, 1}, {0, 1.5f}}}, false, {}},
        {"outside", {{{320, 0}, {330, 0}, {320, 10}}}, false, {}},
        {"textured", {{{5, 5}, {60, 8}, {9, 70}}}, true, {0, 0, 4, 0, 0, 4}},
        {"textured, other winding", {{{5, 5}, {9, 70}, {60, 8}}}, true, {0, 0, 0, 4, 4, 0}},
        {"textured beyond the texture", {{{100, 100}, {200, 110}, {120, 190}}}, true, {-8, -3, 40, 2, 5, 50}},
        {"textured, clipped", {{{-20, 150}, {50, 230}, {340, 180}}}, true, {0, 0, 3, 3, 0, 3}},
    };
    for (bool transparent : {false, true})
        for (const TriangleCase& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << (transparent ? ", texels 255" : ""));
            const EORMesh mesh = mesh4(transparent);
            const std::vector<ByteView> texturePixels{mesh.textures[0].pixels};
            std::vector<Vec3> projected;
            // The corners go in as already projected points, so no camera takes part in the
            // comparison.
            for (const HDPoint& p : c.points) projected.push_back({p[0], p[1], 1});
            const std::optional<std::vector<int>> uv =
                c.textured ? std::optional<std::vector<int>>(std::vector<int>(c.uv.begin(), c.uv.end())) : std::nullopt;
            Framebuffer fb;
            // Both surfaces start at 3, a value that neither the texels (10 to 25, or 255) nor the
            // flat colour 77 can produce. Every painted pixel therefore differs from the
            // background.
            fb.clear(3);
            Compositor::fillPolygon(std::vector<int>{0, 1, 2}, c.textured ? std::optional<int>(0) : std::nullopt, uv,
                                    mesh, 77, texturePixels, projected, fb);

            HiResFrame frame(1);
            std::fill(frame.pixels.begin(), frame.pixels.end(), 3);
            std::array<HDPoint, 3> hdUV{};
            for (std::size_t k = 0; k < 3; ++k)
                hdUV[k] = {static_cast<float>(c.uv[2 * k]), static_cast<float>(c.uv[2 * k + 1])};
            if (c.textured)
                frame.fillTriangle(c.points, hdUV, 4, 4, ByteView(mesh.textures[0].pixels), 77);
            else
                frame.fillTriangle(c.points, {}, 0, 0, std::nullopt, 77);
            EXPECT_EQ(frame, HiResFrame::upscaled(fb, 1));
            // With all texels 255 nothing may be painted, not even the flat colour. Comparing the
            // two frames alone would miss a mistake that both rasterisers share.
            if (transparent && c.textured) {
                EXPECT_EQ(frame.pixels, Bytes(64000, 3));
            }
        }
}

TEST(HiResFrameTest, FillTriangleCoversTheWholeFrameAtAnyScale) {
    for (std::int64_t s : {2, 4}) {
        HiResFrame frame(s);
        const auto w = static_cast<float>(frame.width()), h = static_cast<float>(frame.height());
        // The legs are three times the frame's sides, so the frame's far corner lies about a third
        // of the way along each. As 1/3 + 1/3 is below 1, it is inside the slanted edge and the
        // whole frame is covered.
        const std::array<HDPoint, 3> points{{{-1, -1}, {3 * w, -1}, {-1, 3 * h}}};
        frame.fillTriangle(points, {}, 0, 0, std::nullopt, 8);
        EXPECT_EQ(frame.pixels, Bytes(frame.pixels.size(), 8)) << s;
    }
    // A point at x = -5 is clipped at column 0 at scale 2.
    HiResFrame frame(2);
    // The slanted edge follows x + y = 10, so (4, 0) and (0, 9) are both inside after the clip.
    const std::array<HDPoint, 3> points{{{-5, 0}, {10, 0}, {-5, 15}}};
    frame.fillTriangle(points, {}, 0, 0, std::nullopt, 8);
    EXPECT_EQ(pixelAt(frame, 0, 0), 8);
    EXPECT_EQ(pixelAt(frame, 4, 0), 8);
    EXPECT_EQ(pixelAt(frame, 0, 9), 8);
    // Row 1 also begins at x = −5. Written without clipping, its pixel at x = −1 would land at
    // index 640 − 1 = 639, the end of row 0, which is this pixel.
    EXPECT_EQ(pixelAt(frame, 639, 0), 0);
}

TEST(HiResFrameTest, TexelsATextureLacksLeaveTheirPixelsAlone) {
    // A 4 × 4 texture holding its first 6 texels only (an animation frame cut short).
    const Bytes shortTexture{10, 11, 12, 13, 14, 15};
    HiResFrame frame(1);
    std::fill(frame.pixels.begin(), frame.pixels.end(), 3);
    const std::array<HDPoint, 3> points{{{0, 0}, {4, 0}, {0, 4}}}, uv{{{0, 0}, {4, 0}, {0, 4}}};
    // Coordinates equal positions here, so pixel (x, y) reads texel 4 · y + x. Pixel (1, 1) reads
    // texel 5, the last one held, and (0, 2) would need texel 8. A missing texel leaves 3 in place
    // and does not fall back to the flat colour 77.
    frame.fillTriangle(points, uv, 4, 4, ByteView(shortTexture), 77);
    EXPECT_EQ(pixelAt(frame, 0, 0), 10);
    EXPECT_EQ(pixelAt(frame, 3, 0), 13);
    EXPECT_EQ(pixelAt(frame, 1, 1), 15);
    EXPECT_EQ(pixelAt(frame, 2, 1), 3); // texel 6 is missing
    EXPECT_EQ(pixelAt(frame, 0, 2), 3);
}

TEST(HiResFrameTest, HugeAndNotANumberTextureCoordinatesClampBeforeConversion) {
    const Bytes texture{1, 2, 3, 4};
    const std::array<HDPoint, 3> points{{{0, 0}, {8, 0}, {0, 8}}};
    struct Case {
        const char* what;
        std::array<HDPoint, 3> uv;
        std::uint8_t texelAtOrigin;
    };
    // The 2 × 2 texture holds 1 2 in its first row and 3 4 in its second. Huge coordinates end at
    // the last texel, 4, and negative ones at the first; an infinite u with v = 0 gives column 1
    // of row 0, so 2. Not-a-number counts as 0. Converting such floats to integers before clamping
    // would be undefined.
    for (const Case& c : std::vector<Case>{{"huge", {{{3e38f, 3e38f}, {3e38f, 3e38f}, {3e38f, 3e38f}}}, 4},
                                           {"huge negative", {{{-3e38f, -3e38f}, {-3e38f, 0}, {0, -3e38f}}}, 1},
                                           {"infinite", {{{kInf, 0}, {kInf, 0}, {kInf, 0}}}, 2},
                                           {"not a number", {{{kNaN, kNaN}, {kNaN, kNaN}, {kNaN, kNaN}}}, 1}}) {
        SCOPED_TRACE(c.what);
        HiResFrame frame(1);
        frame.fillTriangle(points, c.uv, 2, 2, ByteView(texture), 77);
        EXPECT_EQ(pixelAt(frame, 0, 0), c.texelAtOrigin);
    }
}

TEST(HiResFrameTest, FillTriangleLeavesOutWhatItCannotPaint) {
    HiResFrame frame(1);
    const std::array<HDPoint, 3> good{{{0, 0}, {8, 0}, {0, 8}}};
    frame.fillTriangle(std::span<const HDPoint>(good).first(2), {}, 0, 0, std::nullopt, 5); // two points
    // One corner coordinate that is not finite is enough to drop the whole triangle.
    const std::array<HDPoint, 3> infinite{{{0, 0}, {kInf, 0}, {0, 8}}}, nan{{{0, 0}, {8, kNaN}, {0, 8}}};
    frame.fillTriangle(infinite, {}, 0, 0, std::nullopt, 5);
    frame.fillTriangle(nan, {}, 0, 0, std::nullopt, 5);
    const Bytes texture{1, 2, 3, 4};
    const std::array<HDPoint, 3> uv{{{0, 0}, {1, 0}, {0, 1}}};
    frame.fillTriangle(good, uv, 0, 2, ByteView(texture), 5); // a texture of no width
    frame.fillTriangle(good, uv, 2, 2, ByteView(), 5);        // one without texels
    // Checks the five calls above together: none of them may have touched a pixel.
    EXPECT_EQ(frame, HiResFrame(1));
    // Fewer than three texture coordinates paint the flat colour.
    frame.fillTriangle(good, std::span<const HDPoint>(uv).first(2), 2, 2, ByteView(texture), 5);
    EXPECT_EQ(pixelAt(frame, 0, 0), 5);
}

TEST(HiResFrameTest, AScaleBelowOneCountsAsOne) {
    const Framebuffer picture = randomPicture(3);
    for (std::int64_t s : {std::int64_t{0}, std::int64_t{-1}, std::numeric_limits<std::int64_t>::min()}) {
        SCOPED_TRACE(s);
        EXPECT_EQ(HiResFrame(s), HiResFrame(1));
        EXPECT_EQ(HiResFrame::upscaled(picture, s), HiResFrame::upscaled(picture, 1));
        EXPECT_EQ(HiResFrame::glyphMask({{1, 1}}, s), HiResFrame::glyphMask({{1, 1}}, 1));
        TempGameFolder dir(false);
        HiResPack pack(dir.path(), s);
        const CAMFrame sprite = CAMWriter::solid(320, 200, 6);
        const std::vector<HDCel> cels{{HDCel::Sprite{&sprite, 0, 0, std::nullopt}}};
        // The frame takes its scale from the pack, so the pack must raise a scale below one as
        // well.
        const HiResFrame frame(cels, pack);
        EXPECT_EQ(frame.scale, 1);
        EXPECT_EQ(frame.pixels, Bytes(64000, 6));
    }
    // A frame made by hand whose pixels do not match its scale is left alone by every painting operation.
    for (std::int64_t s : {0, -2, 2}) {
        // Scale 2 calls for 256000 pixels and this frame has 10, so an operation that trusted the
        // scale alone would write far outside the buffer. The comparison afterwards covers scale
        // and pixels.
        HiResFrame odd;
        odd.scale = s;
        odd.pixels = Bytes(10, 1);
        const HiResFrame before = odd;
        odd.drawGlyph({{1}}, 0, 0, 9);
        odd.shift(1, 1, 1, 9);
        const std::array<HDPoint, 3> points{{{0, 0}, {8, 0}, {0, 8}}};
        odd.fillTriangle(points, {}, 0, 0, std::nullopt, 9);
        TempGameFolder dir(false);
        HiResPack pack(dir.path(), 2);
        odd.paintSprite(CAMWriter::solid(4, 4, 9), 0, 0, std::nullopt, pack);
        EXPECT_EQ(odd, before) << s;
    }
}

// Frame pixel (x, y) takes source pixel ((x − left) / block, (y − top) / block) where the enlarged picture
// covers it, within the frame and the first clipWidth pixels of its width; the mask handed on is 0xFF under
// the picture's mask, else 0, and each frame row is laid once.
TEST(HiResFrameTest, LayEnlargedHandsOnEachCoveredRowWidenedAndClipped) {
    CAMFrame picture;
    picture.width = 5;
    picture.height = 3;
    for (int i = 0; i < 15; ++i) {
        picture.pixels.push_back(static_cast<std::uint8_t>(10 + i));
        // The set entries are 7 and not 0xFF, so the check on the mask handed to the callback
        // fails if it is passed through as it is. With an odd width the alternation forms a
        // checkerboard, and reading a row too high or too low would flip it.
        picture.mask.push_back(i % 2 ? 0 : 7);
    }
    const struct {
        std::int64_t scale, left, top, block, clipWidth;
    } cases[] = {
        {1, 0, 0, 1, HiResFrame::unclipped},
        {2, 3, 5, 2, HiResFrame::unclipped},
        {2, -3, -2, 3, HiResFrame::unclipped},
        {1, 317, 198, 2, HiResFrame::unclipped},
        {3, 10, 10, 3, 7},
        {2, -4, 0, 2, 5},
        {1, 0, 0, 2, 0},
        {1, 320, 0, 2, HiResFrame::unclipped},
        {1, 0, -6, 2, HiResFrame::unclipped},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " at " << c.left << "," << c.top
                                        << " block " << c.block << " clip " << c.clipWidth);
        HiResFrame expected(c.scale);
        // The clip counts from the picture's own left edge, including any part off the frame. For
        // the case at left −4 with a clip of 5, only picture column 4 is left on the frame, at x =
        // 0.
        const std::int64_t wide = std::min(picture.width * c.block, c.clipWidth),
                           high = picture.height * c.block;
        for (std::int64_t y = 0; y < expected.height(); ++y)
            for (std::int64_t x = 0; x < expected.width(); ++x) {
                const std::int64_t sx = x - c.left, sy = y - c.top;
                if (sx < 0 || sy < 0 || sx >= wide || sy >= high) continue;
                // At scale 2 with the picture at (3, 5) and blocks of 2, frame pixel (6, 8) has sx
                // = 3 and sy = 3, giving index 1 · 5 + 1 = 6 and colour 16.
                const auto i = static_cast<std::size_t>(sy / c.block * picture.width + sx / c.block);
                if (picture.mask[i])
                    expected.pixels[static_cast<std::size_t>(y * expected.width() + x)] = picture.pixels[i];
            }
        HiResFrame frame(c.scale);
        std::vector<std::int64_t> rows;
        frame.layEnlarged(
            picture, c.left, c.top, c.block, c.clipWidth,
            [&](std::uint8_t* dst, const std::uint8_t* pixels, const std::uint8_t* mask, std::int64_t n) {
                // Recovers the row from the address, which works because dst points into this
                // frame's own pixels.
                rows.push_back((dst - frame.pixels.data()) / frame.width());
                for (std::int64_t i = 0; i < n; ++i) {
                    EXPECT_TRUE(mask[i] == 0 || mask[i] == 0xFF) << int(mask[i]);
                    // The callback does the painting. Its three pointers run in step, one entry
                    // per frame pixel, and it must honour the mask itself.
                    if (mask[i]) dst[i] = pixels[i];
                }
            });
        EXPECT_EQ(frame, expected);
        // Looks for a row that is not greater than the one before it. Finding none proves that
        // rows come from top to bottom without repeats. Cases wholly off the frame or with a clip
        // of 0 may leave the list empty, which passes too.
        EXPECT_TRUE(std::adjacent_find(rows.begin(), rows.end(), std::greater_equal<>()) == rows.end());
    }
}
