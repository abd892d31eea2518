#include <benchmark/benchmark.h>

#include "bench/BudgetShare.hpp"

#include "core/render/FigureAssets.hpp"
#include "core/world/WorldAssets.hpp"

using namespace tarnveil;
using tarnveil::bench::shareOf;

namespace {

// A 20-limb chain-and-branch skeleton carrying 500 vertices.
FigureAssets twentyLimbType() {
    FigureAssets assets;
    for (int i = 0; i < 20; ++i)
        assets.skeleton.limbs.push_back({std::string("L").append(std::to_string(i)),
                                         i == 0 ? -1 : (i - 1) / 2,
                                         {i, -i, 2 * i},
                                         {0, 0, 0},
                                         40 + i,
                                         {i, 2, -i}});
    for (int v = 0; v < 500; ++v) {
        assets.mesh.verts.push_back({double(v % 17), double(v % 29) - 14, double(v % 41)});
        assets.skin.links.push_back(v % 20);
    }
    return assets;
}

// A frame that turns every limb, shifted by k.
MotionFrame turningFrame(int k) {
    MotionFrame frame;
    frame.pos = {0, 0, 120 + k};
    for (int i = 0; i < 20; ++i) frame.limbs.push_back({3 * i - 30 + k, 7 - i, i * 5 + 2 * k});
    return frame;
}

} // namespace

// The type posed by a frame that turns every limb.
static void BM_PoseFigure20Limbs500Vertices(benchmark::State& state) {
    const FigureAssets assets = twentyLimbType();
    const MotionFrame frame = turningFrame(0);
    for (auto _ : state) benchmark::DoNotOptimize(assets.pose(frame));
}
BENCHMARK(BM_PoseFigure20Limbs500Vertices)->Unit(benchmark::kMicrosecond);

// The in-between poses of one drawn frame: six figures of the type, each between two frames of its motion.
static void BM_SixInBetweenPoses(benchmark::State& state) {
    WorldAssets type(twentyLimbType(), 0);
    std::vector<MotionFrame> frames;
    for (int k = 0; k < 8; ++k) frames.push_back(turningFrame(k));
    for (auto _ : state)
        for (int figure = 0; figure < 6; ++figure)
            benchmark::DoNotOptimize(type.interpolatedPose("WALK", frames, figure, 0.25 + 0.1 * figure));
    state.counters["share_of_0.1ms"] = shareOf(state, 0.1e-3);
}
BENCHMARK(BM_SixInBetweenPoses)->Unit(benchmark::kMicrosecond);

// An exact frame shown again: read from the type's cache.
static void BM_CachedExactFrame(benchmark::State& state) {
    WorldAssets type(twentyLimbType(), 0);
    std::vector<MotionFrame> frames;
    for (int k = 0; k < 8; ++k) frames.push_back(turningFrame(k));
    type.interpolatedPose("WALK", frames, 3, 0);
    for (auto _ : state) benchmark::DoNotOptimize(type.interpolatedPose("WALK", frames, 3, 0));
    state.counters["share_of_2us"] = shareOf(state, 2e-6);
}
BENCHMARK(BM_CachedExactFrame)->Unit(benchmark::kNanosecond);
