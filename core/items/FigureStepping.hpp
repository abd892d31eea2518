#pragma once

#include "core/render/Mat3.hpp"

// A figure's move of one tick: root motion and velocity, kept apart from other figures and from points it
// avoids, travelled in sub-steps no longer than its hull.
namespace tarnveil {

class Figure;
class World;

// The tick's move; ends an arriving GO walk that reached its target cleanly.
void moveFigure(World& world, Figure& figure);
// The target moved out of other live figures' personal radii and the figure's avoidance points, in the plane.
Vec3 pushApart(World& world, Figure& figure, const Vec3& target);
// Moves toward the target and resolves a blocked end; true when it arrived unblocked.
bool moveFigureTo(World& world, Figure& figure, const Vec3& target);
// The sub-stepped move: stops at the first blocked sub-step, or at the first that enters a trigger with a
// handler, with `step` scaled to the part travelled; true when the target was reached.
bool stepFigure(World& world, Figure& figure, Vec3 target);

} // namespace tarnveil
