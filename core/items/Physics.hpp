#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/items/PhysBox.hpp"
#include "core/render/Mat3.hpp"

// The level's PHYS boxes and areas at run time: where bodies may be, how much of a box is blocked and where the
// floor lies under it. Box indices are indices into LevelData.phys.
namespace tarnveil {

class Figure;
class World;

using ICorner = std::array<std::int64_t, 3>;

// The height floor queries give where nothing lies under the query.
inline constexpr std::int64_t kNoFloor = -819200;

// Each tick gravity takes this from the vertical speed of a falling figure or item, while that speed is at
// least kTopFallSpeed.
inline constexpr std::int64_t kGravity = 102;
inline constexpr std::int64_t kTopFallSpeed = -1279;

// A volume's state after its script override "_<name>_space": an integer global gives its low eight bits.
std::int64_t physState(const World& world, const std::string& name, std::int64_t state);
// The areas around the open boxes (and the boxes whose override global exists); cached while the tick holds
// its box list.
std::vector<PhysArea> physAreas(World& world);
// Point inside box `index`, faces included; false for an index outside the box list.
bool pointInBox(World& world, std::int64_t index, const ICorner& point);

// The area holding a figure at pos, recorded in the figure when it is found anew.
std::optional<PhysArea> areaOf(World& world, const Vec3& pos, Figure& figure);
// The area recorded in the figure, without a geometric test; none when its anchor names no area of this level.
std::optional<PhysArea> cachedArea(World& world, const Figure& figure);
// areaOf and cachedArea without copying: a pointer into the tick's area list, or into scratch between ticks.
const PhysArea* locateArea(World& world, const Vec3& pos, Figure& figure, std::vector<PhysArea>& scratch);
const PhysArea* recordedArea(World& world, const Figure& figure, std::vector<PhysArea>& scratch);
// The members of an area, or every box index without one.
std::vector<std::int64_t> membersOrAll(World& world, const std::optional<PhysArea>& area);

// How much of the box lo-hi is not free, in the game's 32-bit arithmetic: 0 or less is free. Members outside
// the box list count for nothing.
std::int64_t freeVolume(World& world, std::span<const std::int64_t> members, const ICorner& lo, const ICorner& hi);
// The same over the members, or over every box when members is null.
std::int64_t freeVolume(World& world, const std::vector<std::int64_t>* members, const ICorner& lo, const ICorner& hi);
// The floor under the box lo-hi: over the members from the anchor's floor face, or over every box from
// kNoFloor when members is none.
std::int64_t floorUnder(World& world, std::int64_t anchor, const std::vector<std::int64_t>* members, const ICorner& lo,
                        const ICorner& hi);
// The same for the vertical segment zLo-zHi at (x, y); a "Q" box lowers the floor without a fit test.
std::int64_t floorUnderPoint(World& world, std::int64_t x, std::int64_t y, std::int64_t zLo, std::int64_t zHi,
                             std::int64_t anchor, const std::vector<std::int64_t>* members);

// floorUnderPoint for each point in one walk over the boxes; floors holds at least as many values as points.
struct PlanXY {
    std::int64_t x = 0, y = 0;
};
void floorsUnderPoints(World& world, std::span<const PlanXY> points, std::int64_t zLo, std::int64_t zHi,
                       std::int64_t anchor, const std::vector<std::int64_t>* members, std::span<std::int64_t> floors);

// The box list to read: the tick's cached one, else one built into scratch.
const std::vector<PhysBox>& currentBoxes(World& world, std::vector<PhysBox>& scratch);
// The area list to read: the tick's cached one (built now when missing), else one built into scratch.
const std::vector<PhysArea>& currentAreas(World& world, std::vector<PhysArea>& scratch);
// The 32-bit volume of a box with those edges: |((dz × ((dy × dx) >> 8)) >> 8)|, products wrapping.
std::int64_t boxVolume32(std::int64_t dx, std::int64_t dy, std::int64_t dz);
// The 32-bit volume of the overlap of two boxes; 0 unless it is strictly positive on every axis.
std::int64_t overlapVolume32(const ICorner& alo, const ICorner& ahi, const ICorner& blo, const ICorner& bhi);

} // namespace tarnveil
