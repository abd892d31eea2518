/*
 * Draws one frame into the caller's framebuffer from a single chosen source. renderPresentation
 * tries the options dialog, then the monitor screen, a show, a still picture and last the room
 * through the current camera; the subtitle band is drawn over the last three only. A camera that
 * is unset or yields no scene contents gives an all-zero picture and palette.
 */
#include "core/data/Framebuffer.hpp"
#include "core/data/GameText.hpp"
#include "core/items/FlatObjects.hpp"
#include "core/render/FrameComposition.hpp"
#include "core/render/SceneContents.hpp"
#include "core/screens/MonitorScreen.hpp"
#include "core/screens/Options.hpp"
#include "core/world/GameResources.hpp"
#include "core/world/World.hpp"

namespace tarnveil {

void World::render(const std::optional<std::string>& cameraName, Framebuffer& into) {
    // Kept from frame to frame so that posing a steady scene allocates nothing (nothing drawn here renders a
    // scene in turn). Its compositor and meshes are let go after each frame.
    thread_local SceneContents contents;
    // A destructor covers the early return below and exceptions as well as the normal way out.
    struct Release {
        SceneContents& contents;
        ~Release() {
            contents.compositor.reset();
            for (DrawFigure& figure : contents.figures) figure.mesh.reset();
        }
    } release{contents};

    if (!cameraName || !sceneContentsInto(*this, GameText::upper(*cameraName), contents)) {
        into.palette.fill(0);
        into.pixels.fill(0);
        return;
    }
    const auto flats = flatObjectSprites(*this, contents.camera);
    contents.compositor->render(contents.camera, contents.figures, contents.spriteFrames, flats, into);
}

void World::render(Framebuffer& into) {
    if (show.flic) show.flic->drawFrame(into);
    else render(currentCamera(), into);
}

void World::renderPresentation(Framebuffer& into) {
    if (isOptionsOpen()) {
        composeFrame(*this, into);
        if (options_->screen == "credits") {
            options_->drawCredits(into, std::nullopt);
        } else if (options_->monitor) {
            // The copy keeps the composed frame intact as the underlay while the dialog is drawn
            // over the original.
            const Framebuffer underlay = into;
            options_->render(into, &underlay);
        }
        return;
    }
    if (monitor_) {
        monitor_->render(into);
        return;
    }
    if (show.flic) {
        show.flic->drawFrame(into);
    } else if (const auto picture = pictureFrame(*this)) {
        // Pixels the blit leaves untouched then hold index 0, not the previous frame.
        into.pixels.fill(0);
        into.blit(picture->frame, 0, 0);
        into.palette = picture->palette;
    } else {
        render(currentCamera(), into);
    }
    drawSubtitleBand(*this, into);
}

} // namespace tarnveil
