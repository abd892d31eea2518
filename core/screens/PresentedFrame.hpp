#pragma once

#include <cstdint>
#include <span>

namespace tarnveil {

class World;

// Whether a frame's palette differs so much from the last one shown that the frame must be shown black once:
// some colour but the last moved by 13 or more 6-bit levels over its three channels. Palettes are followed
// only while the picture is shown (not fading or hidden).
bool paletteJumped(World& world, std::span<const std::uint8_t> palette);

// The palette index of the darkest colour (least R² + G² + B², the first on ties).
std::uint8_t darkestEntry(std::span<const std::uint8_t> palette);

} // namespace tarnveil
