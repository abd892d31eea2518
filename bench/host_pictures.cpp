#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "core/data/Framebuffer.hpp"
#include "host/FrameRGBA.hpp"

using namespace tarnveil;

// One frame's conversion to texture bytes into a reused array. Budget 0.06 ms, 6 % of the 1 ms that a tick and
// its frame may take; `ratio_to_budget` is the measured time over it.
static void BM_FrameRGBAConvert(benchmark::State& state) {
    auto frame = std::make_unique<Framebuffer>();
    std::mt19937 rng(3);
    for (auto& pixel : frame->pixels) pixel = static_cast<std::uint8_t>(rng());
    for (auto& level : frame->palette) level = static_cast<std::uint8_t>(rng());
    std::vector<std::uint8_t> bytes;
    FrameRGBA::convert(*frame, bytes);
    for (auto _ : state) {
        FrameRGBA::convert(*frame, bytes);
        benchmark::ClobberMemory();
    }
    state.counters["ratio_to_budget"] = benchmark::Counter(static_cast<double>(state.iterations()) * 0.06e-3,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FrameRGBAConvert)->Unit(benchmark::kMicrosecond);
