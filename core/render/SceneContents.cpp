/*
 * Gathers what one camera shows into a SceneContents and poses the figures for it.
 * sceneContentsInto looks up the compositor and camera under the resources' lock, then fills the
 * figure list from the world's figures, items and fragments, and last takes sprite frames from
 * script globals. It and posedFigure share posedFigureInto, which chooses a pose, gets the model
 * vertices and hands them to Scene::placeInto. World::renderViewport only checks that the camera
 * has a compositor before it leaves the drawing to render.
 */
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

// The world's own level data is asked first; failing that, the level index names the level that
// owns the camera. Any gap along that path gives none. The result is a copy, so it stays valid
// after sceneContentsInto lets go of the lock.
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

// The figure's texture frames into `frames`; the entries of an unchanged set of textures are updated in place.
void textureFramesInto(const std::map<std::string, TextureAnim>& anim, TextureFrames& frames) {
    // The sizes must be compared first: std::equal has no end for `frames` here and would read
    // past a shorter one.
    const bool sameTextures =
        frames.size() == anim.size() &&
        std::equal(anim.begin(), anim.end(), frames.begin(), [](const auto& a, const auto& f) { return a.first == f.first; });
    if (!sameTextures) {
        frames.clear();
        for (const auto& [texture, a] : anim) frames.emplace_hint(frames.end(), texture, a.frame);
        return;
    }
    // Both are walked in step without comparing keys again, which holds only because the names
    // were found equal above.
    auto f = frames.begin();
    for (const auto& entry : anim) (f++)->second = entry.second.frame;
}

bool posedFigureInto(World& world, const Figure& figure, std::vector<Vec3>& out);

} // namespace

bool sceneContentsInto(World& world, const std::string& cameraName, SceneContents& out) {
    std::shared_ptr<const Compositor> compositor;
    std::optional<Camera> camera;
    std::optional<std::string> unreadable;
    {
        // The lock covers just the lookups. What leaves the block is a shared pointer, a copied
        // camera and a copied message, so warning and posing run without it.
        const std::lock_guard guard(world.resources->lock());
        compositor = world.resources->compositor(cameraName);
        if (compositor) camera = cameraNamed(world, cameraName);
        else unreadable = world.resources->compositorError(cameraName);
    }
    // The view stays black; the player is told why once, not every frame.
    if (unreadable) world.warnOnce("room picture " + *unreadable);
    // Nothing in `out` has been touched up to here, which is what lets a false result leave it as
    // it was.
    if (!compositor || !camera) return false;
    out.compositor = std::move(compositor);
    out.camera = std::move(*camera);
    out.spriteFrames.clear();

    // The lists of the figures drawn last time are written over, keeping their room.
    std::vector<DrawFigure>& figures = out.figures;
    // Counts the slots holding a figure to draw. A slot is claimed only by the increment at the
    // loop's end: with three figures and the second too near, its vertices are overwritten by the
    // third, and `used` ends at 2.
    std::size_t used = 0;
    for (const std::string& key : world.figures.keys()) {
        const std::shared_ptr<Figure>& figure = world.figures.dict().at(key);
        if (!figure || !figure->pos || !figure->frames || figure->frames->empty() || figure->exploded) continue;
        if (figure->viewCams &&
            std::find(figure->viewCams->begin(), figure->viewCams->end(), cameraName) == figure->viewCams->end())
            continue;
        if (used == figures.size()) figures.emplace_back();
        DrawFigure& draw = figures[used];
        // Success here also means that the figure has assets, which the mesh pointer below depends
        // on.
        if (!posedFigureInto(world, *figure, draw.world) ||
            !Scene::allAhead(draw.world, out.camera, Scene::nearLimit))
            continue;
        draw.name = figure->name;
        // The type's mesh, shared with the figure's assets rather than copied every frame.
        draw.mesh = std::shared_ptr<const EORMesh>(figure->assets, &figure->assets->assets.mesh);
        textureFramesInto(figure->anim, draw.anim);
        ++used;
    }
    // Cut before items and fragments are appended, or they would follow leftover entries of the
    // last frame, among them its items and fragments.
    figures.resize(used);
    for (DrawFigure& item : itemDrawables(world, out.camera.name, out.camera.pos, out.camera.rows))
        figures.push_back(std::move(item));
    for (DrawFigure& fragment : fragmentDrawables(world, out.camera)) figures.push_back(std::move(fragment));

    // Without a running script machine no sprite gets a frame and the map stays empty.
    if (const auto vm = world.vm.lock()) {
        for (const Compositor::Sprite& sprite : out.compositor->sprites) {
            // A sprite named DOOR is looked up as the global _door_frame, but stored under the
            // sprite's own spelling. A global that is not an integer is passed over.
            const auto global = vm->globals.find(GameText::concat({"_", GameText::lower(sprite.name), "_frame"}));
            if (global != vm->globals.end() && global->second.isInt())
                out.spriteFrames[sprite.name] = global->second.asInt();
        }
    }
    return true;
}

