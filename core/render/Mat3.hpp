#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

namespace tarnveil {

// Points and directions in doubles; integer triples and matrices use 256 for 1.0.
using Vec3 = std::array<double, 3>;
using IVec3 = std::array<std::int32_t, 3>;
using IMat3 = std::array<IVec3, 3>;

// cos and sin of an angle in 1/256 of a full turn; the usual range -256...511 comes from a table.
std::pair<double, double> angleCosSin(int angle);

// An orientation: row k is local axis k in world coordinates; a limb extends along row 1.
struct Mat3 {
    std::array<Vec3, 3> r{};

    static const Mat3 identity;

    // Turned by `angle` (1/256 turn) about local axis 0, 1 or 2; angle 0 gives the matrix itself.
    Mat3 rotate(int angle, int axis) const;
    // The same turn by any angle in 1/256 turn, computed anew (items lying on the ground use exact degrees).
    Mat3 rotateByTurns(double angle, int axis) const;
    // Local to world: v.x·r0 + v.y·r1 + v.z·r2, the last two terms fused.
    Vec3 transform(const Vec3& v) const {
        Vec3 out;
        for (int k = 0; k < 3; ++k) out[k] = std::fma(v[2], r[2][k], std::fma(v[1], r[1][k], v[0] * r[0][k]));
        return out;
    }
    // World to local: (r0·v, r1·v, r2·v), plain products summed left to right.
    Vec3 apply(const Vec3& v) const {
        Vec3 out;
        for (int k = 0; k < 3; ++k) out[k] = r[k][0] * v[0] + r[k][1] * v[1] + r[k][2] * v[2];
        return out;
    }

    bool operator==(const Mat3&) const = default;
};

} // namespace tarnveil
