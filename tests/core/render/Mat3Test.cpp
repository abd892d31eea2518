/*
 * Pins down the arithmetic of a 3x3 matrix and its angle table to the last bit where rounding
 * matters. Angles are integers with 256 to a full turn. The two vector products differ both in
 * layout, by columns or by rows, and in rounding, fused or plain, so neither can replace the
 * other.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/render/Mat3.hpp"

using namespace tarnveil;

namespace {

void expectNear(const Vec3& a, const Vec3& b, double tolerance = 1e-12) {
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], b[k], tolerance) << "component " << k;
}

const double kTiny = std::ldexp(1.0, -30); // (1 + t)(1 - t) = 1 - 2^-60 rounds to 1 unless fused

} // namespace

TEST(Mat3Test, TurnCosinesAndSines) {
    for (int a : {-256, -1, 0, 1, 64, 100, 511}) {
        // The comparison below is exact, so this product must round as the tested code's does;
        // regrouping the factors could change the last bit.
        const double r = static_cast<double>(2 * a) * std::numbers::pi * (1.0 / 256);
        EXPECT_EQ(angleCosSin(a), std::make_pair(std::cos(r), std::sin(r))) << a;
    }
    const auto [c90, s90] = angleCosSin(64);
    // Pi is rounded in a double, so the cosine of a quarter turn comes out near 6e-17, not 0,
    // while the sine rounds to exactly 1.
    EXPECT_NEAR(c90, 0.0, 1e-15);
    EXPECT_EQ(s90, 1.0);
    // Outside the cached range the values are computed directly.
    const double fourPi = 1024.0 * std::numbers::pi * (1.0 / 256);
    EXPECT_EQ(angleCosSin(512), std::make_pair(std::cos(fourPi), std::sin(fourPi)));
    EXPECT_EQ(angleCosSin(-257).second, std::sin(-514.0 * std::numbers::pi * (1.0 / 256)));
}

TEST(Mat3Test, RotationTurnsTwoRows) {
    EXPECT_EQ(Mat3::identity.rotate(0, 1), Mat3::identity);
    const struct {
        int axis;
        Mat3 expected;
    } cases[] = {
        {0, {{Vec3{1, 0, 0}, Vec3{0, 0, 1}, Vec3{0, -1, 0}}}},
        {1, {{Vec3{0, 0, -1}, Vec3{0, 1, 0}, Vec3{1, 0, 0}}}}, // the sine is negated about axis 1
        {2, {{Vec3{0, 1, 0}, Vec3{-1, 0, 0}, Vec3{0, 0, 1}}}},
    };
    for (const auto& c : cases) {
        // 64 is a quarter turn. Starting from identity, the row with the axis's index stays and
        // the other two swap, one of them with its sign changed.
        const Mat3 m = Mat3::identity.rotate(64, c.axis);
        for (int row = 0; row < 3; ++row) expectNear(m.r[row], c.expected.r[row], 1e-15);
    }
}

TEST(Mat3Test, TransformFusesTheSecondAndThirdTerms) {
    Mat3 m;
    m.r = {Vec3{-1, 0, 0}, Vec3{1 - kTiny, 0, 0}, Vec3{0, 0, 0}};
    // x·r0 = -1 exactly, then fma(y, r1, -1) keeps the 2^-60 that a rounded product would lose.
    EXPECT_EQ(m.transform({1, 1 + kTiny, 0})[0], -std::ldexp(1.0, -60));
    m.r = {Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{1 - kTiny, 0, 0}};
    EXPECT_EQ(m.transform({0, -1, 1 + kTiny})[0], -std::ldexp(1.0, -60));
    m.r = {Vec3{2, 3, 5}, Vec3{7, 11, 13}, Vec3{17, 19, 23}};
    // The vector weights the rows: the first component is 1*2 + 10*7 + 100*17 = 1772.
    EXPECT_EQ(m.transform({1, 10, 100}), (Vec3{1772, 2013, 2435}));
}

// This holds only while the compiler does not contract a product and a sum into one fused
// operation.
TEST(Mat3Test, ApplyMultipliesPlainly) {
    Mat3 m;
    m.r = {Vec3{1 + kTiny, -1, 0}, Vec3{0, 0, 0}, Vec3{0, 0, 0}};
    // The rounded product 1 minus 1 is exactly 0; a fused product would leave -2^-60.
    EXPECT_EQ(m.apply({1 - kTiny, 1, 0})[0], 0.0);
    m.r = {Vec3{2, 3, 5}, Vec3{7, 11, 13}, Vec3{17, 19, 23}};
    // Here each row is dotted with the vector: 2*1 + 3*10 + 5*100 = 532, where transform gives
    // 1772 for the same input.
    EXPECT_EQ(m.apply({1, 10, 100}), (Vec3{532, 1417, 2507}));
}
