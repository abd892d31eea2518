#include "core/items/Leap.hpp"

namespace tarnveil {

// Leaps arrive with item physics; until then the object keeps its velocity.
void leap(World& world, VelocityObject& object, std::int64_t a, std::int64_t b, const std::optional<ScriptValue>& target) {
    (void)world, (void)object, (void)a, (void)b, (void)target;
}

} // namespace tarnveil
