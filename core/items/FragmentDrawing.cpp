#include "core/items/FragmentDrawing.hpp"

namespace tarnveil {

// Until fragments are placed for drawing, a scene shows none.
std::vector<DrawFigure> fragmentDrawables(World& world, const Camera& camera) {
    (void)world, (void)camera;
    return {};
}

} // namespace tarnveil
