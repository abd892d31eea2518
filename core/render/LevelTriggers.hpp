#pragma once

namespace tarnveil {

class Figure;
class World;

// Per tick: the figure entering and leaving the level's triggers, with their handlers.
void stepTriggers(World& world, Figure& figure);

} // namespace tarnveil
