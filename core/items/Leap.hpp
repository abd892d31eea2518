#pragma once

#include <cstdint>
#include <optional>

#include "core/render/Mat3.hpp"
#include "core/script/ScriptValue.hpp"

namespace tarnveil {

class VelocityObject;
class World;

// LEAP: adds a launch of `speed` (script units, 100 = 2048 a tick) along the body's own orientation, or toward
// the target, tilted up by `pitch` degrees.
void leap(World& world, VelocityObject& body, std::int64_t pitch, std::int64_t speed, const std::optional<ScriptValue>& target);
// Adds row 1 of the launch matrix, turned toward row 2 by the pitch, at the speed, to the body's velocity.
void addLeapVelocity(World& world, VelocityObject& body, IMat3 matrix, std::int64_t pitch, std::int64_t speed);
// The vector scaled to length 256, rounded (halves to even); zeros for a zero vector.
IVec3 unitVector256(const Vec3& v);
// A row of doubles as 1/256 integers, rounded (halves to even).
IVec3 matrixRow256(const Vec3& row);

} // namespace tarnveil
