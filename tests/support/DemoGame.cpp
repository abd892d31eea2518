/*
 * Builds the small game with patterned 320 by 200 pictures as the backgrounds of CAM1, CAM2 and
 * CAM3. One generator makes all three with the same palette, and only the shift added to the
 * colour indices differs.
 */
#include "tests/support/DemoGame.hpp"

namespace tarnveil::fixtures {

namespace {

// Entry i is (5i, 5i + 21, 5i + 42) modulo 64: the three levels always differ.
CAMWriter patternRoom(std::size_t shift) {
    CAMWriter cam;
    cam.palette = Bytes(768, 0);
    // The modulo keeps each level within 0 to 63; entry 13 gives 65, 86 and 107, stored as 1, 22
    // and 43.
    for (std::size_t i = 0; i < 256; ++i)
        for (std::size_t c = 0; c < 3; ++c) cam.palette[3 * i + c] = static_cast<std::uint8_t>((5 * i + 21 * c) % 64);
    cam.entrySize = 21;
    CAMFrame frame = CAMWriter::solid(320, 200, 0);
    // The product term changes from one 16 by 16 block to the next, which breaks up the even slope
    // of the rest. At (16, 16) with shift 0 the index is 48 + 112 + 1 = 161.
    for (std::size_t y = 0; y < 200; ++y)
        for (std::size_t x = 0; x < 320; ++x)
            frame.pixels[y * 320 + x] = static_cast<std::uint8_t>((3 * x + 7 * y + (x / 16) * (y / 16) + shift) % 256);
    cam.add({frame}, "BACK");
    return cam;
}

} // namespace

GameBuilder demoGame() {
    GameBuilder g = GameBuilder::smallGame();
    // The shifts lie 85 apart modulo 256, so a given pixel has a different index in each of the
    // three rooms.
    g.rooms["CAM1"] = patternRoom(0);
    g.rooms["CAM2"] = patternRoom(85);
    g.rooms["CAM3"] = patternRoom(170);
    return g;
}

} // namespace tarnveil::fixtures
