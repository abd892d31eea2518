#pragma once

namespace tarnveil {

class Figure;
class World;

// Per tick: the cue events of the figure's motion (take, drop) and the return to STAND after hand motions.
void stepMotionCues(World& world, Figure& figure);

} // namespace tarnveil
