#pragma once

#include <string>
#include <vector>

#include "core/render/FlatCel.hpp"

namespace tarnveil {

class World;

// The flat picture objects one camera shows, for drawing.
std::vector<FlatCel> flatObjectSprites(World& world, const std::string& camera);

} // namespace tarnveil
