#pragma once

#include <cstdint>
#include <optional>

#include "core/script/ScriptValue.hpp"

namespace tarnveil {

class VelocityObject;
class World;

// LEAP: a ballistic jump of the object toward the target (or straight on without one).
void leap(World& world, VelocityObject& object, std::int64_t a, std::int64_t b, const std::optional<ScriptValue>& target);

} // namespace tarnveil
