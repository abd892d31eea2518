#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/render/Mat3.hpp"

// Figures under gravity: following the floor, falling, teetering at edges and landing.
namespace tarnveil {

class Figure;
class World;

// Per tick, for a placed figure with frames that nothing carries: the floor under it, its fall, then its move.
void stepGravity(World& world, Figure& figure);
// Starts a WHOAH_ motion when a probe beside the hull finds a floor below the threshold; forgets the edge when
// none does.
void checkTeeter(World& world, Figure& figure, const std::array<std::int64_t, 3>& lo,
                 const std::array<std::int64_t, 3>& hi, std::int64_t threshold, std::int64_t anchor,
                 const std::vector<std::int64_t>* members);
// Ends a blocked vertical move: settles the figure on the floor (the player falls on when only blocked
// sideways), gives its AI back and starts LAND_SOFT, LAND_MEDIUM or LAND_HARD by its speed.
void landFigure(World& world, Figure& figure, const Vec3& old, const Vec3& lastGood, std::int64_t bottom);
// Runs the block "<TYPE>_<name>" when the scripts define it, else starts the motion of that name when the
// figure's type has one.
void startFigureAction(World& world, Figure& figure, const std::string& name, bool loop);

} // namespace tarnveil
