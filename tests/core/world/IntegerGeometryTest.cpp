/*
 * Checks the integer arithmetic for distances, roots and vector scaling against tables of worked
 * values, with rounding, wrapping and the ends of the 64-bit range as the main concern. Several
 * calls near the end of a test ignore their result: there it matters only that extreme input is
 * computed without undefined behaviour, which shows best in a build with a sanitizer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/world/IntegerGeometry.hpp"

using namespace tarnveil;

namespace {

// The ends of the range are lopsided: -lo does not fit in 64 bits, so negating it or dividing it
// by -1 is where plain signed arithmetic overflows.
constexpr std::int64_t lo = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t hi = std::numeric_limits<std::int64_t>::max();

using V = std::vector<std::int64_t>;
using P = std::array<double, 3>;

} // namespace

// Rounds toward minus infinity, unlike the / operator: -257 / 256 is -2 and 7 / -2 is -4. A zero
// divisor gives 0, and lo / -1 wraps back to lo.
TEST(IntegerGeometryTest, FloorDiv) {
    const struct { std::int64_t a, b, expected; } cases[] = {
        {-1, 256, -1}, {-256, 256, -1}, {-257, 256, -2}, {255, 256, 0}, {256, 256, 1}, {0, 7, 0},
        {lo, 256, lo / 256}, {hi, 2, hi / 2},
        // Outside the data model, without overflow.
        {5, 0, 0}, {lo, -1, lo}, {7, -2, -4},
    };
    for (const auto& c : cases) EXPECT_EQ(floorDiv(c.a, c.b), c.expected) << c.a << " / " << c.b;
}

// An estimate and not the true length: (100, 100, 0) gives 134 where the root is about 141, and
// (100, 100, 100) gives 159 instead of about 173. Signs and the order of the axes do not change
// it.
TEST(IntegerGeometryTest, ApproxLength3) {
    const struct { std::int64_t x, y, z, expected; } cases[] = {
        {100, 0, 0, 100}, {0, 0, 100, 100}, {100, 100, 0, 134}, {100, 100, 100, 159}, {-3, 4, 0, 4},
        {0, -100, 100, 134}, {0, 0, 0, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(approxLength3(c.x, c.y, c.z), c.expected) << c.x << "," << c.y << "," << c.z;
    approxLength3(lo, hi, lo); // wraps, no overflow
}

// Rounds the root down and returns a negative number unchanged. 3037000499 is the largest whole
// root within 64 bits, and its square less one must give 3037000498; a plain double cannot tell
// such neighbours apart.
TEST(IntegerGeometryTest, Isqrt) {
    const struct { std::int64_t n, expected; } cases[] = {
        {15, 3}, {16, 4}, {17, 4}, {-5, -5}, {0, 0}, {1, 1}, {2, 1}, {3, 1},
        {999999999999999999, 999999999}, {hi, 3037000499}, {3037000499LL * 3037000499LL, 3037000499},
        {3037000499LL * 3037000499LL - 1, 3037000498},
    };
    for (const auto& c : cases) EXPECT_EQ(isqrt(c.n), c.expected) << c.n;
}

// The result may fall one short even for an exact length, as with (5000, 0), which gives 4999, so
// callers must not rely on equality.
TEST(IntegerGeometryTest, IntHypot) {
    const struct { std::int64_t x, y, expected; } cases[] = {
        {3, 4, 5}, {1, 0, 1}, {300, 400, 500}, {2047, 1, 2046}, {5000, 0, 4999}, {100000, 0, 100000},
        {0, 0, 0}, {-3, -4, 5}, {0, -10, 10}, {1000000, 0, 1000000},
    };
    for (const auto& c : cases) EXPECT_EQ(intHypot(c.x, c.y), c.expected) << c.x << "," << c.y;
    // Within game coordinates the result is the true length or one below it.
    for (std::int64_t x = -300000; x <= 300000; x += 7919)
        for (std::int64_t y = -300000; y <= 300000; y += 7577) {
            const auto exact = static_cast<std::int64_t>(std::floor(std::hypot(double(x), double(y))));
            const std::int64_t got = intHypot(x, y);
            EXPECT_LE(got, exact) << x << "," << y;
            // The allowed shortfall grows with the length: at (-300000, -300000) the exact value
            // is 424264, so anything from 424160 up passes.
            EXPECT_GE(got, exact - 1 - exact / 4096) << x << "," << y;
        }
    for (auto [x, y] : {std::pair{lo, lo}, std::pair{hi, lo}, std::pair{hi, std::int64_t(0)}}) intHypot(x, y);
}

// 512 leaves the vector as it is, 256 halves it and 1024 doubles it. Both 20000 and -5 end at the
// factor 7680, so the last case makes 7680000000, which wraps to -909934592.
TEST(IntegerGeometryTest, ScaleVector) {
    const struct { V v; std::int64_t d; V expected; } cases[] = {
        {{100, -100, 7}, 256, {50, -50, 3}}, {{100}, 1024, {200}}, {{1, -1}, 20000, {7680, -7680}},
        {{100, -3}, 512, {100, -3}}, {{100, -3}, 0, {0, 0}}, {{100}, 1, {0}}, {{2}, -5, {15360}},
        {{}, 256, {}},
        // Wrapped to 32 bits.
        {{1000000}, 20000, {static_cast<std::int32_t>(static_cast<std::uint32_t>(7680000000LL))}},
    };
    for (const auto& c : cases) EXPECT_EQ(scaleVector(c.v, c.d), c.expected) << c.d;
    scaleVector(V{lo, hi}, 20000);
    scaleVector(V{1}, lo);
}

// Multiplies first and then divides, cutting toward zero: 7 * 3 / 2 is 10 and -7 * 3 / 2 is -10. A
// zero divisor gives 0.
TEST(IntegerGeometryTest, ScaleVectorRatio) {
    const struct { V v; std::int64_t a, b; V expected; } cases[] = {
        {{100, -101}, 1, 2, {50, -50}}, {{7, -7}, 3, 2, {10, -10}}, {{5}, 1, -2, {-2}}, {{5}, 1, 0, {0}},
        {{0x40000000}, 4, 1, {0}}, // the product wraps to 32 bits first
    };
    for (const auto& c : cases) EXPECT_EQ(scaleVectorRatio(c.v, c.a, c.b), c.expected) << c.a << "/" << c.b;
    scaleVectorRatio(V{lo, hi}, hi, lo);
    scaleVectorRatio(V{hi}, 1, std::int64_t(1) << 56); // the divisor wraps to zero
}

// Works in whole units as soon as the point must move: (13, 24) lies (3, 4) from the centre, a
// length of 5, so a minimum of 50 makes that (30, 40) and the point (40, 60). At the centre there
// is no direction to push in, so the point stays. The height is kept.
TEST(IntegerGeometryTest, KeepDistance2D) {
    const struct { P point, centre; std::int64_t min; P expected; } cases[] = {
        {{10, 0, 5}, {0, 0, 0}, 100, {100, 0, 5}},
        {{0, -10, 5}, {0, 0, 0}, 100, {0, -100, 5}},
        {{150, 0, 5}, {0, 0, 0}, 100, {150, 0, 5}},
        {{100.75, 0.5, 5}, {0, 0, 0}, 100, {100.75, 0.5, 5}}, // already far enough: untouched, fractions kept
        {{0, 0, 9}, {0, 0, 0}, 100, {0, 0, 9}},
        {{12.9, 20.2, -3}, {12.2, 20.7, 0}, 50, {12, 20, -3}}, // at the centre in whole units
        {{13, 24, 1}, {10, 20, 0}, 50, {40, 60, 1}},
    };
    for (const auto& c : cases) {
        const P got = keepDistance2D(c.point, c.centre, c.min);
        EXPECT_EQ(got, c.expected) << c.point[0] << "," << c.point[1];
    }
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    keepDistance2D({nan, inf, 0}, {-inf, 1e300, 0}, 100);
    keepDistance2D({0, 0, 0}, {1, 1, 0}, hi);
}

// Values outside the range stop at its ends and NaN becomes 0, since a plain cast of them is
// undefined in C++. 2^63 is one more than hi and gives hi, while -2^63 fits exactly.
TEST(IntegerGeometryTest, TruncateToInt64) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct { double d; std::int64_t expected; } cases[] = {
        {2.9, 2}, {-2.9, -2}, {-0.5, 0}, {std::numeric_limits<double>::quiet_NaN(), 0}, {inf, hi}, {-inf, lo},
        {1e300, hi}, {-9223372036854775808.0, lo}, {9223372036854775808.0, hi},
    };
    for (const auto& c : cases) EXPECT_EQ(truncateToInt64(c.d), c.expected) << c.d;
}
