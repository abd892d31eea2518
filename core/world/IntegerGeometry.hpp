#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

// Fixed integer approximations of lengths and offsets, so that the same positions give the same numbers
// on every machine. Inputs far outside game coordinates wrap instead of overflowing.
namespace tarnveil {

// A double toward zero; NaN gives 0 and values beyond the range the nearest end.
inline std::int64_t truncateToInt64(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    if (d < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
}
// a / b rounded down (b > 0; b = 0 gives 0).
std::int64_t floorDiv(std::int64_t a, std::int64_t b);
// Largest + 3/8 − 1/32 of the middle + 1/4 of the smallest magnitude.
std::int64_t approxLength3(std::int64_t x, std::int64_t y, std::int64_t z);
// Floor of the square root; n below 2 (negative included) gives n.
std::int64_t isqrt(std::int64_t n);
// Length of (x, y) from squares without their low 8 bits: may be one below the true length.
std::int64_t intHypot(std::int64_t x, std::int64_t y);
// The centre of a span, (lo + hi) × 256 ÷ 512 toward zero, kept to its low 32 bits as a signed value.
std::int64_t halvedCentre(std::int64_t lo, std::int64_t hi);
// Scales by d / 512 through the game's fixed-point steps (d = 0 or 1 give zeros, d > 15360 or d < 0 × 7680).
std::vector<std::int64_t> scaleVector(std::span<const std::int64_t> v, std::int64_t d);
// Each element × a / b, truncating, in 32-bit steps (b = 0 gives zeros).
std::vector<std::int64_t> scaleVectorRatio(std::span<const std::int64_t> v, std::int64_t a, std::int64_t b);
// The point pushed out along the line from the centre to about `min` from it in whole units, height unchanged;
// unchanged when already that far.
std::array<double, 3> keepDistance2D(const std::array<double, 3>& point, const std::array<double, 3>& centre,
                                     std::int64_t min);

} // namespace tarnveil
