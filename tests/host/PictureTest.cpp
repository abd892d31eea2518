/*
 * Checks the two stages that put a game frame in a window: turning palette indices into RGBA
 * bytes, and working out where the picture sits. The conversion fills a buffer owned by the
 * caller, which can be passed in again for the next frame. The layout takes the largest scale that
 * fits, centres the picture and maps points both ways between window and game pixels. Points
 * outside the picture, and sizes that leave no finite picture, give no result.
 */
#include <gtest/gtest.h>

#include "core/data/Framebuffer.hpp"
#include "host/FrameRGBA.hpp"
#include "host/PictureLayout.hpp"
#include "tests/support/NonFinite.hpp"

using namespace tarnveil;
using tarnveil::fixtures::inf;
using tarnveil::fixtures::notANumber;

namespace {
using Rect = PictureLayout::Rect;
using GamePixel = PictureLayout::GamePixel;
using WindowPoint = PictureLayout::WindowPoint;
} // namespace

TEST(FrameRGBATest, ConvertsThroughThePaletteAndReusesTheArray) {
    auto frame = std::make_unique<Framebuffer>();
    // The cast wraps the product at 256, and the step of 7 makes neighbouring palette bytes
    // differ, so swapped colour channels would show up.
    for (std::size_t i = 0; i < 768; ++i) frame->palette[i] = static_cast<std::uint8_t>(i * 7);
    for (std::size_t i = 0; i < Framebuffer::pixelCount; ++i) frame->pixels[i] = static_cast<std::uint8_t>(i % 251);

    // Starting with the wrong size and contents shows that convert resizes the buffer itself, to
    // 320 * 200 pixels of 4 bytes, which is 256000.
    std::vector<std::uint8_t> bytes(5, 9);
    FrameRGBA::convert(*frame, bytes);
    ASSERT_EQ(bytes.size(), 256000u);
    for (std::size_t pixel : {std::size_t{0}, std::size_t{1}, std::size_t{319}, std::size_t{320}, std::size_t{63999}}) {
        const std::size_t index = frame->pixels[pixel];
        EXPECT_EQ(bytes[4 * pixel], frame->palette[3 * index]) << pixel;
        EXPECT_EQ(bytes[4 * pixel + 1], frame->palette[3 * index + 1]) << pixel;
        EXPECT_EQ(bytes[4 * pixel + 2], frame->palette[3 * index + 2]) << pixel;
        EXPECT_EQ(bytes[4 * pixel + 3], 255) << pixel;
    }

    // The buffer already has the right size, so a second conversion must write in place; an
    // unchanged address shows that no new allocation was made.
    const std::uint8_t* storage = bytes.data();
    frame->pixels.fill(0);
    frame->palette[0] = 1;
    frame->palette[1] = 2;
    frame->palette[2] = 3;
    FrameRGBA::convert(*frame, bytes);
    EXPECT_EQ(bytes.data(), storage);
    EXPECT_EQ(bytes.size(), 256000u);
    EXPECT_EQ((std::vector<std::uint8_t>(bytes.end() - 4, bytes.end())), (std::vector<std::uint8_t>{1, 2, 3, 255}));
}

TEST(PictureLayoutTest, ScaleAndRect) {
    const struct {
        double width, height;
        bool correct;
        double scale;
        Rect rect;
    } cases[] = {
        {960, 720, true, 3.0, {0, 0, 960, 720}},
        {1280, 720, true, 3.0, {160, 0, 960, 720}},
        {1280, 800, false, 4.0, {0, 0, 1280, 800}},
        {960, 1000, true, 3.0, {0, 140, 960, 720}},
    };
    // The scale is the smaller of width / 320 and height / (200 * aspectY). For 1280 by 720 with
    // correction that is min(4, 720 / 240) = 3, so the picture is 960 wide and the spare 320 is
    // split into margins of 160.
    for (const auto& c : cases) {
        const PictureLayout layout(c.width, c.height, c.correct);
        EXPECT_EQ(layout.aspectY, c.correct ? 1.2 : 1.0);
        EXPECT_DOUBLE_EQ(layout.scale(), c.scale) << c.width << "x" << c.height;
        const Rect rect = layout.rect();
        EXPECT_DOUBLE_EQ(rect.x, c.rect.x);
        EXPECT_DOUBLE_EQ(rect.y, c.rect.y);
        EXPECT_DOUBLE_EQ(rect.w, c.rect.w);
        EXPECT_DOUBLE_EQ(rect.h, c.rect.h);
    }
    EXPECT_EQ(PictureLayout(960, 720, true), PictureLayout(960, 720, true));
    EXPECT_NE(PictureLayout(960, 720, true), PictureLayout(960, 720, false));
}

