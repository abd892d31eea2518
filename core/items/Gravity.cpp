#include "core/items/Gravity.hpp"

#include "core/world/World.hpp"

namespace tarnveil {

// Floors, falls and movement arrive with the physics code.
void stepGravity(World& world, Figure& figure) {
    (void)world;
    (void)figure;
}

} // namespace tarnveil
