/*
 * Turns each flying fragment into a drawable by rotating its centre-relative vertices about x,
 * adding its position and testing every result against the camera. Fragments that fail the test
 * are left out of the list, and the others share their mesh rather than copy it.
 */
#include "core/items/FragmentDrawing.hpp"

#include <cmath>
#include <numbers>

#include "core/items/Fragment.hpp"
#include "core/render/Scene.hpp"
#include "core/world/World.hpp"

namespace tarnveil {

std::optional<DrawFigure> fragmentDrawable(const std::shared_ptr<const Fragment>& fragment, const Camera& camera) {
    const double a = static_cast<double>(fragment->angle) * std::numbers::pi / 180;
    const double c = std::cos(a), s = std::sin(a);
    const Vec3 p{static_cast<double>(fragment->pos[0]), static_cast<double>(fragment->pos[1]),
                 static_cast<double>(fragment->pos[2])};
    DrawFigure draw;
    draw.world.reserve(fragment->rel.size());
    for (const Vec3& r : fragment->rel) {
        // At 90 degrees a vertex one unit along y ends up one unit along z; x keeps its offset.
        const Vec3 v{r[0] + p[0], c * r[1] - s * r[2] + p[1], s * r[1] + c * r[2] + p[2]};
        // One failing corner drops the whole fragment, as does a depth that is not a number.
        if (!(Scene::project(v, camera)[2] > Scene::nearLimit)) return std::nullopt;
        draw.world.push_back(v);
    }
    draw.name = "SHRAPNEL";
    // Shared with the fragment: its mesh keeps the body's textures and is drawn every frame.
    draw.mesh = std::shared_ptr<const EORMesh>(fragment, &fragment->mesh);
    return draw;
}

std::vector<DrawFigure> fragmentDrawables(const World& world, const Camera& camera) {
    std::vector<DrawFigure> out;
    for (const auto& fragment : world.fragments)
        if (auto draw = fragmentDrawable(fragment, camera)) out.push_back(std::move(*draw));
    return out;
}

} // namespace tarnveil
