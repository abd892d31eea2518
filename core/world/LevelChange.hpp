#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/render/Mat3.hpp"
#include "core/script/ScriptValue.hpp"

namespace tarnveil {

class Figure;
class Item;
class ScriptProcess;
class World;

// The box of a named volume: its corners sorted per axis.
struct VolumeBox {
    std::array<std::int64_t, 3> lo{};
    std::array<std::int64_t, 3> hi{};
    bool operator==(const VolumeBox&) const = default;
};

// LOADLEVEL: ends the old level's processes and scripts, loads the new level with what travels along in a
// named volume, places the player at the arrival point and runs the new level's "_LOAD" handler. Every
// problem is a warning.
void loadLevelStatement(World& world, const std::vector<ScriptValue>& args, const std::shared_ptr<ScriptProcess>& caller);
// The first IMAG, then PHYS, object of that upper-case name with both corners; none without one.
std::optional<VolumeBox> volumeBox(const World& world, const std::string& name);
// The floor height under a point over the physics boxes, or none.
std::optional<std::int64_t> floorUnder(World& world, std::int64_t x, std::int64_t y, std::int64_t z);
// Puts a figure at the position on the floor (unless raw on the first try), stepping 204 units toward the
// reference point while it stands in something solid, at most 21 times.
void placeFigure(World& world, Figure& figure, const Vec3& position, double probeHeight,
                 std::pair<double, double> reference, bool raw);
// Spawns and runs a handler for the figure (and item); false when the scripts do not define it.
bool spawnLevelBlock(World& world, const Figure& figure, const std::string& name, const Item* item);

} // namespace tarnveil
