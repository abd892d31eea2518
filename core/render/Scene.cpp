#include "core/render/Scene.hpp"

#include <cmath>

namespace tarnveil::Scene {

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
