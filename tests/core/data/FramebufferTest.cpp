/*
 * Checks a 320 by 200 framebuffer of one byte per pixel: its start state, opaque and translucent
 * copies, the blend table and the masked row copy. Small cases use results worked out by hand,
 * while larger ones run the code and a plain per-pixel version on equal backgrounds and compare.
 * referenceBlit reads Framebuffer::blendTable itself, so it cannot show a wrong table;
 * BlendTableValues pins those numbers separately. The random tests use fixed seeds, and adding or
 * moving a draw changes the cases after it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>

#include "core/data/Framebuffer.hpp"
#include "demo/CAMWriter.hpp"
#include "tests/support/PixelAt.hpp"

using namespace tarnveil;
using tarnveil::fixtures::CAMWriter;
using tarnveil::fixtures::pixelAt;

namespace {

// Pixel values 1, 2, 3 … row by row, every pixel opaque.
CAMFrame numbered(std::int64_t w, std::int64_t h, std::int64_t hotX = 0, std::int64_t hotY = 0) {
    CAMFrame f = CAMWriter::solid(w, h, 0, hotX, hotY);
    // Values wrap after 255, so index 255 would hold 0. Counting zeros to find untouched pixels
    // works only for frames smaller than that, such as 8 by 8 with values 1 to 64.
    for (std::size_t i = 0; i < f.pixels.size(); ++i) f.pixels[i] = static_cast<std::uint8_t>(i + 1);
    return f;
}

// The copy rules written the plain way: every pixel tested on its own.
void referenceBlit(Framebuffer& fb, const CAMFrame& f, std::int64_t x, std::int64_t y, bool translucent) {
    const auto& table = Framebuffer::blendTable();
    for (std::int64_t r = 0; r < f.height; ++r)
        for (std::int64_t c = 0; c < f.width; ++c) {
            // Frame pixel (hotX, hotY) lands on (x, y). With a hot spot of 5 and x = 0, column 5
            // lands on screen column 0 and columns 0 to 4 fall off the left.
            const std::int64_t tx = x - f.hotX + c, ty = y - f.hotY + r;
            if (tx < 0 || tx >= 320 || ty < 0 || ty >= 200 || f.mask[r * f.width + c] == 0) continue;
            const int s = f.pixels[r * f.width + c];
            // A reference, because the translucent rule reads the old pixel before replacing it.
            // Source 37 over 140 keeps the start of its ramp, 37 / 32 * 32 = 32, and adds
            // table[5][12] = 15, which gives 47.
            std::uint8_t& d = fb.pixels[ty * 320 + tx];
            if (!translucent)
                d = static_cast<std::uint8_t>(s);
            else if (s == 255)
                continue;
            else if (d >= 128 && d <= 159 && s >= 1 && s <= 223)
                d = static_cast<std::uint8_t>(s / 32 * 32 + table[s % 32][d - 128]);
            else
                d = static_cast<std::uint8_t>(s);
        }
}

} // namespace

TEST(FramebufferTest, StartsBlackAndClearKeepsThePalette) {
    Framebuffer fb;
    EXPECT_EQ(fb.width, 320);
    EXPECT_EQ(fb.height, 200);
    EXPECT_TRUE(std::all_of(fb.pixels.begin(), fb.pixels.end(), [](auto v) { return v == 0; }));
    EXPECT_TRUE(std::all_of(fb.palette.begin(), fb.palette.end(), [](auto v) { return v == 0; }));

    // One entry is set and its neighbour left at 0, so both a reset and a fill of the palette by
    // clear would show.
    fb.palette[5] = 99;
    fb.clear(7);
    EXPECT_TRUE(std::all_of(fb.pixels.begin(), fb.pixels.end(), [](auto v) { return v == 7; }));
    EXPECT_EQ(fb.palette[5], 99);
    EXPECT_EQ(fb.palette[4], 0);
}

TEST(FramebufferTest, BlitPlacesTheHotSpotAndClipsEveryEdge) {
    Framebuffer fb;
    // Only frame columns and rows 5 to 7 stay on screen, a 3 by 3 square, so (3, 0) and (0, 3) are
    // the first pixels outside it.
    const CAMFrame f = numbered(8, 8, 5, 5);
    fb.blit(f, 0, 0); // starts at (-5, -5)
    EXPECT_EQ(pixelAt(fb, 0, 0), f.pixels[5 * 8 + 5]);
    EXPECT_EQ(pixelAt(fb, 2, 2), f.pixels[7 * 8 + 7]);
    EXPECT_EQ(pixelAt(fb, 3, 0), 0);
    EXPECT_EQ(pixelAt(fb, 0, 3), 0);
    EXPECT_EQ(pixelAt(fb, 319, 199), 0); // nothing wrapped round

    Framebuffer right;
    right.blit(numbered(4, 2), 318, 198);
    EXPECT_EQ(pixelAt(right, 318, 198), 1);
    // Row 1, column 1 of a frame 4 wide is index 5, value 6. The four visible values 1, 2, 5 and 6
    // are all nonzero, so the count of zeros below gives the untouched pixels.
    EXPECT_EQ(pixelAt(right, 319, 199), 6);
    EXPECT_EQ(std::count(right.pixels.begin(), right.pixels.end(), 0), 64000 - 4);

    Framebuffer off;
    // Each position is the nearest one fully off its edge: at x = -8 the frame covers columns -8
    // to -1.
    for (auto [x, y] : {std::pair{-8, 0}, std::pair{320, 0}, std::pair{0, -8}, std::pair{0, 200}})
        off.blit(numbered(8, 8), x, y);
    EXPECT_EQ(std::count(off.pixels.begin(), off.pixels.end(), 0), 64000);
}

TEST(FramebufferTest, TransparencyComesFromTheMaskAlone) {
    Framebuffer fb;
    fb.clear(9);
    CAMFrame f = CAMWriter::solid(3, 1, 0);
    f.pixels = {4, 0, 6};
    f.mask = {0, 1, 1};
    fb.blit(f, 10, 10);
    EXPECT_EQ(pixelAt(fb, 10, 10), 9); // mask 0 keeps the destination
    EXPECT_EQ(pixelAt(fb, 11, 10), 0); // colour 0 is drawn
    EXPECT_EQ(pixelAt(fb, 12, 10), 6);

    fb.blit(CAMFrame{}, 0, 0); // an empty frame draws nothing
    EXPECT_EQ(pixelAt(fb, 0, 0), 9);
}

TEST(FramebufferTest, TranslucentBlendOverTheGreyRamp) {
    struct Case {
        std::uint8_t src, dst, want;
    };
    // Destinations 127 and 160 are the neighbours of the grey ramp 128 to 159, and 223 is the last
    // source that blends: 192 + table[31][31] = 223.
    const std::vector<Case> cases = {
        {37, 140, 47},   // 32 + table[5][12]
        {37, 100, 37},   // not over grey: the source as it is
        {255, 140, 140}, // never drawn
        {230, 140, 230}, // above 223: as it is
        {0, 140, 0},
        {223, 159, 223},
        {1, 128, 1},
        {32, 159, 63}, // shade 0 of ramp 1 under the brightest grey
        {100, 127, 100},
        {100, 160, 100},
    };
    for (const Case& c : cases) {
        Framebuffer fb;
        fb.clear(c.dst);
        fb.blitTranslucent(CAMWriter::solid(1, 1, c.src), 3, 4);
        // The casts make the message show numbers, since a std::uint8_t streams as a character.
        EXPECT_EQ(pixelAt(fb, 3, 4), c.want) << int(c.src) << " over " << int(c.dst);
    }
}

TEST(FramebufferTest, TranslucentRuleForEverySourceAndDestination) {
    Framebuffer fb, want;
    CAMFrame one = CAMWriter::solid(1, 1, 0);
    for (int s = 0; s < 256; ++s)
        for (int d = 0; d < 256; ++d) {
            one.pixels[0] = static_cast<std::uint8_t>(s);
            // Both destinations are set again for each pair, because the previous copy may have
            // changed them.
            fb.pixels[0] = want.pixels[0] = static_cast<std::uint8_t>(d);
            fb.blitTranslucent(one, 0, 0);
            referenceBlit(want, one, 0, 0, true);
            ASSERT_EQ(fb.pixels[0], want.pixels[0]) << s << " over " << d;
        }
}

TEST(FramebufferTest, BlendTableValues) {
    const auto& t = Framebuffer::blendTable();
    int sum = 0;
    for (int i = 0; i < 32; ++i)
        for (int j = 0; j < 32; ++j) {
            sum += t[i][j];
            // The table's edges: source shade 0 gives the destination shade, shade 31 stays 31,
            // and over destination shade 0 the source shade is kept.
            EXPECT_EQ(t[0][j], j);
            EXPECT_EQ(t[31][j], 31);
            EXPECT_EQ(t[i][0], i);
        }
    EXPECT_EQ(t[16][1], 16);
    // Rows and the total from a one-off Python run of the same formula.
    const std::array<std::uint8_t, 32> row5 = {5,  6,  7,  7,  8,  9,  10, 11, 12, 13, 13, 14, 15, 16, 17, 17,
                                               18, 19, 20, 21, 22, 22, 23, 24, 25, 26, 27, 28, 28, 29, 30, 31};
    const std::array<std::uint8_t, 32> row20 = {20, 20, 21, 21, 21, 22, 22, 22, 23, 23, 24, 24, 24, 25, 25, 25,
                                                26, 26, 26, 27, 27, 27, 28, 28, 28, 29, 29, 30, 30, 30, 31, 31};
    EXPECT_EQ(t[5], row5);
    EXPECT_EQ(t[20], row20);
    // The sum takes in all 1024 entries, so a single changed value in a row not spelled out above
    // still shows.
    EXPECT_EQ(sum, 23747);
}

TEST(FramebufferTest, BlendTableIsBuiltOnceForAllThreads) {
    // Sized before the threads start and not resized later, so each thread can write its own slot
    // without a lock.
    std::vector<const Framebuffer::BlendTable*> seen(4);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &Framebuffer::blendTable(); });
    // The slots may be read only after the joins, which order the threads' writes before the
    // checks.
    for (auto& t : threads) t.join();
    for (const auto* p : seen) EXPECT_EQ(p, seen[0]);
    EXPECT_EQ((*seen[0])[5][12], 15);
}

TEST(FramebufferTest, CopiesMatchPixelByPixelClipping) {
    std::mt19937 rng(77);
    // Takes the remainder of the raw generator output, because the standard fixes that sequence
    // but not the results of its distribution classes.
    auto below = [&](std::uint32_t n) { return static_cast<std::int64_t>(rng() % n); };
    for (int round = 0; round < 300; ++round) {
        // Every fifth frame is a picture's width and lands on column 0, clipped at most above and below.
        const bool screenWide = round % 5 == 4;
        // Every tenth round can exceed the screen, up to 399 by 259, and most others stay below 40
        // each way. A draw of 0 gives a frame without pixels, which must copy nothing.
        const std::int64_t w = screenWide ? 320 : below(round % 10 == 0 ? 400 : 40);
        const std::int64_t h = below(round % 10 == 0 || screenWide ? 260 : 40);
        CAMFrame f = CAMWriter::solid(w, h, 0, below(100) - 50, below(100) - 50);
        // Colour 255 is drawn more often than chance would give, because the translucent copy
        // skips it.
        for (auto& p : f.pixels) p = static_cast<std::uint8_t>(below(4) == 0 ? 255 : below(256));
        for (auto& m : f.mask) m = below(4) != 0;
        Framebuffer fb;
        // About half the background lies in 128 to 159, so the blending branch is met often.
        for (auto& p : fb.pixels) p = static_cast<std::uint8_t>(below(2) ? 128 + below(32) : below(256));
        Framebuffer want = fb;
        // Using hotX as x cancels the hot spot: with hotX = -12 the left column lands on -12 + 12
        // = 0.
        const std::int64_t x = screenWide ? f.hotX : below(480) - 80, y = below(360) - 80;
        // Screen-wide rounds 4, 9, 14 and so on alternate between even and odd, so both kinds of
        // copy get them.
        const bool translucent = round % 2 == 1;
        referenceBlit(want, f, x, y, translucent);
        if (translucent)
            fb.blitTranslucent(f, x, y);
        else
            fb.blit(f, x, y);
        ASSERT_EQ(fb.pixels, want.pixels) << "round " << round << " at " << x << "," << y;
    }
}

TEST(FramebufferTest, EveryMaskedCopyPathKeepsThePlainRule) {
    using detail::MaskedRowPath;
    struct Case {
        std::int64_t n, offset; // run length and start within the buffers, so lanes meet every alignment
    };
    // Lengths sit on and beside multiples of 16 and 32, where a copy in blocks hands over to its
    // remainder. A run of 0 must write nothing.
    const std::vector<Case> cases = {{0, 0},  {1, 0},  {15, 1},  {16, 0},  {17, 3},   {31, 5},    {32, 0},
                                     {33, 7}, {47, 9}, {64, 31}, {65, 1},  {100, 13}, {320, 0},   {64000, 0}};
    std::mt19937 rng(5);
    for (const Case& c : cases) {
        // The bytes before the offset and the 40 after the run are compared too, so a write
        // outside the run shows up.
        const auto size = static_cast<std::size_t>(c.n + c.offset + 40);
        std::vector<std::uint8_t> src(size), mask(size), before(size);
        for (std::size_t i = 0; i < size; ++i) {
            src[i] = static_cast<std::uint8_t>(rng());
            before[i] = static_cast<std::uint8_t>(rng());
            // Any set byte keeps the pixel, not only 1.
            mask[i] = rng() % 3 == 0 ? 0 : static_cast<std::uint8_t>(1 + rng() % 255);
        }
        std::vector<std::uint8_t> want = before;
        for (std::int64_t i = c.offset; i < c.offset + c.n; ++i)
            if (mask[static_cast<std::size_t>(i)]) want[static_cast<std::size_t>(i)] = src[static_cast<std::size_t>(i)];
        for (const MaskedRowPath path : {MaskedRowPath::plain, MaskedRowPath::vector, MaskedRowPath::wide}) {
            // Each path starts from the same bytes, so one path's output cannot hide pixels that
            // the next fails to write.
            std::vector<std::uint8_t> dst = before;
            detail::maskedRow(path, dst.data() + c.offset, src.data() + c.offset, mask.data() + c.offset, c.n);
            ASSERT_EQ(dst, want) << "path " << static_cast<int>(path) << ", " << c.n << " pixels at " << c.offset;
        }
    }
}
