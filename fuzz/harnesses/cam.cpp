/*
 * Parses a CAM file, decodes its images and composes a picture, so that damage the parser lets
 * through can still surface in later stages. The picture itself is discarded.
 */
#include "core/data/CAMFile.hpp"
#include "core/data/FormatError.hpp"
#include "core/data/Framebuffer.hpp"
#include "core/render/Compositor.hpp"
#include "fuzz/Harness.hpp"
#include "fuzz/Seeds.hpp"

using namespace tarnveil;

namespace cam_harness {

namespace {

bool run(ByteView input) {
    try {
        const CAMFile cam(Bytes(input.begin(), input.end()));
        for (const FlexEntry& image : cam.images) (void)cam.frames(image);
        // Built inside the try because a FormatError at any stage, not just in parsing, counts as
        // refusal.
        const Compositor compositor(cam);
        SpriteFrames frames;
        // Gives every sprite frame 1, so that rendering has an entry for each name.
        for (const std::string& name : compositor.spriteNames()) frames[name] = 1;
        Framebuffer fb;
        compositor.render(std::nullopt, {}, frames, {}, fb);
    } catch (const FormatError&) {
        return false;
    }
    return true;
}

std::vector<Bytes> seeds() {
    auto out = fuzz::seedFiles("ROOMS", "CAM");
    for (Bytes& monitor : fuzz::seedFiles("MONITORS", "CAM")) out.push_back(std::move(monitor));
    return out;
}

} // namespace

TARNVEIL_FUZZ_HARNESS("cam", run, seeds);

} // namespace cam_harness
