#pragma once

#include <vector>

#include "core/render/Camera.hpp"

// Projection onto the 320x200 screen through a level camera, and placing model points in the world.
namespace tarnveil::Scene {

constexpr double focal = 204.5;
constexpr double aspect = 0.833;
constexpr double centerX = 160.0;
constexpr double centerY = 100.0;

// (screen x, screen y, depth); nothing is rounded or clipped, a point in the camera plane gives infinities.
Vec3 project(const Vec3& point, const Camera& camera);

// Turns the points by `yaw` degrees about z, then moves them to `pos`.
std::vector<Vec3> place(const std::vector<Vec3>& points, const Vec3& pos, double yaw);

} // namespace tarnveil::Scene
