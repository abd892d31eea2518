#include "core/render/Scene.hpp"

#include <cmath>

namespace tarnveil::Scene {

std::vector<Vec3> place(const std::vector<Vec3>& points, const Vec3& pos, double yaw) {
    const double r = yaw * 0.017453292519943295;
    const double c = std::cos(r);
    const double s = std::sin(r);
    std::vector<Vec3> out(points.size());
    const Vec3* in = points.data();
    Vec3* placed = out.data();
    for (std::size_t i = 0; i < out.size(); ++i) {
        const Vec3& p = in[i];
        placed[i] = {p[0] * c - p[1] * s + pos[0], p[0] * s + p[1] * c + pos[1], p[2] + pos[2]};
    }
    return out;
}

} // namespace tarnveil::Scene
