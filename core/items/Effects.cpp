#include "core/items/Effects.hpp"

#include "core/world/World.hpp"

namespace tarnveil {

// Flat objects and fragments arrive with the effects code.
void stepFlatObjects(World& world) { (void)world; }

void stepFragments(World& world) { (void)world; }

} // namespace tarnveil
