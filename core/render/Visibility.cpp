#include "core/render/Visibility.hpp"

#include "core/world/World.hpp"

namespace tarnveil {

// Figures keep their hidden flag until camera-bound visibility arrives.
void stepVisibility(World& world, Figure& figure, const std::optional<std::string>& camera) {
    (void)world;
    (void)figure;
    (void)camera;
}

} // namespace tarnveil
