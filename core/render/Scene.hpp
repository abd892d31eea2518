#pragma once

#include <array>
#include <cstddef>
#include <limits>
#include <span>
#include <vector>

#include "core/render/Camera.hpp"

// Projection onto the 320x200 screen through a level camera, and placing model points in the world.
namespace tarnveil::Scene {

constexpr double focal = 204.5;
constexpr double aspect = 0.833;
constexpr double centerX = 160.0;
constexpr double centerY = 100.0;

// focal × aspect, kept as this exact double so projections match bit for bit.
constexpr double verticalScale = 170.3485;

// A figure, fragment or stage model with a point this near the camera, or behind it, is left out whole rather
// than clipped.
constexpr double nearLimit = 200;

// (screen x, screen y, depth); nothing is rounded or clipped, a point in the camera plane gives infinities.
// Inline, as every figure vertex of every frame goes through it.
inline Vec3 project(const Vec3& point, const Camera& camera) {
    const Vec3 d{point[0] - camera.pos[0], point[1] - camera.pos[1], point[2] - camera.pos[2]};
    const auto dot = [&d](const Vec3& row) { return row[0] * d[0] + row[1] * d[1] + row[2] * d[2]; };
    const double depth = dot(camera.rows[1]);
    const double x = centerX + focal * dot(camera.rows[0]) / depth;
    const double y = centerY - verticalScale * dot(camera.rows[2]) / depth;
    return {x, y, depth};
}

// The farthest and nearest of some depths, NaN left out; with none, -inf and +inf.
struct DepthSpan {
    double farthest = -std::numeric_limits<double>::infinity();
    double nearest = std::numeric_limits<double>::infinity();
};

// project of every point into `out`, bit for bit, two points at a time: a figure's vertices every frame. Gives
// the span of their depths, found on the way while the depths are at hand.
inline DepthSpan projectAll(const Vec3* points, std::size_t count, const Camera& camera, Vec3* out) {
    using Pair = double __attribute__((vector_size(16)));
    const Vec3 pos = camera.pos;
    const std::array<Vec3, 3> rows = camera.rows;
    const auto dot = [&rows](int r, Pair x, Pair y, Pair z) {
        return rows[r][0] * x + rows[r][1] * y + rows[r][2] * z;
    };
    DepthSpan span;
    Pair far{span.farthest, span.farthest}, near{span.nearest, span.nearest};
    std::size_t v = 0;
    for (; v + 1 < count; v += 2) {
        const Vec3& a = points[v];
        const Vec3& b = points[v + 1];
        const Pair x = Pair{a[0], b[0]} - pos[0], y = Pair{a[1], b[1]} - pos[1], z = Pair{a[2], b[2]} - pos[2];
        const Pair depth = dot(1, x, y, z);
        const Pair sx = centerX + focal * dot(0, x, y, z) / depth;
        const Pair sy = centerY - verticalScale * dot(2, x, y, z) / depth;
        out[v] = {sx[0], sy[0], depth[0]};
        out[v + 1] = {sx[1], sy[1], depth[1]};
        // A comparison with NaN is false, so NaN keeps what was found.
        far = depth > far ? depth : far;
        near = depth < near ? depth : near;
    }
    if (v < count) {
        out[v] = project(points[v], camera);
        far[0] = out[v][2] > far[0] ? out[v][2] : far[0];
        near[0] = out[v][2] < near[0] ? out[v][2] : near[0];
    }
    span.farthest = far[1] > far[0] ? far[1] : far[0];
    span.nearest = near[1] < near[0] ? near[1] : near[0];
    return span;
}

// Whether every point lies more than `limit` ahead of the camera (a NaN distance does not).
bool allAhead(std::span<const Vec3> points, const Camera& camera, double limit);

// Turns the points by `yaw` degrees about z, then moves them to `pos`.
std::vector<Vec3> place(const std::vector<Vec3>& points, const Vec3& pos, double yaw);
// The same into `out`, whose room is kept: a list placed every frame is not allocated afresh each time.
void placeInto(std::span<const Vec3> points, const Vec3& pos, double yaw, std::vector<Vec3>& out);

} // namespace tarnveil::Scene
