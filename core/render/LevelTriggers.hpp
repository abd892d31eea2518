#pragma once

#include <cstdint>
#include <string>

#include "core/render/Mat3.hpp"

namespace tarnveil {

class Figure;
class World;
struct Trigger;

// Per tick: the figure entering and leaving the level's triggers, with their handlers.
void stepTriggers(World& world, Figure& figure);
// What overlapping a trigger does: forces its camera for the followed figure and runs the figure's handler.
void triggerFired(World& world, const Trigger& trigger, Figure& figure);
// The handler block of a trigger for the figure: the trigger's own name for the player, else "<trigger>_<figure>".
std::string triggerHandlerName(const World& world, const std::string& trigger, const Figure& figure);
// Whether the scripts hold any handler of the trigger.
bool triggerHasHandler(const World& world, const std::string& trigger);
// Records the anchor of the figure's physics area; a new area forgets the triggers it does not reach.
void setArea(World& world, Figure& figure, std::int64_t anchor);
// Whether moving the figure to the position would put it into a trigger of its area that it is not yet inside
// and that has a handler.
bool entersTrigger(World& world, Figure& figure, const Vec3& position);

} // namespace tarnveil
