#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "core/render/Camera.hpp"
#include "core/render/DrawFigure.hpp"

namespace tarnveil {

class Fragment;
class World;

// The fragment spun about the world x axis at its centre, as "SHRAPNEL"; none when any of its corners lies
// within 200 units in front of the camera or behind it.
std::optional<DrawFigure> fragmentDrawable(const std::shared_ptr<const Fragment>& fragment, const Camera& camera);
// The explosion fragments one camera shows, in creation order.
std::vector<DrawFigure> fragmentDrawables(const World& world, const Camera& camera);

} // namespace tarnveil
