/*
 * Poses items for drawing and answers where an item is in the world. Free items use their own
 * position and matrix; carried ones go through gripTransform and are then turned and moved with
 * their holder. Meshes come from a cache in the world's itemState, filled on first use and shared
 * by drawing and by itemMesh.
 */
#include "core/items/ItemDrawing.hpp"

#include <algorithm>

#include "core/data/GameFolder.hpp"
#include "core/figures/Figure.hpp"
#include "core/items/Item.hpp"
#include "core/render/Scene.hpp"
#include "core/world/GameResources.hpp"
#include "core/world/World.hpp"

namespace tarnveil {

namespace {

// A null mesh is stored as well, so a type whose file is missing or fails to load is not tried
// again on each frame.
std::shared_ptr<const EORMesh> cachedMesh(World& world, const std::string& type) {
    auto& meshes = world.itemState.meshes;
    auto cached = meshes.find(type);
    if (cached == meshes.end()) {
        std::shared_ptr<const EORMesh> mesh;
        try {
            if (const auto path = world.resources->game().resolve("ITEMS/" + type + ".IFF"))
                mesh = std::make_shared<const EORMesh>(readWholeFile(*path));
        } catch (const std::exception&) {
            mesh.reset();
        }
        cached = meshes.emplace(type, std::move(mesh)).first;
    }
    return cached->second;
}

// Depth is the distance along the viewing direction, so points behind the camera have a negative
// depth and also count as too near.
bool tooNear(const std::vector<Vec3>& points, const Vec3& cameraPos, const Vec3& viewRow) {
    for (const Vec3& w : points) {
        const double depth = (w[0] - cameraPos[0]) * viewRow[0] + (w[1] - cameraPos[1]) * viewRow[1] +
                             (w[2] - cameraPos[2]) * viewRow[2];
        if (depth <= 200.0) return true;
    }
    return false;
}

// m.transform(v) + at, per vertex.
std::vector<Vec3> transformed(const EORMesh& mesh, const Mat3& m, const Vec3& at) {
    std::vector<Vec3> out;
    out.reserve(mesh.verts.size());
    for (const Vec3& v : mesh.verts) {
        const Vec3 t = m.transform(v);
        out.push_back({t[0] + at[0], t[1] + at[1], t[2] + at[2]});
    }
    return out;
}

} // namespace

std::vector<DrawFigure> itemDrawables(World& world, const std::string& cameraName, const Vec3& cameraPos,
                                      const std::array<Vec3, 3>& cameraRows) {
    std::vector<DrawFigure> out;
    for (const std::string& key : world.items.keys()) {
        const Item& item = *world.items.dict().at(key);
        if (item.hidden) continue;
        std::shared_ptr<const EORMesh> mesh = cachedMesh(world, item.type);
        if (!mesh) continue;
        std::vector<Vec3> points;
        if (!item.owner) {
            if (!item.pos || !item.matrix) continue;
            points = transformed(*mesh, *item.matrix, *item.pos);
        } else {
            const auto* found = world.figures.find(*item.owner);
            if (!found || !(*found)->pos) continue;
            const Figure& owner = **found;
            // Only items in the two hands are drawn. itemWorldPosition has no such limit and gives
            // a place for an item on any limb.
            if (item.slot != "LTHAND" && item.slot != "RTHAND") continue;
            // A holder with a camera list shows its items only on those cameras; without a list
            // they show on all. Free items are not limited this way.
            if (owner.viewCams &&
                std::find(owner.viewCams->begin(), owner.viewCams->end(), cameraName) == owner.viewCams->end())
                continue;
            const auto grip = gripTransform(world, owner, item);
            if (!grip) continue;
            // The grip is in the body frame: the vertices are posed there first, then turned by
            // the negative heading and moved to the holder.
            points = Scene::place(transformed(*mesh, grip->matrix, grip->pos), *owner.pos, -owner.heading);
        }
        // One near vertex drops the whole item, as nothing here clips a mesh.
        if (points.empty() || tooNear(points, cameraPos, cameraRows[1])) continue;
        DrawFigure draw;
        draw.name = item.name;
        // The mesh is moved out only now, after its vertices have been read; the drawing shares
        // ownership with the cache.
        draw.mesh = std::move(mesh);
        draw.world = std::move(points);
        for (const auto& [texture, anim] : item.anim) draw.anim.emplace(texture, anim.frame);
        out.push_back(std::move(draw));
    }
    return out;
}

const EORMesh* itemMesh(World& world, const std::string& type) { return cachedMesh(world, type).get(); }

// Repeats the placing of itemDrawables for a single pose, but regardless of hidden, cameras and
// the mesh.
std::optional<ItemPose> itemWorldPosition(const World& world, const Item& item) {
    if (!item.owner) {
        if (!item.pos || !item.matrix) return std::nullopt;
        return ItemPose{*item.pos, *item.matrix};
    }
    const auto* found = world.figures.find(*item.owner);
    if (!found || !(*found)->pos) return std::nullopt;
    const Figure& owner = **found;
    const auto grip = gripTransform(world, owner, item);
    if (!grip) return std::nullopt;
    const double yaw = -owner.heading;
    ItemPose placed;
    placed.pos = Scene::place({grip->pos}, *owner.pos, yaw).front();
    // The rows are directions, so they are placed about the origin: they turn with the holder but
    // must not take on its position.
    const auto rows = Scene::place({grip->matrix.r[0], grip->matrix.r[1], grip->matrix.r[2]}, Vec3{0, 0, 0}, yaw);
    for (int k = 0; k < 3; ++k) placed.matrix.r[k] = rows[k];
    return placed;
}

} // namespace tarnveil