std::optional<SceneContents> sceneContents(World& world, const std::string& cameraName) {
    std::optional<SceneContents> contents(std::in_place);
    if (!sceneContentsInto(world, cameraName, *contents)) return std::nullopt;
    return contents;
}

std::optional<std::vector<Vec3>> posedFigure(World& world, const Figure& figure) {
    std::vector<Vec3> verts;
    if (!posedFigureInto(world, figure, verts)) return std::nullopt;
    return verts;
}

namespace {

// Chooses the frames and the place within them, takes the model vertices, works out how far the
// root has moved toward the next frame, and places the result. `out` is written only at the very
// end, so a false return leaves its old contents.
bool posedFigureInto(World& world, const Figure& figure, std::vector<Vec3>& out) {
    if (!figure.pos || !figure.assets) return false;
    // The held pose, else the current one, read in place rather than copied.
    const std::optional<std::string>* motionOf = &figure.motion;
    const std::vector<MotionFrame>* framesOf = nullptr;
    Figure::PoseAt shown;
    if (figure.heldPose) {
        motionOf = &figure.heldPose->motion;
        framesOf = &figure.heldPose->frames;
        shown = {figure.heldPose->idx, figure.heldPose->fraction};
    } else if (const auto current = figure.currentPoseAt()) {
        framesOf = &*figure.frames;
        shown = *current;
    }
    if (!framesOf || framesOf->empty()) return false;
    const std::vector<MotionFrame>& frames = *framesOf;
    const auto count = static_cast<std::int64_t>(frames.size());
    // A held or restored pose may name a frame its frames do not have: nothing to draw then.
    if (shown.idx < 0 || shown.idx >= count) return false;
    const auto idx = static_cast<std::size_t>(shown.idx);

    WorldAssets& assets = *figure.assets;
    const std::string motionName = motionOf->value_or("");
    // `posed` is declared outside the branch because `model` may point into it until placeInto has
    // run.
    const Motion* motion = assets.assets.motion(motionName);
    // The cached pose is read in place, not copied.
    WorldAssets::Vertices posed;
    std::vector<Vec3> own;
    const std::vector<Vec3>* model = &own;
    // The blended pose is used only if the named motion has as many frames as the list shown.
    // Otherwise frame `idx` is posed alone, without blending the limbs.
    if (motion && motion->frames.size() == frames.size()) {
        posed = assets.interpolatedPose(motionName, frames, shown.idx, shown.fraction);
        if (!posed) return false;
        model = posed.get();
    } else {
        own = assets.assets.pose(frames[idx]);
    }

    Vec3 at = *figure.pos;
    // The last frame has no successor, so there the root stays put.
    if (shown.fraction > 0 && shown.idx < count - 1) {
        const IVec3& a = frames[idx].pos;
        const IVec3& b = frames[idx + 1].pos;
        // The blended position is truncated, not the difference: from 10 to 13 at half way, 11.5
        // becomes 11 and the move is 1, while from 10 to 7, 8.5 becomes 8 and the move is -2.
        const auto between = [&](int k) {
            const double from = a[static_cast<std::size_t>(k)];
            return std::trunc(from + (static_cast<double>(b[static_cast<std::size_t>(k)]) - from) * shown.fraction) -
                   from;
        };
        const double dx = between(0), dy = between(1);
        // The move is in the figure's own axes, so it is turned by the heading; dividing by 256
        // undoes the matrix's fixed point. Height is not changed here.
        const IMat3 m = headingMatrix(world, figure);
        at[0] += (m[0][0] * dx + m[1][0] * dy) / 256;
        at[1] += (m[0][1] * dx + m[1][1] * dy) / 256;
    }
    // placeInto turns the opposite way to the heading: heading 90 goes in as yaw -90, which takes
    // a model point (0, 1) to (1, 0).
    Scene::placeInto(*model, at, -figure.heading, out);
    return true;
}

} // namespace

std::optional<Framebuffer> World::renderViewport(const std::string& name) {
    const std::string camera = GameText::upper(name);
    {
        // Checking first makes an unknown camera give none rather than a frame with nothing drawn.
        // The lock is released before render is called.
        const std::lock_guard guard(resources->lock());
        if (!resources->compositor(camera)) return std::nullopt;
    }
    std::optional<Framebuffer> frame(std::in_place);
    render(camera, *frame);
    return frame;
}

} // namespace tarnveil
