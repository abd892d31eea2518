#pragma once

#include <cstdint>
#include <string>

namespace tarnveil {

class Figure;
class World;

// A figure property with the game-wide overrides: World.propOverrides under the name, else the property of the
// figure's type, else the default.
std::int64_t propOverride(const World& world, const Figure& figure, const std::string& name, std::int64_t fallback);

} // namespace tarnveil
