#pragma once

namespace tarnveil {

class Item;
class World;

// Per tick for a free, placed, moving item: gravity and movement against the boxes.
void stepItemPhysics(World& world, Item& item);

} // namespace tarnveil
