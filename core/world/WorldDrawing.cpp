#include "core/data/Framebuffer.hpp"
#include "core/data/GameText.hpp"
#include "core/items/FlatObjects.hpp"
#include "core/render/SceneContents.hpp"
#include "core/world/GameResources.hpp"
#include "core/world/World.hpp"

namespace tarnveil {

void World::render(const std::optional<std::string>& cameraName, Framebuffer& into) {
    std::optional<SceneContents> contents;
    if (cameraName) contents = sceneContents(*this, GameText::upper(*cameraName));
    if (!contents) {
        into.palette.fill(0);
        into.pixels.fill(0);
        return;
    }
    const auto flats = flatObjectSprites(*this, contents->camera.name);
    contents->compositor->render(contents->camera, contents->figures, contents->spriteFrames, flats, into);
}

} // namespace tarnveil
