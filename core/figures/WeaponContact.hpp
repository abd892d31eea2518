#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/render/Mat3.hpp"

namespace tarnveil {

class Figure;
class World;
struct Limb;

// A figure's limbs in the world: each limb's end point and its direction (row 1 of its matrix).
struct PosedLimbs {
    std::vector<Vec3> ends;
    std::vector<Vec3> dirs;
};

// The limbs of the figure's frame on show, turned by its heading and, the ends only, moved to its position.
// Empty for a figure without frames, position or assets.
PosedLimbs posedLimbs(const Figure& figure);
// Each limb's end: its start plus its length along row 1 of its matrix, for as many limbs as all three lists have.
std::vector<Vec3> limbEndPoints(std::span<const Vec3> starts, std::span<const Mat3> matrices, std::span<const Limb> limbs);
// Whether the point lies strictly inside one of the figure's collision cubes posed by `limbs`.
bool volumesContain(const Figure& figure, const PosedLimbs& limbs, const Vec3& point);

// Per tick: an attacking figure's weapon against its enemy's collision volumes; a contact is blocked or hits.
void stepWeaponContact(World& world, Figure& figure);
// Per tick: the player's figure in combat turns toward its enemy every AUTO_TURN_SPEED ticks.
void stepAutoTurn(World& world, Figure& figure);

// A figure property with the game-wide overrides: World.propOverrides under the name, else the property of the
// figure's type, else the default.
std::int64_t propOverride(const World& world, const Figure& figure, const std::string& name, std::int64_t fallback);

} // namespace tarnveil
