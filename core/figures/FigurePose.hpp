#pragma once

#include <vector>

#include "core/render/Mat3.hpp"

namespace tarnveil {

// Per component the integer part of a + (b - a) × t, in doubles.
IVec3 lerpInt3(const IVec3& a, const IVec3& b, double t);
// lerpInt3 of each limb both lists have; angles blend straight, with no wrap at a full turn.
std::vector<IVec3> blendLimbs(double t, const std::vector<IVec3>& a, const std::vector<IVec3>& b);

} // namespace tarnveil
