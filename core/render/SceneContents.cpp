#include "core/render/SceneContents.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "core/data/Framebuffer.hpp"
#include "core/data/GameText.hpp"
#include "core/figures/Figure.hpp"
#include "core/items/FigureHull.hpp"
#include "core/items/FragmentDrawing.hpp"
#include "core/items/ItemDrawing.hpp"
#include "core/render/Scene.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/GameResources.hpp"
#include "core/world/World.hpp"
#include "core/world/WorldAssets.hpp"

namespace tarnveil {

namespace {

// Figures this near the camera, or behind it, are left out whole rather than clipped.
constexpr double kNearLimit = 200;

std::optional<Camera> cameraNamed(const World& world, const std::string& name) {
    if (const auto it = world.data.cameras.find(name); it != world.data.cameras.end()) return it->second;
    const LevelIndex* index = world.resources->levelIndex();
    if (!index) return std::nullopt;
    const auto owner = index->cameraLevel.find(name);
    if (owner == index->cameraLevel.end()) return std::nullopt;
    const auto level = index->levels.find(owner->second);
    if (level == index->levels.end()) return std::nullopt;
    const auto camera = level->second.cameras.find(name);
    if (camera == level->second.cameras.end()) return std::nullopt;
    return camera->second;
}

bool tooNear(const std::vector<Vec3>& verts, const Camera& camera) {
    const Vec3& ahead = camera.rows[1];
    return std::any_of(verts.begin(), verts.end(), [&](const Vec3& v) {
        const double depth = ahead[0] * (v[0] - camera.pos[0]) + ahead[1] * (v[1] - camera.pos[1]) +
                             ahead[2] * (v[2] - camera.pos[2]);
        return !(depth > kNearLimit);
    });
}

} // namespace

std::optional<SceneContents> sceneContents(World& world, const std::string& cameraName) {
    std::shared_ptr<const Compositor> compositor;
    std::optional<Camera> camera;
    {
        const std::lock_guard guard(world.resources->lock());
        compositor = world.resources->compositor(cameraName);
        if (compositor) camera = cameraNamed(world, cameraName);
    }
    if (!compositor || !camera) return std::nullopt;
    SceneContents contents{compositor, *camera, {}, {}};

    for (const std::string& key : world.figures.keys()) {
        const std::shared_ptr<Figure>& figure = world.figures.dict().at(key);
        if (!figure || !figure->pos || !figure->frames || figure->frames->empty() || figure->exploded) continue;
        if (figure->viewCams &&
            std::find(figure->viewCams->begin(), figure->viewCams->end(), cameraName) == figure->viewCams->end())
            continue;
        std::optional<std::vector<Vec3>> verts = posedFigure(world, *figure);
        if (!verts || tooNear(*verts, *camera)) continue;
        DrawFigure draw;
        draw.name = figure->name;
        // The type's mesh, shared with the figure's assets rather than copied every frame.
        draw.mesh = std::shared_ptr<const EORMesh>(figure->assets, &figure->assets->assets.mesh);
        draw.world = std::move(*verts);
        for (const auto& [texture, anim] : figure->anim) draw.anim.emplace(texture, anim.frame);
        contents.figures.push_back(std::move(draw));
    }
    for (DrawFigure& item : itemDrawables(world, camera->name, camera->pos, camera->rows))
        contents.figures.push_back(std::move(item));
    for (DrawFigure& fragment : fragmentDrawables(world, *camera)) contents.figures.push_back(std::move(fragment));

    if (const auto vm = world.vm.lock()) {
        for (const Compositor::Sprite& sprite : compositor->sprites) {
            const auto global = vm->globals.find("_" + GameText::lower(sprite.name) + "_frame");
            if (global != vm->globals.end() && global->second.isInt())
                contents.spriteFrames[sprite.name] = global->second.asInt();
        }
    }
    return contents;
}

std::optional<std::vector<Vec3>> posedFigure(World& world, const Figure& figure) {
    if (!figure.pos || !figure.assets) return std::nullopt;
    const std::optional<HeldPose> pose = figure.heldPose ? figure.heldPose : figure.currentPose();
    if (!pose || pose->frames.empty()) return std::nullopt;
    const std::vector<MotionFrame>& frames = pose->frames;
    const auto count = static_cast<std::int64_t>(frames.size());
    // A held or restored pose may name a frame its frames do not have: nothing to draw then.
    if (pose->idx < 0 || pose->idx >= count) return std::nullopt;
    const auto idx = static_cast<std::size_t>(pose->idx);

    WorldAssets& assets = *figure.assets;
    const std::string motionName = pose->motion.value_or("");
    const Motion* motion = assets.assets.motion(motionName);
    // The cached pose is read in place, not copied.
    WorldAssets::Vertices posed;
    std::vector<Vec3> own;
    const std::vector<Vec3>* model = &own;
    if (motion && motion->frames.size() == frames.size()) {
        posed = assets.interpolatedPose(motionName, frames, pose->idx, pose->fraction);
        if (!posed) return std::nullopt;
        model = posed.get();
    } else {
        own = assets.assets.pose(frames[idx]);
    }

    Vec3 at = *figure.pos;
    if (pose->fraction > 0 && pose->idx < count - 1) {
        const IVec3& a = frames[idx].pos;
        const IVec3& b = frames[idx + 1].pos;
        const auto between = [&](int k) {
            const double from = a[static_cast<std::size_t>(k)];
            return std::trunc(from + (static_cast<double>(b[static_cast<std::size_t>(k)]) - from) * pose->fraction) -
                   from;
        };
        const double dx = between(0), dy = between(1);
        const IMat3 m = headingMatrix(world, figure);
        at[0] += (m[0][0] * dx + m[1][0] * dy) / 256;
        at[1] += (m[0][1] * dx + m[1][1] * dy) / 256;
    }
    return Scene::place(*model, at, -figure.heading);
}

std::optional<Framebuffer> World::renderViewport(const std::string& name) {
    const std::string camera = GameText::upper(name);
    {
        const std::lock_guard guard(resources->lock());
        if (!resources->compositor(camera)) return std::nullopt;
    }
    std::optional<Framebuffer> frame(std::in_place);
    render(camera, *frame);
    return frame;
}

} // namespace tarnveil
