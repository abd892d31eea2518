#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/data/Bytes.hpp"

// Brings upscaled RGB art back to the game's palette so it keeps the look of the source art. Images are
// row-major; sizes that do not match their width and height throw std::invalid_argument.
namespace tarnveil::PixelFilter {

// Per palette entry the first entry of the same colour; the palette holds 768 bytes.
std::vector<int> canon(ByteView palette);

// An index image (w·f) × (h·f) whose every pixel is an index of its source pixel's 3×3 neighbourhood, the
// source index itself in the (f·f) ÷ 2 pixels of each block that fit it best. `guide` holds three signed
// values per enlarged pixel; a neighbour that is not `solid` counts as the centre.
std::vector<int> constrain(std::span<const int> src, std::int64_t width, std::int64_t height,
                           std::span<const std::int32_t> guide, ByteView palette,
                           const std::optional<std::vector<bool>>& solid, std::int64_t factor);

// Transparent pixels take the colour of solid neighbours, pass by pass, wrapping round the edges as tiles do.
Bytes dilate(Bytes rgb, const std::vector<bool>& solid, std::int64_t width, std::int64_t height);

// Scale2x with clamped edges: twice the width and twice the height.
Bytes scale2x(ByteView image, std::int64_t width, std::int64_t height);

// Grows lo…hi (0 ≤ lo ≤ hi ≤ limit) to whole 32-pixel tiles, upward first, never past 0…limit.
std::pair<std::int64_t, std::int64_t> tileRange(std::int64_t lo, std::int64_t hi, std::int64_t limit);

// length × factor, or std::invalid_argument for a factor below 1, a negative length or an overflow.
std::int64_t enlargedLength(std::int64_t length, std::int64_t factor);

// width × height, or std::invalid_argument when either is negative or the product is out of proportion.
std::size_t pixelCount(std::int64_t width, std::int64_t height);

} // namespace tarnveil::PixelFilter
