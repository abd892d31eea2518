#include "core/items/MotionCues.hpp"

#include "core/world/World.hpp"

namespace tarnveil {

// Cue streams arrive with the hands code.
void stepMotionCues(World& world, Figure& figure) {
    (void)world;
    (void)figure;
}

} // namespace tarnveil
