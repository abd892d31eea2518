/*
 * Builds the enlarged counterpart of the game picture at the pack's scale. hiResFrame picks the
 * source: the options dialog, an open monitor screen, a cut-scene, a shown picture or the current
 * camera's scene. Scenes pass through sceneContents and hdCels before being painted, and subtitles
 * go on last because their band shades pixels already there. An empty result means that there is
 * no high-resolution frame, as for the credits or when no camera is current.
 */
#include "core/render/HiResComposition.hpp"

#include "core/data/Framebuffer.hpp"
#include "core/data/GameText.hpp"
#include "core/data/ShowState.hpp"
#include "core/items/FlatObjects.hpp"
#include "core/render/FrameComposition.hpp"
#include "core/render/HiResPack.hpp"
#include "core/render/SceneContents.hpp"
#include "core/screens/MonitorScreen.hpp"
#include "core/screens/Options.hpp"
#include "core/world/GameResources.hpp"
#include "core/world/World.hpp"

namespace tarnveil {

namespace {

// A shown picture placed by its hot spot, from the pack or enlarged.
HiResFrame pictureAtScale(const PictureFrame& picture, HiResPack& pack) {
    HiResFrame frame(pack.scale());
    frame.paintSprite(picture.frame, -picture.frame.hotX, -picture.frame.hotY, picture.key, pack);
    return frame;
}

// An open monitor screen alone on a blank frame.
HiResFrame screenAtScale(MonitorScreen& screen, HiResPack& pack) {
    HiResFrame frame(pack.scale());
    screen.render(frame, pack, nullptr, nullptr);
    return frame;
}

} // namespace

void shadeSubtitleBand(HiResFrame& frame, std::int64_t top, const SubtitleRenderer::ShadeMap& map) {
    // The loop below indexes the pixel buffer directly, so it must not run on a frame that lacks
    // its pixels.
    if (!frame.holdsItsPixels()) return;
    const std::int64_t s = frame.scale, W = frame.width();
    // Band limits are inclusive 320×200 positions, hence the +1 before scaling: a last row of 199
    // at scale 4 gives an end of 800, which takes in rows 796 to 799. A negative top is cut to 0.
    const std::int64_t first = std::max<std::int64_t>(top, 0) * s, end = (SubtitleRenderer::bandBottom + 1) * s;
    const std::int64_t left = SubtitleRenderer::bandLeft * s, right = (SubtitleRenderer::bandRight + 1) * s;
    for (std::int64_t row = first; row < end; ++row) {
        std::uint8_t* p = frame.pixels.data() + row * W;
        // Replaces each index in place, so running this twice over a band would shade it twice.
        for (std::int64_t col = left; col < right; ++col) p[col] = map[p[col]];
    }
}

void drawHiResSubtitle(const World& world, std::span<const std::uint8_t, 768> palette, HiResFrame& into) {
    const auto subtitle = currentSubtitle(world);
    if (!subtitle) return;
    // Both callbacks draw into the large frame; `top` arrives unscaled and is multiplied in
    // shadeSubtitleBand.
    SubtitleRenderer::paint(
        subtitle->text, subtitle->colour, world.resources->captionFont(), world.readableText(), palette,
        [&](std::int64_t top, const SubtitleRenderer::ShadeMap& map) { shadeSubtitleBand(into, top, map); },
        [&](const CaptionFont::Glyph& g, std::int64_t x, std::int64_t y, std::uint8_t colour) {
            into.drawGlyph(g.rows, x, y, colour);
        });
}

std::optional<HiResFrame> hiResScene(World& world, HiResPack& pack, std::span<const std::uint8_t, 768> palette) {
    const auto camera = world.currentCamera();
    if (!camera) return std::nullopt;
    const std::string room = GameText::upper(*camera);
    const auto contents = sceneContents(world, room);
    if (!contents) return std::nullopt;
    const std::vector<FlatCel> flats = flatObjectSprites(world, contents->camera);
    // The cels point into `contents` and `flats`, so both must stay alive until the frame is
    // painted.
    const std::vector<HDCel> cels =
        contents->compositor->hdCels(room, contents->camera, contents->figures, contents->spriteFrames, flats);
    HiResFrame frame(cels, pack);
    drawHiResSubtitle(world, palette, frame);
    return frame;
}

std::optional<HiResFrame> hiResBackdrop(World& world, HiResPack& pack, std::span<const std::uint8_t, 768> palette) {
    // A picture comes before a monitor and a monitor before the scene, the same precedence as in
    // composeFrame.
    if (const auto picture = pictureFrame(world)) return pictureAtScale(*picture, pack);
    if (const auto& monitor = world.monitor()) return screenAtScale(*monitor, pack);
    return hiResScene(world, pack, palette);
}

std::optional<HiResFrame> hiResFrame(World& world, const Framebuffer* indexed, HiResPack& pack) {
    if (world.isOptionsOpen()) {
        const std::shared_ptr<Options>& dialog = world.options();
        if (dialog->screen == "credits") return std::nullopt;
        Framebuffer underlay;
        // Must come before the backdrop is made, since it fills the palette that the backdrop's
        // subtitles use.
        composeFrame(world, underlay);
        HiResFrame frame(pack.scale());
        if (dialog->monitor) {
            const auto backdrop = hiResBackdrop(world, pack, underlay.palette);
            // A missing backdrop is passed as null, and the dialog still gets the low-resolution
            // underlay.
            dialog->render(frame, pack, &underlay, backdrop ? &*backdrop : nullptr);
        }
        return frame;
    }
    // Returns before `indexed` is needed, so no low-resolution picture is rendered for a monitor.
    if (const auto& monitor = world.monitor()) return screenAtScale(*monitor, pack);
    // Declared outside the block because `indexed` and the palette span go on pointing into it
    // until the function returns.
    std::optional<Framebuffer> composed;
    if (!indexed) {
        composed.emplace();
        world.renderPresentation(*composed);
        indexed = &*composed;
    }
    const std::span<const std::uint8_t, 768> palette = indexed->palette;
    if (!world.show.flic) {
        if (const auto picture = pictureFrame(world)) {
            HiResFrame frame = pictureAtScale(*picture, pack);
            drawHiResSubtitle(world, palette, frame);
            return frame;
        }
        return hiResScene(world, pack, palette);
    }
    Framebuffer cut;
    // Drawn afresh instead of enlarging `indexed`: a picture from composeFrame already carries the
    // low-resolution subtitle band, and the text would then appear twice.
    world.show.flic->drawFrame(cut);
    HiResFrame frame = HiResFrame::upscaled(cut, pack.scale());
    drawHiResSubtitle(world, palette, frame);
    return frame;
}

} // namespace tarnveil
