#pragma once

#include <cstdint>

// Script integers are signed 64-bit and wrap on overflow; the arithmetic runs on unsigned values so that
// wrapping is defined.
namespace tarnveil::ScriptMath {

inline std::int64_t add(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}
inline std::int64_t sub(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}
inline std::int64_t mul(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b));
}
inline std::int64_t neg(std::int64_t a) { return sub(0, a); }
// For ticks: a sum past either end stops there, so the far future never wraps round into the past.
inline std::int64_t addSaturating(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? INT64_MAX : INT64_MIN;
    return sum;
}
// Toward zero; 0 for a zero divisor; the smallest integer divided by -1 stays the smallest integer.
inline std::int64_t divide(std::int64_t a, std::int64_t b) {
    if (b == 0) return 0;
    if (a == INT64_MIN && b == -1) return INT64_MIN;
    return a / b;
}
// With the sign of a; 0 for a zero divisor and for the smallest integer modulo -1.
inline std::int64_t remainder(std::int64_t a, std::int64_t b) {
    if (b == 0 || (a == INT64_MIN && b == -1)) return 0;
    return a % b;
}

// The 16-bit game's views of a script integer, cut on the unsigned value so that no width overflows.
inline std::int64_t low16(std::int64_t a) { return static_cast<std::uint16_t>(static_cast<std::uint64_t>(a)); }
inline std::int64_t low16Signed(std::int64_t a) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint64_t>(a)));
}
inline std::int64_t low8Signed(std::int64_t a) {
    return static_cast<std::int8_t>(static_cast<std::uint8_t>(static_cast<std::uint64_t>(a)));
}

} // namespace tarnveil::ScriptMath
