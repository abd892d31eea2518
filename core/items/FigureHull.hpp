#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "core/render/CosTable.hpp"
#include "core/render/Mat3.hpp"

// A figure's collision box (its hull), the floor probe and blocked test every figure movement uses, and the
// ways a figure is put somewhere.
namespace tarnveil {

class Figure;
class World;

struct Hull {
    std::array<std::int64_t, 3> lo{};
    std::array<std::int64_t, 3> hi{};
};

// A hull with the floor under it.
struct FloorProbe {
    std::array<std::int64_t, 3> lo{};
    std::array<std::int64_t, 3> hi{};
    std::int64_t floor = 0;
};

// The root height of the current frame: frames[min(idx, count - 1)].pos.z, 0 without frames.
std::int64_t rootHeight(const Figure& figure);
// The figure's distance from the root down to its soles: its override, else its type's.
std::int64_t footOffset(const Figure& figure);

// The hull at pos: the type's extents (magnitudes, (10, 10, 10) for a type without) as half widths in plan and
// height above the root, the foot offset below it, on the 2048/100 grid. Positions beyond the 64-bit range
// saturate and the corners wrap, so any position gives a defined box.
Hull hull(const World& world, const Figure& figure, const Vec3& pos);
// Hull and floor at the position (the figure's own when none); the soles may dip into the floor by the root's
// own drop. An unplaced figure without a position given probes nothing: a zero box over no floor.
FloorProbe floorProbe(World& world, const Figure& figure, const std::optional<Vec3>& at = std::nullopt);
// Whether the figure at pos overlaps something solid, leaves open space or sinks below the floor; records the
// area it finds.
bool isBlocked(World& world, Figure& figure, const Vec3& pos);
// Puts the figure at pos with no velocity, refreshing its area; unless raw, a figure under gravity with an
// area and frames is dropped onto the floor under its hull.
void setFigurePosition(World& world, Figure& figure, const Vec3& pos, bool raw);
// Puts the figure exactly at pos with no velocity, ending its GO; area and previous positions stay.
void snapTo(Figure& figure, const Vec3& pos);
// The level object of that upper-case name, a waypoint first: its point, or the centre of its two corners.
std::optional<Vec3> waypointPosition(World& world, const std::string& name);

// The figure's heading as an integer rotation (256 = 1): rows 0 and 1 turn a ground offset (x, y) into world
// axes. The identity without the game's cosine table.
IMat3 headingMatrix(const World& world, const Figure& figure);
// The same from a heading in degrees; any finite heading gives its angle, anything else the identity.
IMat3 headingMatrix(const std::optional<CosTable>& table, double heading);

// Signed degrees from the figure's facing to a point in the plane: 0 straight ahead, positive to its left,
// in (-180, 180]. 0 for a figure without a position.
double angleTo(const Figure& figure, double x, double y);

} // namespace tarnveil
