#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

// The player's gamma setting (0…100, 30 neutral) as a shift of 6-bit colour levels.
namespace tarnveil::Gamma {

// The level shift of a setting; a setting outside 0…100 counts as its nearest end.
std::int64_t offset(std::int64_t gamma);
// Every 8-bit level through the shift, by way of its 6-bit level rounded up.
std::array<std::uint8_t, 256> lut(std::int64_t gamma);
std::vector<std::uint8_t> apply(std::span<const std::uint8_t> palette, std::int64_t gamma);

} // namespace tarnveil::Gamma
