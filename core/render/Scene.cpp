#include "core/render/Scene.hpp"

#include <cmath>
#include <cstring>

namespace tarnveil::Scene {

// Two points a step, each distance summed in the order of the plain formula, with no way out early: the
// rare figure too near costs a little more, every other one far less.
bool allAhead(std::span<const Vec3> points, const Camera& camera, double limit) {
    using Pair = double __attribute__((vector_size(16)));
    using Mask = std::int64_t __attribute__((vector_size(16)));
    const Vec3& a = camera.rows[1];
    const Vec3& c = camera.pos;
    // Two points are six doubles: (x0, y0), (z0, x1), (y1, z1).
    const Pair fromXY{c[0], c[1]}, fromZX{c[2], c[0]}, fromYZ{c[1], c[2]};
    const Pair aheadXY{a[0], a[1]}, aheadZX{a[2], a[0]}, aheadYZ{a[1], a[2]};
    const Pair least{limit, limit};
    Mask ahead = ~Mask{};
    static_assert(sizeof(Vec3) == 3 * sizeof(double));
    const auto* p = reinterpret_cast<const double*>(points.data());
    const std::size_t pairs = points.size() / 2;
    for (std::size_t i = 0; i < pairs; ++i, p += 6) {
        Pair xy, zx, yz;
        std::memcpy(&xy, p, sizeof xy);
        std::memcpy(&zx, p + 2, sizeof zx);
        std::memcpy(&yz, p + 4, sizeof yz);
        const Pair txy = (xy - fromXY) * aheadXY, tzx = (zx - fromZX) * aheadZX, tyz = (yz - fromYZ) * aheadYZ;
        const Pair x = __builtin_shufflevector(txy, tzx, 0, 3), y = __builtin_shufflevector(txy, tyz, 1, 2),
                   z = __builtin_shufflevector(tzx, tyz, 0, 3);
        ahead &= (x + y) + z > least;
    }
    bool all = ahead[0] && ahead[1];
    if (points.size() % 2) {
        const Vec3& v = points.back();
        all &= a[0] * (v[0] - c[0]) + a[1] * (v[1] - c[1]) + a[2] * (v[2] - c[2]) > limit;
    }
    return all;
}

void placeInto(std::span<const Vec3> points, const Vec3& pos, double yaw, std::vector<Vec3>& out) {
    const double r = yaw * 0.017453292519943295;
    const double c = std::cos(r);
    const double s = std::sin(r);
    out.resize(points.size());
    const Vec3* in = points.data();
    Vec3* placed = out.data();
    for (std::size_t i = 0; i < out.size(); ++i) {
        const Vec3& p = in[i];
        placed[i] = {p[0] * c - p[1] * s + pos[0], p[0] * s + p[1] * c + pos[1], p[2] + pos[2]};
    }
}

std::vector<Vec3> place(const std::vector<Vec3>& points, const Vec3& pos, double yaw) {
    std::vector<Vec3> out;
    placeInto(points, pos, yaw, out);
    return out;
}

} // namespace tarnveil::Scene
