#include "core/items/ItemDrawing.hpp"

#include "core/data/GameFolder.hpp"
#include "core/world/GameResources.hpp"
#include "core/world/World.hpp"

namespace tarnveil {

// Until items are placed for drawing, a scene shows none.
std::vector<DrawFigure> itemDrawables(World& world, const std::string& cameraName, const Vec3& cameraPos,
                                      const std::array<Vec3, 3>& cameraRows) {
    (void)world, (void)cameraName, (void)cameraPos, (void)cameraRows;
    return {};
}

const EORMesh* itemMesh(World& world, const std::string& type) {
    auto& meshes = world.itemState.meshes;
    auto cached = meshes.find(type);
    if (cached == meshes.end()) {
        std::optional<EORMesh> mesh;
        try {
            if (const auto path = world.resources->game().resolve("ITEMS/" + type + ".IFF"))
                mesh.emplace(readWholeFile(*path));
        } catch (const std::exception&) {
            mesh.reset();
        }
        cached = meshes.emplace(type, std::move(mesh)).first;
    }
    return cached->second ? &*cached->second : nullptr;
}

} // namespace tarnveil
