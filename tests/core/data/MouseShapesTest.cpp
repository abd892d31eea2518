/*
 * Reads a two-shape mouse file built by FNTWriter and draws the shapes into a framebuffer of 320 ×
 * 200 pixels. Numbered pixels show which part of a shape lands where, and counting the untouched
 * background shows that nothing else was written.
 */
#include <gtest/gtest.h>

#include "core/data/MouseShapes.hpp"
#include "demo/FNTWriter.hpp"
#include "tests/support/PixelAt.hpp"

using namespace tarnveil;
using tarnveil::fixtures::FNTWriter;
using tarnveil::fixtures::pixelAt;

namespace {

// Shape 0: 5 × 5 with pixel values 1 … 25 and a transparent centre, hot spot (3, 3).
MouseShapes shapes() {
    Bytes pixels(25);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i + 1);
    // Index 12 is row 2, column 2 of the 5 × 5 shape. Value 0 marks it as transparent.
    pixels[12] = 0;
    FNTWriter w;
    w.headerA = 16;
    w.headerB = 14;
    w.add(5, 5, 3, 3, pixels).add(1, 1, 0, 0, {200});
    return MouseShapes(w.build());
}

} // namespace

TEST(MouseShapesTest, ReadsTheBoxAndShapes) {
    const MouseShapes s = shapes();
    EXPECT_EQ(s.boxWidth, 16);
    EXPECT_EQ(s.boxHeight, 14);
    ASSERT_EQ(s.shapes.size(), 2u);
    EXPECT_EQ(s.shapes[MouseShapes::arrow].xOrigin, 3);
    EXPECT_EQ(s.shapes[MouseShapes::marker].rows[0], Bytes{200});
    EXPECT_EQ(MouseShapes::hourglass, 2);
    EXPECT_THROW(MouseShapes(Bytes(5, 0)), FormatError);
}

TEST(MouseShapesTest, DrawsAroundTheHotSpotAndClips) {
    const MouseShapes s = shapes();
    Framebuffer fb;
    fb.clear(50);
    s.draw(MouseShapes::arrow, 0, 0, fb.pixels); // the first three rows and columns fall off
    // Shape pixel (3, 3) lands on the screen's corner: 3 * 5 + 3 + 1 = 19.
    EXPECT_EQ(pixelAt(fb, 0, 0), 19);
    EXPECT_EQ(pixelAt(fb, 1, 1), 25);
    EXPECT_EQ(pixelAt(fb, 2, 0), 50);
    EXPECT_EQ(std::count(fb.pixels.begin(), fb.pixels.end(), 50), 64000 - 4);

    fb.clear(50);
    s.draw(MouseShapes::arrow, 319, 199, fb.pixels);
    EXPECT_EQ(pixelAt(fb, 316, 196), 1);
    EXPECT_EQ(pixelAt(fb, 318, 198), 50); // the transparent centre keeps what was there
    EXPECT_EQ(pixelAt(fb, 319, 199), 19);
    // The top left corner is at 319 - 3 and 199 - 3, so 4 × 4 pixels are visible, less the
    // transparent one: 15.
    EXPECT_EQ(std::count(fb.pixels.begin(), fb.pixels.end(), 50), 64000 - 15);

    fb.clear(50);
    // Numbers outside the two loaded shapes draw nothing, even 2, which is the value of hourglass.
    for (std::int64_t shape : {-1, 2, 99}) s.draw(shape, 100, 100, fb.pixels);
    EXPECT_EQ(std::count(fb.pixels.begin(), fb.pixels.end(), 50), 64000);
}
