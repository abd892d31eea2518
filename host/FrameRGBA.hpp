#pragma once

#include <cstdint>
#include <vector>

namespace tarnveil {

struct Framebuffer;

// The 320 × 200 palette picture as red, green, blue, alpha bytes for a streaming texture.
namespace FrameRGBA {
inline constexpr std::size_t byteCount = 320 * 200 * 4;

// Resizes `bytes` only when it is not already one frame long, so a reused array is never reallocated.
void convert(const Framebuffer& frame, std::vector<std::uint8_t>& bytes);
} // namespace FrameRGBA

} // namespace tarnveil
