/*
 * Times how long a decoder takes per frame on five synthetic FLIC clips. Seeded generators make
 * the pictures, so runs work on the same bytes, and a writer encodes them into one clip in memory.
 * The decoder then walks the clip in order, which matters because a delta frame only makes sense
 * on top of the picture before it. When the clip runs out, a new decoder starts on the same bytes
 * while the clock is paused.
 */
#include <benchmark/benchmark.h>

#include <memory>

#include "core/data/FlicDecoder.hpp"
#include "demo/FlicWriter.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

constexpr int kW = 320, kH = 200, kFrames = 200;

// A cut-scene-like picture: flat bands and gradients with a noisy area, and a way to move a noisy patch.
Bytes scene(unsigned seed) {
    Bytes p(kW * kH);
    unsigned state = seed + 1;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // The state advances on every pixel, used or not, so the noise at a given place
            // depends only on the seed and the position.
            state = state * 1103515245u + 12345u;
            std::uint8_t v = static_cast<std::uint8_t>(y / 8 * 8);
            // The sum wraps at 256: x 319 and y 199 give 518, stored as 6.
            if (x > 200) v = static_cast<std::uint8_t>(x + y);
            if (y > 120 && x < 100) v = static_cast<std::uint8_t>(state >> 24);
            p[static_cast<std::size_t>(y * kW + x)] = v;
        }
    return p;
}

// Works on its own copy, so the caller's picture stays as it was. The square must lie inside the
// picture, as the indices are not checked.
Bytes withPatch(Bytes p, int x0, int y0, int size, unsigned seed) {
    unsigned state = seed + 7;
    for (int y = y0; y < y0 + size; ++y)
        for (int x = x0; x < x0 + size; ++x) {
            state = state * 1103515245u + 12345u;
            p[static_cast<std::size_t>(y * kW + x)] = static_cast<std::uint8_t>(state >> 24);
        }
    return p;
}

enum class Kind { ss2Patch, lcPatch, ss2Full, brunScene, brunNoise };

// A key frame, then kFrames frames of one kind; delta frames alternate between two pictures.
std::shared_ptr<const Bytes> clip(Kind kind) {
    FlicWriter w;
    const Bytes base = scene(1);
    const Bytes a = withPatch(base, 100, 50, 80, 2), b = withPatch(base, 110, 60, 80, 3);
    const Bytes other = scene(9);
    Bytes noise(kW * kH), noise2(kW * kH);
    for (std::size_t i = 0; i < noise.size(); ++i) {
        noise[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
        // One more than the first noise, with 255 wrapping to 0, so no pixel is equal in both
        // pictures and a delta between them has nothing to skip.
        noise2[i] = static_cast<std::uint8_t>(noise[i] + 1);
    }
    Bytes palette(768);
    for (int i = 0; i < 768; ++i) palette[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    // The key frame must hold the picture that delta 0 starts from: noise for the whole-picture
    // deltas, a for the patches.
    w.frame({FlicWriter::color256(palette), FlicWriter::byteRun(kind == Kind::ss2Full ? noise : a, kW, kH)});
    for (int i = 0; i < kFrames; ++i) {
        // Frame 0 goes from a to b, frame 1 back from b to a, so each delta starts where the last
        // one ended.
        const Bytes& from = i % 2 ? b : a;
        const Bytes& to = i % 2 ? a : b;
        switch (kind) {
        case Kind::ss2Patch: w.frame({FlicWriter::deltaSS2(from, to, kW, kH)}); break;
        case Kind::lcPatch: w.frame({FlicWriter::deltaLC(from, to, kW, kH)}); break;
        case Kind::ss2Full: w.frame({FlicWriter::deltaSS2(i % 2 ? noise2 : noise, i % 2 ? noise : noise2, kW, kH)}); break;
        case Kind::brunScene: w.frame({FlicWriter::byteRun(i % 2 ? a : other, kW, kH)}); break;
        case Kind::brunNoise: w.frame({FlicWriter::byteRun(noise, kW, kH)}); break;
        }
    }
    return std::make_shared<const Bytes>(w.build());
}

// Time per decoded frame, the copy handed out included. Budgets: a delta frame 100 us (0.3 % of a 33.3 ms tick),
// a key frame 333 us (1 %).
void decodeFrames(benchmark::State& state, Kind kind) {
    const auto data = clip(kind);
    auto decoder = std::make_unique<FlicDecoder>(data);
    decoder->nextFrame(); // the key frame
    for (auto _ : state) {
        auto frame = decoder->nextFrame();
        if (!frame) {
            state.PauseTiming();
            // Only the decoder is rebuilt; the encoded clip is shared. Its key frame is skipped
            // again so that delta timings stay free of it.
            decoder = std::make_unique<FlicDecoder>(data);
            decoder->nextFrame();
            state.ResumeTiming();
            frame = decoder->nextFrame();
        }
        benchmark::DoNotOptimize(frame);
    }
}

} // namespace

BENCHMARK_CAPTURE(decodeFrames, ss2_delta_80x80_patch, Kind::ss2Patch)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(decodeFrames, lc_delta_80x80_patch, Kind::lcPatch)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(decodeFrames, ss2_delta_whole_picture, Kind::ss2Full)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(decodeFrames, brun_key_frame_scene, Kind::brunScene)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(decodeFrames, brun_key_frame_noise, Kind::brunNoise)->Unit(benchmark::kMicrosecond);
