#include "core/figures/Missile.hpp"

#include "core/world/World.hpp"

namespace tarnveil {

// Flight, cargo and hits arrive with the missile code.
void Missile::update(World& world) { (void)world; }

void stepMissileFlight(World& world, Missile& missile) {
    (void)world;
    (void)missile;
}

void stepMissileCargo(World& world, Missile& missile) {
    (void)world;
    (void)missile;
}

} // namespace tarnveil
