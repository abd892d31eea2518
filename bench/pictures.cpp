/*
 * Times three steps in the life of a 320 × 200 picture: decoding it, copying it into a Framebuffer
 * and laying it translucently over another picture. All three use the same seeded room picture,
 * made before the loop, so their figures don't include its making.
 */
#include <benchmark/benchmark.h>

#include <random>

#include "core/data/CAMFile.hpp"
#include "core/data/Framebuffer.hpp"

using namespace tarnveil;

namespace {

// A full-screen room picture: stretches of flat colour between stretches of dithered detail.
CAMFrame roomPicture() {
    std::mt19937 rng(1);
    CAMFrame f{320, 200, 0, 0, Bytes(64000), Bytes(64000, 1)};
    for (std::size_t i = 0; i < f.pixels.size();) {
        // A run is 1 to 24 pixels long and either one colour or that colour plus 0 to 3 per pixel,
        // wrapping at 256.
        const std::size_t len = 1 + rng() % 24;
        const bool flat = rng() % 2 == 0;
        const auto colour = static_cast<std::uint8_t>(rng() % 256);
        // The second bound cuts the last run at the end of the picture: from i = 63990 a run of 24
        // writes 10 pixels, and i then passes the end and stops the outer loop.
        for (std::size_t k = 0; k < len && i + k < f.pixels.size(); ++k)
            f.pixels[i + k] = flat ? colour : static_cast<std::uint8_t>(colour + rng() % 4);
        i += len;
    }
    return f;
}

} // namespace

static void BM_DecodeRoomPicture(benchmark::State& state) {
    const CAMFrame room = roomPicture();
    // Encoded once, outside the loop, so only decoding is timed.
    const Bytes encoded = CAMImage::encodeFrame(320, 200, room.pixels, 0, 0, true, std::nullopt, 4);
    for (auto _ : state) benchmark::DoNotOptimize(CAMImage::decodeFrame(encoded, 0));
    state.counters["encodedBytes"] = static_cast<double>(encoded.size());
}
BENCHMARK(BM_DecodeRoomPicture)->Unit(benchmark::kMicrosecond);

static void BM_BlitFullScreen(benchmark::State& state) {
    const CAMFrame room = roomPicture();
    Framebuffer fb;
    for (auto _ : state) {
        fb.blit(room, 0, 0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BlitFullScreen)->Unit(benchmark::kMicrosecond);

static void BM_BlitTranslucentFullScreen(benchmark::State& state) {
    CAMFrame overlay = roomPicture();
    // Zeroes every seventh mask entry, starting with the first, so the overlay has gaps all over
    // instead of one solid area.
    for (std::size_t i = 0; i < overlay.mask.size(); ++i) overlay.mask[i] = i % 7 != 0;
    Framebuffer grey;
    for (std::size_t i = 0; i < grey.pixels.size(); ++i)
        grey.pixels[i] = static_cast<std::uint8_t>(i % 3 == 0 ? 40 : 128 + i % 32); // mostly the grey ramp
    Framebuffer fb;
    // Each round starts again from the grey picture; the 64 KB copy is part of the figure (about 2 µs).
    for (auto _ : state) {
        // The blit changes fb in place; without this reset each round would work on the result of
        // the one before.
        fb.pixels = grey.pixels;
        fb.blitTranslucent(overlay, 0, 0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BlitTranslucentFullScreen)->Unit(benchmark::kMicrosecond);
