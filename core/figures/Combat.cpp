#include "core/figures/Combat.hpp"

#include "core/world/World.hpp"

namespace tarnveil {

// Hits, auto-turning and held figures arrive with the combat code.
void stepWeaponContact(World& world, Figure& figure) {
    (void)world;
    (void)figure;
}

void stepAutoTurn(World& world, Figure& figure) {
    (void)world;
    (void)figure;
}

void stepHeldFigures(World& world) { (void)world; }

} // namespace tarnveil
