#include "core/figures/WeaponContact.hpp"

#include "core/figures/Figure.hpp"
#include "core/world/GameResources.hpp"
#include "core/world/World.hpp"

namespace tarnveil {

std::int64_t propOverride(const World& world, const Figure& figure, const std::string& name, std::int64_t fallback) {
    if (const auto it = world.propOverrides.find(name); it != world.propOverrides.end()) return it->second;
    return world.resources->figureProperty(figure.type, figure.type, name, fallback);
}

} // namespace tarnveil
