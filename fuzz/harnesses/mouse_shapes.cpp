/*
 * Reads the input as mouse shapes and draws each of them into a framebuffer at four places, some
 * with negative coordinates, so that clipping is exercised.
 */
#include "core/data/FormatError.hpp"
#include "core/data/Framebuffer.hpp"
#include "core/data/MouseShapes.hpp"
#include "fuzz/Harness.hpp"
#include "demo/FNTWriter.hpp"

using namespace tarnveil;

namespace mouse_shapes_harness {

namespace {

bool run(ByteView input) {
    try {
        const MouseShapes shapes(input);
        Framebuffer fb;
        // Ends one past the last shape; a file with no shapes still gets a draw of index 0.
        for (std::int64_t shape = 0; shape < static_cast<std::int64_t>(shapes.shapes.size()) + 1; ++shape)
            for (const auto& [x, y] : {std::pair{0, 0}, {319, 199}, {-5, 100}, {160, -3}})
                shapes.draw(shape, x, y, fb.pixels);
    } catch (const FormatError&) {
        return false;
    }
    return true;
}

std::vector<Bytes> seeds() {
    Bytes pixels(25);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i + 1);
    // Index 12 is the middle of the 5 by 5 shape, the only zero among its pixels.
    pixels[12] = 0;
    fixtures::FNTWriter w;
    w.headerA = 16;
    w.headerB = 14;
    w.add(5, 5, 3, 3, pixels).add(1, 1, 0, 0, {200}).add(3, 2, -1, 1, {1, 0, 2, 3, 0, 4});
    return {w.build()};
}

} // namespace

TARNVEIL_FUZZ_HARNESS("mouse_shapes", run, seeds);

} // namespace mouse_shapes_harness
