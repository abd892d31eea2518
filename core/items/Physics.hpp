#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/items/PhysBox.hpp"
#include "core/render/Mat3.hpp"

namespace tarnveil {

class Figure;
class World;

// What the floor test of a figure finds: its hull's corners, the floor height under it and whether it stands.
struct FloorProbe {
    std::array<std::int64_t, 3> lo{};
    std::array<std::int64_t, 3> hi{};
    std::int64_t floor = 0;
    bool onFloor = false;
};

// The floor test at the figure's own position, or at the one given.
FloorProbe floorProbe(World& world, const Figure& figure, const std::optional<Vec3>& at = std::nullopt);
// The physics area holding the figure, or none.
std::optional<PhysArea> areaOf(World& world, Figure& figure);
// The box's volume less its overlaps with open members plus its overlaps with solid ones: above 0 the box is
// not free.
std::int64_t freeVolume(World& world, const std::array<std::int64_t, 3>& lo, const std::array<std::int64_t, 3>& hi,
                        const std::vector<std::int64_t>& members);
// The point of a waypoint, or of another object of that name (the centre of its two corners), or none.
std::optional<Vec3> waypointPosition(World& world, const std::string& name);

} // namespace tarnveil
