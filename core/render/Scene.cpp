#include "core/render/Scene.hpp"

#include <cmath>

namespace tarnveil::Scene {

namespace {
// focal × aspect, kept as this exact double so projections match bit for bit.
constexpr double kVerticalScale = 170.3485;

double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
} // namespace

Vec3 project(const Vec3& point, const Camera& camera) {
    const Vec3 d{point[0] - camera.pos[0], point[1] - camera.pos[1], point[2] - camera.pos[2]};
    const double depth = dot(camera.rows[1], d);
    const double x = centerX + focal * dot(camera.rows[0], d) / depth;
    const double y = centerY - kVerticalScale * dot(camera.rows[2], d) / depth;
    return {x, y, depth};
}

std::vector<Vec3> place(const std::vector<Vec3>& points, const Vec3& pos, double yaw) {
    const double r = yaw * 0.017453292519943295;
    const double c = std::cos(r);
    const double s = std::sin(r);
    std::vector<Vec3> out;
    out.reserve(points.size());
    for (const Vec3& p : points)
        out.push_back({p[0] * c - p[1] * s + pos[0], p[0] * s + p[1] * c + pos[1], p[2] + pos[2]});
    return out;
}

} // namespace tarnveil::Scene
