// The art pack builder's readers: a palette file, a room picture (sprites by depth, pending frames, context) and
// a monitor picture (its work), each small frame then converted with a nearest-neighbour upscaler.
#include "core/data/FormatError.hpp"
#include "core/render/PixelPackBuilder.hpp"
#include "demo/CAMWriter.hpp"
#include "fuzz/Harness.hpp"
#include "fuzz/Seeds.hpp"
#include "tests/support/FakeUpscalers.hpp"

using namespace tarnveil;

namespace pixel_pack_harness {

namespace {

// Frames above this many pixels are listed but not converted: the conversion's cost grows with the screen area.
constexpr std::int64_t kConvertedPixels = 1024;

// Built on the first call and shared by all later runs, so what its upscaler records outlives a
// single input.
const PixelPackBuilder& builder() {
    static const PixelPackBuilder b(GameFolder("/nonexistent-game"), "/nonexistent-pack", 2,
                                    std::make_shared<fixtures::FakeUpscaler>(), std::nullopt, std::nullopt,
                                    std::nullopt, std::nullopt, 0, 0);
    return b;
}

// A 32 by 32 frame has 1024 pixels and passes; 33 by 32 has 1056 and does not.
bool small(const CAMFrame& frame) { return frame.width * frame.height <= kConvertedPixels; }

bool run(ByteView input) {
    // Part 0 is the palette, part 1 the room picture, part 2 the monitor picture. Each has its own
    // try block, so one refused part does not keep the others from being read.
    const auto parts = fuzz::splitParts(input, 3);
    // The cast holds because builder() always creates its upscaler as a FakeUpscaler.
    auto* upscaler = static_cast<fixtures::FakeUpscaler*>(builder().upscaler.get());
    bool read = true;
    try {
        (void)PixelPackBuilder::paletteFrom(parts[0]);
    } catch (const FormatError&) {
        read = false;
    }
    // Conversions use this fixed palette instead of part 0, so they run even when the palette file
    // is refused.
    const Bytes palette(768, 7);
    try {
        const RoomArt art = PixelPackBuilder::roomArt(CAMFile(Bytes(parts[1].begin(), parts[1].end())));
        const Bytes context = PixelPackBuilder::roomContext(art.sprites);
        int converted = 0;
        for (const auto& [sprite, frame] : builder().pendingFrames("ROOM", art.sprites)) {
            // Skips rather than stops at a large frame, so small frames behind it are still
            // reached; only converted frames count towards the four.
            if (converted == 4 || !small(art.sprites[sprite].frames[frame])) continue;
            (void)builder().convertRoomFrame("rooms/ROOM", palette, art.sprites, context, sprite, frame);
            ++converted;
        }
    } catch (const FormatError&) {
        read = false;
    }
    try {
        const CAMFile picture(Bytes(parts[2].begin(), parts[2].end()));
        // MAP is tried for every picture, and the first image's name too if there is one.
        std::vector<std::string> names{"MAP"};
        if (!picture.images.empty()) names.push_back(picture.images.front().name);
        for (const std::string& name : names) {
            const auto work = builder().monitorWork(name, picture);
            // Unlike the room loop, this looks at the first four items only, and large ones use up
            // a place.
            for (std::size_t i = 0; i < work.size() && i < 4; ++i)
                if (small(work[i].second.frame))
                    (void)builder().convertMonitorItem(name, palette, work[i].first, work[i].second);
        }
    } catch (const FormatError&) {
        read = false;
    }
    // Cleared at the end because the shared upscaler would otherwise collect calls from input to
    // input.
    upscaler->calls.clear();
    return read;
}

std::vector<Bytes> seeds() {
    fixtures::CAMWriter room;
    room.palette = Bytes(768, 3);
    room.entrySize = 21;
    CAMFrame holed = fixtures::CAMWriter::solid(6, 5, 9, -300, -190);
    // In a frame 6 wide, index 7 is column 1 of row 1: a single hole inside the picture.
    holed.mask[7] = 0;
    room.add({fixtures::CAMWriter::solid(8, 4, 5, -10, -20), holed}, "NEAR", 3)
        .add({fixtures::CAMWriter::solid(3, 3, 6, 2, 1)}, "FAR", 40);
    const Bytes palette = fuzz::seedFile("DATA/PALETTE.IFF");
    // The first seed pairs the built room with a real monitor file; the second takes all three
    // parts from the seed game.
    return {fuzz::joinParts({palette, room.build(), fuzz::seedFile("MONITORS/MAP.CAM")}),
            fuzz::joinParts({palette, fuzz::seedFile("ROOMS/CAM1.CAM"), fuzz::seedFile("MONITORS/OPTS.CAM")})};
}

} // namespace

TARNVEIL_FUZZ_HARNESS("pixel_pack", run, seeds);

} // namespace pixel_pack_harness
