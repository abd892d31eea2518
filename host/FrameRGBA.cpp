/*
 * Expands palette indices to RGBA through a table built once per frame.
 */
#include "host/FrameRGBA.hpp"

#include <array>
#include <cstring>

#include "core/data/Framebuffer.hpp"

namespace tarnveil::FrameRGBA {

void convert(const Framebuffer& frame, std::vector<std::uint8_t>& bytes) {
    if (bytes.size() != byteCount) bytes.assign(byteCount, 0);
    std::array<std::array<std::uint8_t, 4>, 256> colours;
    // Index 5 takes palette bytes 15 to 17. The output has room for exactly 64000 pixels, so the
    // frame must not hold more.
    for (std::size_t i = 0; i < 256; ++i)
        colours[i] = {frame.palette[3 * i], frame.palette[3 * i + 1], frame.palette[3 * i + 2], 255};
    std::uint8_t* out = bytes.data();
    for (std::uint8_t index : frame.pixels) {
        std::memcpy(out, colours[index].data(), 4);
        out += 4;
    }
}

} // namespace tarnveil::FrameRGBA