TEST(PictureLayoutTest, GamePoints) {
    // At scale 3 a game pixel covers 3 by 3.6 window units. The right and bottom edges are
    // exclusive, so 959.9 falls in column 319 but 960 is outside. A point at -0.1 has to be
    // rejected before truncation, which would turn it into column 0.
    const PictureLayout layout(960, 720, true);
    const PictureLayout wide(1280, 720, true);
    const PictureLayout empty(0, 0, true);
    const struct {
        const PictureLayout* layout;
        double x, y;
        std::optional<GamePixel> expected;
    } cases[] = {
        {&layout, 959.9, 719.9, GamePixel{319, 199}},
        {&layout, 0, 0, GamePixel{0, 0}},
        {&layout, 1.5, 1.8, GamePixel{0, 0}},
        {&layout, 3.0, 3.6, GamePixel{1, 1}},
        {&layout, 960, 0, std::nullopt},
        {&layout, 0, 720, std::nullopt},
        {&layout, -0.1, 10, std::nullopt},
        {&wide, 100, 300, std::nullopt},
        {&wide, 160, 0, GamePixel{0, 0}},
        {&wide, 1119.9, 300, GamePixel{319, 83}},
        {&empty, 0, 0, std::nullopt},
        {&layout, notANumber, 10, std::nullopt},
        {&layout, 10, inf, std::nullopt},
        {&layout, -inf, 10, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(c.layout->gamePoint(c.x, c.y), c.expected) << c.x << ", " << c.y;
}

TEST(PictureLayoutTest, WindowPoints) {
    const PictureLayout layout(960, 720, true);
    // The result is the centre of the game pixel, (0.5 * 3, 0.5 * 3.6), not its corner, so passing
    // it back to gamePoint lands in the same pixel even with slight rounding.
    auto origin = layout.windowPoint(0, 0);
    ASSERT_TRUE(origin);
    EXPECT_DOUBLE_EQ(origin->x, 1.5);
    EXPECT_DOUBLE_EQ(origin->y, 1.8);
    auto corner = PictureLayout(1280, 720, true).windowPoint(319, 199);
    ASSERT_TRUE(corner);
    EXPECT_DOUBLE_EQ(corner->x, 160 + 319.5 * 3);
    EXPECT_DOUBLE_EQ(corner->y, 199.5 * 3.6);

    // One bad dimension is enough: with width 0 the scale is 0, although a height of 720 alone
    // would allow 3.6. Both mappings must refuse such sizes, since gamePoint would otherwise
    // divide by a zero or non-finite scale.
    for (const PictureLayout& unusable : {PictureLayout(0, 0, true), PictureLayout(0, 720, false),
                                          PictureLayout(-5, 720, true), PictureLayout(notANumber, 720, true),
                                          PictureLayout(inf, inf, true)}) {
        EXPECT_EQ(unusable.windowPoint(0, 0), std::nullopt) << unusable.width << "x" << unusable.height;
        EXPECT_EQ(unusable.gamePoint(0, 0), std::nullopt) << unusable.width << "x" << unusable.height;
    }
    // An infinite width still has a finite scale; the picture has no finite place in it.
    EXPECT_EQ(PictureLayout(inf, 720, true).windowPoint(0, 0), std::nullopt);
}
