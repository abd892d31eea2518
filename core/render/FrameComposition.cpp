#include "core/render/FrameComposition.hpp"

#include <algorithm>
#include <mutex>

#include "core/data/Framebuffer.hpp"
#include "core/data/GameFolder.hpp"
#include "core/data/GameText.hpp"
#include "core/screens/MonitorScreen.hpp"
#include "core/screens/SubtitleRenderer.hpp"
#include "core/world/GameResources.hpp"
#include "core/world/Settings.hpp"
#include "core/world/World.hpp"

namespace tarnveil {

namespace {

// Shared rather than copied: the picture is read once per name and drawn every frame.
std::shared_ptr<const std::optional<PictureFrame>> shownPicture(const World& world) {
    if (!world.shownPicture) return nullptr;
    const std::lock_guard guard(world.resources->lock());
    return world.resources->picture(*world.shownPicture);
}

} // namespace

void composeFrame(World& world, Framebuffer& into) {
    if (const auto shown = shownPicture(world); shown && *shown) {
        const PictureFrame* picture = &**shown;
        into.clear(0);
        into.blit(picture->frame, 0, 0);
        into.palette = picture->palette;
        return;
    }
    if (const auto& monitor = world.monitor()) {
        into.clear(0);
        into.palette.fill(0);
        monitor->render(into);
        return;
    }
    if (world.show.flic) {
        into.clear(0);
        world.show.flic->drawFrame(into);
    } else {
        world.render(world.currentCamera(), into);
    }
    drawSubtitleBand(world, into);
}

std::optional<PictureFrame> readPictureFrame(const GameFolder& game, const std::string& name) {
    try {
        const auto path = game.resolve("ROOMS/" + name + ".CAM");
        if (!path) return std::nullopt;
        const CAMFile cam(readWholeFile(*path));
        if (cam.images.empty()) return std::nullopt;
        std::vector<CAMFrame> frames = cam.frames(cam.images.front());
        if (frames.empty()) return std::nullopt;
        PictureFrame picture;
        std::copy_n(cam.palette.begin(), std::min(cam.palette.size(), picture.palette.size()),
                    picture.palette.begin());
        picture.key = "rooms/" + GameText::upper(name) + "/" + GameText::upper(cam.images.front().name) + ".0";
        picture.frame = std::move(frames.front());
        return picture;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<PictureFrame> pictureFrame(const World& world) {
    const auto shown = shownPicture(world);
    return shown ? *shown : std::nullopt;
}

std::optional<SubtitleEvent> currentSubtitle(const World& world) {
    const std::int64_t now = world.vmTick();
    const std::vector<SubtitleEvent>& log = world.subtitleLog;
    // An entry that has ended never shows again (ticks only grow and ends only move earlier), so the leading
    // run of ended entries is skipped from then on. Time that went back, or a log put in place of the old one
    // (handles are never reused), starts the run again.
    SubtitleScan& scan = world.subtitleScan;
    if (now < scan.tick || scan.from > log.size() ||
        (scan.from > 0 && (log[scan.from - 1].handle != scan.last || log[scan.from - 1].end > scan.tick)))
        scan = {};
    while (scan.from < log.size() && log[scan.from].end <= now) scan.last = log[scan.from++].handle;
    scan.tick = now;

    for (std::size_t i = log.size(); i > scan.from; --i) {
        const SubtitleEvent& e = log[i - 1];
        if (e.tick > now || now >= e.end) continue;
        if (world.settings->subtitles || world.captionHandles.count(e.handle)) return e;
    }
    return std::nullopt;
}

void drawSubtitleBand(const World& world, Framebuffer& into) {
    if (const auto subtitle = currentSubtitle(world))
        SubtitleRenderer::render(*subtitle, world.resources->captionFont(), world.readableText(), into);
}

} // namespace tarnveil
