#pragma once

#include <optional>

#include "core/render/CosTable.hpp"
#include "core/render/Mat3.hpp"

namespace tarnveil {

class Figure;
class World;

// The figure's heading as an integer rotation (256 = 1): rows 0 and 1 turn a ground offset (x, y) into world
// axes. The identity without the game's cosine table.
IMat3 headingMatrix(const World& world, const Figure& figure);
// The same from a heading in degrees; any finite heading gives its angle, anything else the identity.
IMat3 headingMatrix(const std::optional<CosTable>& table, double heading);

// Signed degrees from the figure's facing to a point in the plane: 0 straight ahead, positive to its left,
// in (-180, 180]. 0 for a figure without a position.
double angleTo(const Figure& figure, double x, double y);

} // namespace tarnveil
