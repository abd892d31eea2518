#pragma once

#include <vector>

#include "core/render/Camera.hpp"
#include "core/render/DrawFigure.hpp"

namespace tarnveil {

class World;

// The explosion fragments one camera shows, posed for drawing.
std::vector<DrawFigure> fragmentDrawables(World& world, const Camera& camera);

} // namespace tarnveil
