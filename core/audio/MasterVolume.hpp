#pragma once

#include <cstdint>
#include <vector>

// The level table every effect volume passes through.
namespace tarnveil::MasterVolume {

// 256 entries for an effect level 0-100: all 0 below 1, else i * min(level * 255 / 100, 255) >> 8
// (level 100 maps 255 to 254).
std::vector<int> table(std::int64_t level);

} // namespace tarnveil::MasterVolume
