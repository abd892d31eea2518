#pragma once

#include <optional>
#include <string>

namespace tarnveil {

class Figure;
class World;

// Per tick: whether the figure is hidden from the camera.
void stepVisibility(World& world, Figure& figure, const std::optional<std::string>& camera);

} // namespace tarnveil
