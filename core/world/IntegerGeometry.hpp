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
// d rounded to the nearest integer, halves to even, then as truncateToInt64.
inline std::int64_t roundToInt64(double d) { return truncateToInt64(std::nearbyint(d)); }
// -1, 0 or 1 by the sign of v.
inline std::int64_t signOf(std::int64_t v) { return (v > 0) - (v < 0); }
// The low 32 bits of v as a signed number.
inline std::int64_t low32Signed(std::int64_t v) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)));
}
// Whether two boxes, each given by its lowest and highest corner, overlap or touch.
inline bool boxesOverlap(const std::array<std::int64_t, 3>& alo, const std::array<std::int64_t, 3>& ahi,
                         const std::array<std::int64_t, 3>& blo, const std::array<std::int64_t, 3>& bhi) {
    for (int k = 0; k < 3; ++k)
        if (alo[k] > bhi[k] || blo[k] > ahi[k]) return false;
    return true;
}
// Each coordinate as truncateToInt64.
inline std::array<std::int64_t, 3> truncatedCorner(const std::array<double, 3>& v) {
    return {truncateToInt64(v[0]), truncateToInt64(v[1]), truncateToInt64(v[2])};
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
