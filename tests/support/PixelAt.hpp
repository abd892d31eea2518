#pragma once

#include <cstddef>
#include <cstdint>

#include "core/data/Framebuffer.hpp"
#include "core/render/HiResFrame.hpp"

namespace tarnveil::fixtures {

// The colour index at (x, y) of a frame, read without a bounds check: tests only look inside the frame.
inline std::uint8_t pixelAt(const Framebuffer& fb, std::int64_t x, std::int64_t y) {
    return fb.pixels[static_cast<std::size_t>(y * Framebuffer::width + x)];
}

inline std::uint8_t pixelAt(const HiResFrame& f, std::int64_t x, std::int64_t y) {
    return f.pixels[static_cast<std::size_t>(y * f.width() + x)];
}

} // namespace tarnveil::fixtures
