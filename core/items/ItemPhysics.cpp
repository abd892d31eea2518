#include "core/items/ItemPhysics.hpp"

#include "core/world/World.hpp"

#include "core/items/Item.hpp"

namespace tarnveil {

// The type's physics properties arrive with the type-property tables; until then an item keeps its defaults.
void World::loadItemPhysics(Item& item) { item.physicsLoaded = true; }

// Items stay where they are until item physics arrives.
void stepItemPhysics(World& world, Item& item) {
    (void)world;
    (void)item;
}

} // namespace tarnveil
