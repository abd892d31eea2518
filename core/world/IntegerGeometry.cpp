/*
 * Does distance, division and scaling work in integers, with products and sums wrapping instead of
 * overflowing. keepDistance2D measures with intHypot, which rests on isqrt; approxLength3 avoids
 * the root altogether. Rounding differs between functions, some truncating toward zero and some
 * shifting down, so they are not interchangeable for negative values.
 */
#include "core/world/IntegerGeometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/script/ScriptMath.hpp"

namespace tarnveil {

namespace {

using u64 = std::uint64_t;
using i64 = std::int64_t;

// Two's-complement wrapping, so that no input can overflow.
i64 shiftLeft(i64 v, int s) { return static_cast<i64>(static_cast<u64>(v) << s); }
// Negating in unsigned arithmetic gives the lowest int64 a correct magnitude of 2^63.
u64 magnitude(i64 v) { return v < 0 ? 0 - static_cast<u64>(v) : static_cast<u64>(v); }
// Keeps the low 24 bits as a signed number, so 8388608 becomes -8388608.
i64 wrap24(i64 v) { return shiftLeft(v, 40) >> 40; }

// Truncating division; a zero divisor gives 0.
i64 truncDiv(i64 a, i64 b) {
    if (b == 0) return 0;
    // The lowest int64 divided by -1 does not fit, so negation replaces the division.
    if (b == -1) return ScriptMath::sub(0, a);
    return a / b;
}

} // namespace

i64 floorDiv(i64 a, i64 b) {
    if (b == 0 || b == -1) return truncDiv(a, b);
    i64 q = a / b;
    // C++ division truncates, so an inexact quotient of mixed signs is one too high: -7 / 2 gives
    // -3 and becomes -4.
    if (a % b != 0 && (a < 0) != (b < 0)) --q;
    return q;
}

i64 approxLength3(i64 x, i64 y, i64 z) {
    u64 m[3] = {magnitude(x), magnitude(y), magnitude(z)};
    std::sort(m, m + 3, [](u64 p, u64 q) { return p > q; });
    const u64 a = m[0], b = m[1], c = m[2];
    // Largest plus about 11/32 of the middle plus a quarter of the smallest: 300, 400, 0 gives 400
    // + 75 + 37 - 9 = 503, against a true 500.
    return static_cast<i64>(a + (b >> 2) + (b >> 3) - (b >> 5) + (c >> 2));
}

i64 isqrt(i64 n) {
    if (n < 2) return n;
    const u64 un = static_cast<u64>(n);
    // The double may be off for large n, so the two loops settle on the exact floor.
    u64 r = static_cast<u64>(std::sqrt(static_cast<double>(n)));
    while (r * r > un) --r;
    while ((r + 1) * (r + 1) <= un) ++r;
    return static_cast<i64>(r);
}

i64 intHypot(i64 x, i64 y) {
    u64 a = magnitude(x), b = magnitude(y);
    // Two zeros would never grow past 4095, and the loop below would not end.
    if (a == 0 && b == 0) return 0;
    int up = 0;
    // Squares lose their low 8 bits later, so small inputs are enlarged first: 3 and 4 become 3072
    // and 4096 with up = 10, the root is 5120, and 5120 >> 10 is 5.
    while (a <= 4095 && b <= 4095) {
        if (2 * a > 4095 || 2 * b > 4095) {
            a *= 2;
            b *= 2;
            up += 1;
            break;
        }
        a *= 4;
        b *= 4;
        up += 2;
    }
    int down = 0;
    if (up == 0) {
        // At 262144 or less, the two reduced squares sum to at most 2^29, which fits 32 signed
        // bits.
        while (a > 262144 || b > 262144) {
            if ((a >> 1) > 262144 || (b >> 1) > 262144) {
                a >>= 2;
                b >>= 2;
                down += 2;
            } else {
                a >>= 1;
                b >>= 1;
                down += 1;
                break;
            }
        }
    }
    const i64 n = shiftLeft(low32Signed(static_cast<i64>(((a * a) >> 8) + ((b * b) >> 8))), 8);
    const i64 r = isqrt(n);
    return up > 0 ? r >> up : shiftLeft(r, down);
}

i64 halvedCentre(i64 lo, i64 hi) {
    // sum × 256 / 512 is sum / 2 toward zero for every sum whose product fits; the product never matters.
    return low32Signed(static_cast<i64>(static_cast<u64>(lo) + static_cast<u64>(hi)) / 2);
}

std::vector<i64> scaleVector(std::span<const i64> v, i64 d) {
    // The factor f / 256 comes to roughly d / 512: d = 512 gives k = 30, c = 7680, f = 256 and
    // leaves x unchanged. A negative d, or one above 15360, ends with c = 1.
    const i64 k = 15360 / (d == 0 ? 1 : d);
    const i64 c = 256 * k >= 2 ? 256 * k : 1;
    const i64 f = 1966080 / c;
    std::vector<i64> out;
    out.reserve(v.size());
    for (i64 x : v) out.push_back(low32Signed(ScriptMath::mul(x, f) >> 8));
    return out;
}

std::vector<i64> scaleVectorRatio(std::span<const i64> v, i64 a, i64 b) {
    const i64 divisor = ScriptMath::mul(b, 256);
    std::vector<i64> out;
    out.reserve(v.size());
    // Truncates toward zero, so 10 and -10 at 3/4 give 7 and -7; b = 0 gives zeros.
    for (i64 x : v) out.push_back(low32Signed(truncDiv(low32Signed(ScriptMath::mul(x, a)) * 256, divisor)));
    return out;
}

std::array<double, 3> keepDistance2D(const std::array<double, 3>& point, const std::array<double, 3>& centre,
                                     i64 min) {
    const i64 cx = truncateToInt64(centre[0]), cy = truncateToInt64(centre[1]);
    const i64 dx = ScriptMath::sub(cx, truncateToInt64(point[0]));
    const i64 dy = ScriptMath::sub(cy, truncateToInt64(point[1]));
    const i64 length = intHypot(dx, dy);
    if (length >= min) return point;
    // q is the stretch in sixteenths. For centre (0, 0), point (3, 4) and min 10, the length is 5,
    // q is 32, the offsets are -6 and -8, and the result is (6, 8).
    const i64 q = truncDiv(ScriptMath::mul(min, 16), length == 0 ? 1 : length);
    const i64 ox = wrap24(ScriptMath::mul(dx, q)) >> 4;
    const i64 oy = wrap24(ScriptMath::mul(dy, q)) >> 4;
    return {static_cast<double>(ScriptMath::sub(cx, ox)), static_cast<double>(ScriptMath::sub(cy, oy)),
            point[2]};
}

} // namespace tarnveil
