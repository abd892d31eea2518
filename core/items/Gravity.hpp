#pragma once

namespace tarnveil {

class Figure;
class World;

// Per tick: the floor under a figure, its fall and its movement.
void stepGravity(World& world, Figure& figure);

} // namespace tarnveil
