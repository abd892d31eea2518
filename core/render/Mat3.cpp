/*
 * Turns orientation matrices about one of their own axes, with angles in 1/256 of a full turn.
 * Both rotations mix two rows with a cosine and a sine and copy the third row unchanged. Integer
 * angles take the pair from a table built on first use; angles outside the table and fractional
 * ones compute it.
 */
#include "core/render/Mat3.hpp"

#include <cmath>
#include <numbers>

namespace tarnveil {

namespace {

constexpr int kCacheLow = -256;
constexpr int kCacheHigh = 511;

// An angle of 64 gives 2 · 64 · pi / 256, a quarter turn; doubling in 64 bits keeps large angles
// from overflowing.
double turnRadians(int angle) {
    return static_cast<double>(2 * static_cast<std::int64_t>(angle)) * std::numbers::pi * (1.0 / 256);
}

struct TurnTable {
    std::array<double, kCacheHigh - kCacheLow + 1> cos{};
    std::array<double, kCacheHigh - kCacheLow + 1> sin{};
    TurnTable() {
        for (int a = kCacheLow; a <= kCacheHigh; ++a) {
            cos[a - kCacheLow] = std::cos(turnRadians(a));
            sin[a - kCacheLow] = std::sin(turnRadians(a));
        }
    }
};

const TurnTable& turnTable() {
    static const TurnTable table;
    return table;
}

} // namespace

std::pair<double, double> angleCosSin(int angle) {
    if (angle >= kCacheLow && angle <= kCacheHigh) {
        const TurnTable& t = turnTable();
        return {t.cos[angle - kCacheLow], t.sin[angle - kCacheLow]};
    }
    const double r = turnRadians(angle);
    return {std::cos(r), std::sin(r)};
}

const Mat3 Mat3::identity{{Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}}};

Mat3 Mat3::rotate(int angle, int axis) const {
    if (angle == 0) return *this;
    auto [c, s] = angleCosSin(angle);
    // Axis 1 mixes rows 0 and 2, the reverse of the cyclic order 2, 0, so the sine changes sign.
    if (axis == 1) s = -s;
    const int i = axis == 0 ? 1 : 0;
    const int j = axis == 2 ? 1 : 2;
    Mat3 out = *this;
    // a and b refer to this matrix, not to out, so the second assignment still reads the unturned
    // row i.
    const Vec3& a = r[i];
    const Vec3& b = r[j];
    for (int k = 0; k < 3; ++k) {
        out.r[i][k] = c * a[k] + s * b[k];
        out.r[j][k] = c * b[k] - s * a[k];
    }
    return out;
}

Mat3 Mat3::rotateByTurns(double angle, int axis) const {
    if (angle == 0) return *this;
    const double theta = 2 * std::numbers::pi * angle / 256;
    const double c = std::cos(theta);
    const double s = axis == 1 ? -std::sin(theta) : std::sin(theta);
    const int i = axis == 0 ? 1 : 0;
    const int j = axis == 2 ? 1 : 2;
    Mat3 out = *this;
    for (int k = 0; k < 3; ++k) {
        out.r[i][k] = c * r[i][k] + s * r[j][k];
        out.r[j][k] = c * r[j][k] - s * r[i][k];
    }
    return out;
}

} // namespace tarnveil
