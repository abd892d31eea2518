#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace tarnveil {

class Item;
class World;

using IntPosition = std::array<std::int64_t, 3>;

// The first value of the item type's table as a decimal integer (an optional sign and digits), else the
// fallback.
std::int64_t itemIntProperty(const World& world, const Item& item, const std::string& name, std::int64_t fallback);
// The item's position, each coordinate truncated toward zero; the item must have one.
IntPosition itemIntPosition(const Item& item);

// Per tick for a free, placed, moving item: gravity, then the move in steps no longer than its box; a blocked
// move stops it at its last free spot or bounces it.
void stepItemPhysics(World& world, Item& item);
// A move from `from` found blocked at `blocked`: the item stops at `lastFree` or, bouncy (or reflective against
// a reflecting volume), bounces off with a damped, reflected velocity. `newStep` is the step kept on a stop.
void bounceItem(World& world, Item& item, const IntPosition& from, const IntPosition& blocked, const IntPosition& lastFree,
                const std::optional<IntPosition>& newStep);
// Whether the PHYS volume reflects (bit 4 of its byte 21).
bool isReflectiveBox(const World& world, std::int64_t index);

} // namespace tarnveil
