/*
 * Loads the figures a level places and poses them for a tick. The constructor fills `placed` in
 * level order, taking assets through the shared cache; figures() then chooses a frame, places its
 * vertices and tests them against the camera.
 */
#include "core/render/Stage.hpp"

#include <algorithm>

#include "core/render/Scene.hpp"

namespace tarnveil {

Stage::Stage(const Level& level, const GameFolder& game, Cache& cache) {
    for (const LevelFigure& figure : level.figures) {
        std::shared_ptr<const FigureAssets>& assets = cache[figure.type];
        if (!assets) {
            try {
                assets = std::make_shared<const FigureAssets>(figure.type, game);
            } catch (...) {
                // The lookup above has already inserted an empty entry, which must not outlive a
                // failed load.
                cache.erase(figure.type);
                throw;
            }
        }
        const Motion* motion = assets->initialMotion();
        if (!motion || motion->frames.empty()) continue;
        placed.push_back({figure.instance, assets, figure.position, *motion});
    }
}

std::vector<std::string> Stage::instances() const {
    std::vector<std::string> names;
    names.reserve(placed.size());
    for (const Placed& p : placed) names.push_back(p.instance);
    return names;
}

std::vector<DrawFigure> Stage::figures(const Camera& camera, std::int64_t tick) const {
    std::vector<DrawFigure> out;
    for (const Placed& p : placed) {
        const auto count = static_cast<std::int64_t>(p.motion.frames.size());
        // Tick 7 of a 3-frame motion gives 3 % 3, so frame 0. The constructor keeps no empty
        // motion, so `count` is not zero.
        const std::int64_t frame = tick < 0 ? 0 : (tick / 2) % count;
        std::vector<Vec3> verts = Scene::place(p.assets->pose(p.motion.frames[static_cast<std::size_t>(frame)]),
                                               p.position, 0);
        // Negated so that a NaN depth also leaves the figure out.
        if (std::any_of(verts.begin(), verts.end(),
                        [&](const Vec3& v) { return !(Scene::project(v, camera)[2] > Scene::nearLimit); }))
            continue;
        out.push_back({p.instance, std::shared_ptr<const EORMesh>(p.assets, &p.assets->mesh), std::move(verts), {}});
    }
    return out;
}

} // namespace tarnveil
