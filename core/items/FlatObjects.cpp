#include "core/items/FlatObjects.hpp"

namespace tarnveil {

// Until flat objects are made and stepped, none is shown.
std::vector<FlatCel> flatObjectSprites(World& world, const std::string& camera) {
    (void)world;
    (void)camera;
    return {};
}

} // namespace tarnveil
