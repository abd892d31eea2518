#pragma once

#include <cstdint>

#include "core/render/Mat3.hpp"

namespace tarnveil {

class Figure;
class World;

// Per tick: the figure entering and leaving the level's triggers, with their handlers.
void stepTriggers(World& world, Figure& figure);
// Records the anchor of the figure's physics area; a new area forgets the triggers it does not reach.
void setArea(World& world, Figure& figure, std::int64_t anchor);
// Whether moving the figure to the position would put it into a trigger of its area that it is not yet inside
// and that has a handler.
bool entersTrigger(World& world, Figure& figure, const Vec3& position);

} // namespace tarnveil
