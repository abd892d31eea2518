/*
 * Checks the pixel filters that turn indexed art and a colour guide into enlarged indexed art.
 * Most tests build a small palette, source image and guide by hand and compare whole outputs; one
 * draws random images from fixed seeds and checks only the rules that any result must keep. Images
 * are flat arrays in raster order, so a source pixel at factor 2 owns a 2 × 2 block whose
 * positions lie in two separate rows of the output. The last test feeds sizes, indices and factors
 * that do not fit together and expects std::invalid_argument.
 */
#include "core/render/PixelFilter.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <stdexcept>

namespace tarnveil {
namespace {

// Entry i is (i, 2i, 3i) modulo 256 unless a test changes it.
Bytes testPalette() {
    Bytes palette(768);
    for (std::size_t i = 0; i < 256; ++i) {
        palette[3 * i] = static_cast<std::uint8_t>(i);
        // The cast keeps the low eight bits: entry 200 has green 400 - 256 = 144. Red is the entry
        // number itself, so no two entries share a colour until a test makes them.
        palette[3 * i + 1] = static_cast<std::uint8_t>(2 * i);
        palette[3 * i + 2] = static_cast<std::uint8_t>(3 * i);
    }
    return palette;
}

// Builds the guide that a perfect enlargement to the given indices would give: three 32-bit levels
// per HD pixel, in raster order. With testPalette, index 20 adds 20, 40, 60. Indices must lie in 0
// to 255.
std::vector<std::int32_t> guideOf(ByteView palette, const std::vector<int>& hdIndices) {
    std::vector<std::int32_t> guide;
    for (const int i : hdIndices)
        for (int c = 0; c < 3; ++c) guide.push_back(palette[static_cast<std::size_t>(3 * i + c)]);
    return guide;
}

TEST(PixelFilterTest, CanonMapsRepeatedColoursToTheirFirstEntry) {
    Bytes palette = testPalette();
    // Entry 0 is already black in testPalette, so this makes entry 7 its copy. Entry 7 must then
    // map down to 0, while entry 0 stays its own first entry.
    for (const std::size_t i : {0u, 7u}) palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = 0;
    palette[3 * 9] = 1, palette[3 * 9 + 1] = 2, palette[3 * 9 + 2] = 3; // the colour of entry 1
    const std::vector<int> canon = PixelFilter::canon(palette);
    EXPECT_EQ(canon[0], 0);
    EXPECT_EQ(canon[7], 0);
    EXPECT_EQ(canon[9], 1);
    EXPECT_EQ(canon[1], 1);
    // An entry with a colour of its own maps to itself, even beside changed entries.
    EXPECT_EQ(canon[200], 200);
}

TEST(PixelFilterTest, AUniformNeighbourhoodGivesOnlyItsIndexWhateverTheGuide) {
    const Bytes palette = testPalette();
    const std::vector<int> src(9, 5);
    std::vector<std::int32_t> guide;
    // The values deliberately leave the range of a colour level: i = 0 gives -20 and i = 8 gives
    // 296 - 20 = 276. With a single index in reach, no guide can bring in another one.
    for (int i = 0; i < 6 * 6 * 3; ++i) guide.push_back(i * 37 % 300 - 20);
    const std::vector<int> out = PixelFilter::constrain(src, 3, 3, guide, palette, std::nullopt, 2);
    EXPECT_EQ(out, std::vector<int>(36, 5));
}

TEST(PixelFilterTest, HalfOfEachBlockKeepsTheSourceIndexAndTheOtherHalfFollowsTheGuide) {
    const Bytes palette = testPalette();
    // Source 10 beside 20: the guide asks for 20 everywhere in the left block.
    const std::vector<int> src{10, 20};
    // The 2 × 1 source becomes 4 × 2 at factor 2. Block 0 owns output positions 0, 1, 4 and 5,
    // block 1 owns 2, 3, 6 and 7.
    std::vector<int> wanted(4 * 2, 20);
    const std::vector<int> out = PixelFilter::constrain(src, 2, 1, guideOf(palette, wanted), palette, std::nullopt, 2);
    // All four sub-pixels of block 0 cost the same, so the first two in raster order keep 10.
    EXPECT_EQ((std::vector<int>{out[0], out[1], out[4], out[5]}), (std::vector<int>{10, 10, 20, 20}));
    // In block 1 the source index and the guide both say 20, so the kept half and the free half
    // agree.
    EXPECT_EQ((std::vector<int>{out[2], out[3], out[6], out[7]}), (std::vector<int>{20, 20, 20, 20}));
}

TEST(PixelFilterTest, TheSubPixelsThatFitTheSourceBestKeepIt) {
    const Bytes palette = testPalette();
    const std::vector<int> src{10, 20};
    // Block 0's guide: far from 10 at sub-pixels 0 and 1, exactly 10 at 2 and 3.
    std::vector<int> wanted{20, 20, 20, 20, 10, 10, 20, 20};
    const std::vector<int> out = PixelFilter::constrain(src, 2, 1, guideOf(palette, wanted), palette, std::nullopt, 2);
    // The two places that must keep 10 go to positions 4 and 5, where the guide is exactly 10.
    // Raster order decides only between equal costs, as in the test before this one.
    EXPECT_EQ((std::vector<int>{out[0], out[1], out[4], out[5]}), (std::vector<int>{20, 20, 10, 10}));
}

TEST(PixelFilterTest, ANeighbourThatIsNotSolidCountsAsTheCentre) {
    const Bytes palette = testPalette();
    const std::vector<int> src{9, 5, 9};
    const std::vector<int> wanted(6 * 2, 9);
    // Only the centre pixel is solid, so both of its 9s drop out and its block can hold nothing
    // but 5. In the output, 6 wide, that block is positions 2, 3, 8 and 9.
    const std::vector<bool> solid{false, true, false};
    const std::vector<int> out = PixelFilter::constrain(src, 3, 1, guideOf(palette, wanted), palette, solid, 2);
    for (const std::size_t i : {2u, 3u, 8u, 9u}) EXPECT_EQ(out[i], 5) << i;
    const std::vector<int> free = PixelFilter::constrain(src, 3, 1, guideOf(palette, wanted), palette, std::nullopt, 2);
    // Without a mask the same guide does reach the block: positions 2 and 3 keep 5 as the first in
    // raster order, and position 9 follows the guide to 9.
    EXPECT_EQ(free[9], 9);
}

// A palette level minus the smallest 32-bit value does not fit in 32 bits, so distances need wider
// arithmetic. In a 2 × 2 image each pixel touches the other three, hence all four source indices
// are allowed anywhere.
TEST(PixelFilterTest, DistancesHoldForEveryThirtyTwoBitGuide) {
    const Bytes palette = testPalette();
    const std::vector<int> src{0, 255, 128, 1};
    std::vector<std::int32_t> guide;
    for (int i = 0; i < 16 * 3; ++i)
        guide.push_back(i % 2 ? std::numeric_limits<std::int32_t>::min() : std::numeric_limits<std::int32_t>::max());
    const std::vector<int> out = PixelFilter::constrain(src, 2, 2, guide, palette, std::nullopt, 2);
    for (const int index : out) EXPECT_TRUE(index == 0 || index == 255 || index == 128 || index == 1);
}

// Random images of fixed seeds: every output index lies in its source pixel's 3×3 neighbourhood (solid
// neighbours only, when a mask is given), and each block keeps the source index (f·f) ÷ 2 times or more.
TEST(PixelFilterTest, ConstrainedIndicesComeFromTheNeighbourhoodOverRandomImages) {
    for (const std::int64_t f : {2, 4}) {
        for (const bool masked : {false, true}) {
            // Each pair of factor and mask setting has its own seed (2000, 2001, 4000, 4001). The
            // standard fixes the output of mt19937, and plain remainders keep the drawn values the
            // same on all platforms, which a library distribution would not.
            std::mt19937 rng(static_cast<unsigned>(1000 * f + masked));
            Bytes palette(768);
            // Four levels per channel (0, 85, 170, 255) give at most 64 colours for 256 entries,
            // so repeats are certain. Choosing by colour alone could then return an index from
            // outside the neighbourhood.
            for (auto& b : palette) b = static_cast<std::uint8_t>(rng() % 4 * 85); // repeated colours on purpose
            for (int round = 0; round < 20; ++round) {
                // Sizes run from 1 to 7, so images one pixel wide or high occur, where clamping
                // folds both sides onto the same pixel.
                const std::int64_t w = 1 + rng() % 7, h = 1 + rng() % 7;
                std::vector<int> src(static_cast<std::size_t>(w * h));
                for (int& v : src) v = static_cast<int>(rng() % 6 * 50);
                std::vector<bool> solid(src.size());
                for (std::size_t i = 0; i < solid.size(); ++i) solid[i] = rng() % 3 != 0;
                std::vector<std::int32_t> guide(static_cast<std::size_t>(w * h * f * f * 3));
                // Guide values run from -70 to 329, past both ends of the colour range.
                for (auto& g : guide) g = static_cast<std::int32_t>(rng() % 400) - 70;
                const auto mask = masked ? std::optional<std::vector<bool>>(solid) : std::nullopt;
                const std::vector<int> out = PixelFilter::constrain(src, w, h, guide, palette, mask, f);
                ASSERT_EQ(out.size(), static_cast<std::size_t>(w * h * f * f));
                for (std::int64_t y = 0; y < h; ++y) {
                    for (std::int64_t x = 0; x < w; ++x) {
                        const int c0 = src[static_cast<std::size_t>(y * w + x)];
                        std::int64_t kept = 0;
                        for (std::int64_t k = 0; k < f * f; ++k) {
                            // Sub-pixel k sits in output row y·f + k ÷ f and column x·f + k mod f.
                            // With f = 2, w = 3, x = 1, y = 0 and k = 3 that is row 1, column 3,
                            // position 9.
                            const int got = out[static_cast<std::size_t>((y * f + k / f) * w * f + x * f + k % f)];
                            kept += got == c0;
                            // The source pixel's own index is allowed even where the mask marks
                            // that pixel as not solid.
                            bool near = got == c0;
                            for (std::int64_t dy = -1; dy <= 1; ++dy)
                                for (std::int64_t dx = -1; dx <= 1; ++dx) {
                                    // Clamping at the border repeats edge pixels, which already
                                    // belong to the neighbourhood, so it admits no further index.
                                    const std::int64_t nx = std::clamp<std::int64_t>(x + dx, 0, w - 1);
                                    const std::int64_t ny = std::clamp<std::int64_t>(y + dy, 0, h - 1);
                                    const auto ni = static_cast<std::size_t>(ny * w + nx);
                                    if ((!masked || solid[ni]) && src[ni] == got) near = true;
                                }
                            EXPECT_TRUE(near) << "f " << f << " at " << x << "," << y;
                        }
                        // At least 2 of 4 at factor 2 and 8 of 16 at factor 4. More is allowed,
                        // since the guide may pick the source index in the free half too.
                        EXPECT_GE(kept, f * f / 2);
                    }
                }
            }
        }
    }
}

TEST(PixelFilterTest, DilateFillsFromTheFirstSolidSideInOrderAndWraps) {
    // rgb of pixel i is (i + 1) × 10 in all three channels; 0 where not solid.
    const auto image = [](const std::vector<bool>& solid) {
        Bytes rgb;
        for (std::size_t i = 0; i < solid.size(); ++i)
            for (int c = 0; c < 3; ++c) rgb.push_back(solid[i] ? static_cast<std::uint8_t>((i + 1) * 10) : 0);
        return rgb;
    };
    const auto reds = [](const Bytes& rgb) {
        std::vector<int> r;
        for (std::size_t i = 0; i < rgb.size(); i += 3) r.push_back(rgb[i]);
        return r;
    };
    struct Case {
        const char* name;
        std::int64_t w, h;
        std::vector<bool> solid;
        std::vector<int> red;
    };
    // The sides are tried in the order above, below, left, right, and they wrap. In "above before
    // left" pixel 0 looks up past the top edge to pixel 2 and takes 30, not the 20 that wrapping
    // left would give. With nothing solid there is no source, and the image must come back
    // unchanged instead of looping.
    const std::vector<Case> cases{
        {"middle of three", 3, 1, {false, true, false}, {20, 20, 20}},
        {"first of four: right wraps, then the gap", 4, 1, {true, false, false, false}, {10, 10, 10, 10}},
        {"left before right", 3, 1, {true, false, true}, {10, 10, 30}},
        {"above before left", 2, 2, {false, true, true, false}, {30, 20, 30, 20}},
        {"nothing solid", 2, 1, {false, false}, {0, 0}},
        {"everything solid", 2, 1, {true, true}, {10, 20}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reds(PixelFilter::dilate(image(c.solid), c.solid, c.w, c.h)), c.red) << c.name;
}

TEST(PixelFilterTest, DilatingFourPixelsTakesTwoPasses) {
    // Pixel 2 is only reached in the second pass, from pixel 1 which the first pass filled from pixel 0.
    Bytes rgb{7, 8, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const Bytes out = PixelFilter::dilate(rgb, {true, false, false, false}, 4, 1);
    EXPECT_EQ(out, (Bytes{7, 8, 9, 7, 8, 9, 7, 8, 9, 7, 8, 9}));
}

TEST(PixelFilterTest, Scale2xKeepsAPointSquareAndSmoothsAStaircase) {
    Bytes point(9, 0);
    point[4] = 1;
    Bytes square(36, 0);
    // Positions 14, 15, 20 and 21 are the middle 2 × 2 block of the 6 × 6 output: a lone point has
    // no neighbours to round it.
    for (const std::size_t i : {14u, 15u, 20u, 21u}) square[i] = 1;
    EXPECT_EQ(PixelFilter::scale2x(point, 3, 3), square);

    const Bytes stairs{1, 0, 1, 1};
    // Source pixel 1 is empty, with solid pixels to its left and below. Only its lower left
    // sub-pixel, output position 6, becomes solid.
    EXPECT_EQ(PixelFilter::scale2x(stairs, 2, 2), (Bytes{1, 1, 0, 0, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1}));
}

TEST(PixelFilterTest, TileRangeGrowsUpwardFirstWithinTheLimit) {
    EXPECT_EQ(PixelFilter::tileRange(10, 50, 320), std::make_pair(std::int64_t{10}, std::int64_t{74}));
    EXPECT_EQ(PixelFilter::tileRange(300, 320, 320), std::make_pair(std::int64_t{288}, std::int64_t{320}));
    // The next multiple, 224, exceeds the limit of 200, so the range stays at the full 200. An
    // empty range stays empty.
    EXPECT_EQ(PixelFilter::tileRange(0, 200, 200), std::make_pair(std::int64_t{0}, std::int64_t{200}));
    EXPECT_EQ(PixelFilter::tileRange(5, 5, 320), std::make_pair(std::int64_t{5}, std::int64_t{5}));
    EXPECT_THROW(PixelFilter::tileRange(50, 10, 320), std::invalid_argument);
    EXPECT_THROW(PixelFilter::tileRange(0, 330, 320), std::invalid_argument);
}

TEST(PixelFilterTest, InputsOfMismatchedSizesAreRefused) {
    const Bytes palette = testPalette();
    const std::vector<int> src(4, 1);
    const std::vector<std::int32_t> guide(16 * 3, 0);
    const auto constrain = [&](std::vector<int> s, std::vector<std::int32_t> g, Bytes p,
                               std::optional<std::vector<bool>> solid, std::int64_t f) {
        return PixelFilter::constrain(s, 2, 2, g, p, solid, f);
    };
    // The unchanged inputs must pass first. Each constrain call below alters one of them, so its
    // exception can only come from that one.
    EXPECT_NO_THROW(constrain(src, guide, palette, std::nullopt, 2));
    EXPECT_THROW(constrain({1, 1, 1}, guide, palette, std::nullopt, 2), std::invalid_argument);
    EXPECT_THROW(constrain(src, std::vector<std::int32_t>(47, 0), palette, std::nullopt, 2), std::invalid_argument);
    EXPECT_THROW(constrain(src, guide, Bytes(767), std::nullopt, 2), std::invalid_argument);
    EXPECT_THROW(constrain(src, guide, palette, std::vector<bool>(3, true), 2), std::invalid_argument);
    EXPECT_THROW(constrain({1, 1, 1, 256}, guide, palette, std::nullopt, 2), std::invalid_argument);
    EXPECT_THROW(constrain({1, 1, 1, -1}, guide, palette, std::nullopt, 2), std::invalid_argument);
    EXPECT_THROW(constrain(src, guide, palette, std::nullopt, 0), std::invalid_argument);
    EXPECT_THROW(PixelFilter::canon(Bytes(700)), std::invalid_argument);
    EXPECT_THROW(PixelFilter::dilate(Bytes(9), {true, false}, 2, 1), std::invalid_argument);
    EXPECT_THROW(PixelFilter::dilate(Bytes(6), {true}, 2, 1), std::invalid_argument);
    EXPECT_THROW(PixelFilter::scale2x(Bytes(5), 2, 2), std::invalid_argument);
    // The empty buffer matches a product of -1 × 0 = 0, so only a check of the sign itself refuses
    // this. In the next line the product would overflow 64 bits before any size could be compared.
    EXPECT_THROW(PixelFilter::scale2x(Bytes(), -1, 0), std::invalid_argument);
    EXPECT_THROW(PixelFilter::scale2x(Bytes(), std::numeric_limits<std::int64_t>::max(), 2), std::invalid_argument);
}

} // namespace
} // namespace tarnveil
