#include "core/data/CAMFile.hpp"
#include "core/render/HDArt.hpp"
#include "core/render/HiResFrame.hpp"
#include "core/render/HiResPack.hpp"
#include "fuzz/Harness.hpp"
#include "tests/support/HDPackWriter.hpp"

using namespace tarnveil;

namespace hd_frame_harness {

namespace {

// A frame file through the decoder, then its bytes as the pack's art of a sprite and of a texture: art of any
// size or length must be painted within the frame or not at all.
bool run(ByteView input) {
    const bool tagged = HDArt::frameFileKind(input).has_value();
    if (HiResPack::decode(input)) return tagged;
    if (input.size() < 2) return tagged;
    CAMFrame art;
    art.width = input[0] % 48;
    art.height = input[1] % 48;
    art.hotX = input[0] - 128;
    art.pixels.assign(input.begin() + 2, input.end());
    art.mask.assign(input.rbegin(), input.rend() - 2);
    HiResPack pack("/nonexistent/tarnveil-hd-pack", 2);
    const Bytes texture(static_cast<std::size_t>(art.width / 2) * static_cast<std::size_t>(art.height / 2), 9);
    pack.remember("rooms/R/S.0", art);
    pack.remember(HDArt::textureKey(texture), art);
    const CAMFrame sprite{art.width / 2, art.height / 2, 3, -4, Bytes(texture.size(), 5), Bytes(texture.size(), 1)};
    const std::array<HDPoint, 3> points{{{-3, -2}, {40, 5}, {4, 30}}}, uv{{{0, 0}, {30, -2}, {3, 60}}};
    const std::vector<HDCel> cels{{HDCel::Sprite{&sprite, -1, 2, std::string("rooms/R/S.0")}},
                                  {HDCel::Triangle{points, uv, HDTexture{art.width / 2, art.height / 2, texture}, 4}}};
    (void)HiResFrame(cels, pack);
    return tagged;
}

std::vector<Bytes> seeds() {
    return {fixtures::currentFrameFile(), fixtures::olderFrameFile(), fixtures::frameFile("TVX3", Bytes(64, 7))};
}

} // namespace

TARNVEIL_FUZZ_HARNESS("hd_frame", run, seeds);

} // namespace hd_frame_harness
