#include <benchmark/benchmark.h>

#include "core/render/FigureAssets.hpp"

using namespace tarnveil;

// A 20-limb chain-and-branch skeleton carrying 500 vertices, posed by a frame that turns every limb.
static void BM_PoseFigure20Limbs500Vertices(benchmark::State& state) {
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
    MotionFrame frame;
    frame.pos = {0, 0, 120};
    for (int i = 0; i < 20; ++i) frame.limbs.push_back({3 * i - 30, 7 - i, i * 5});
    for (auto _ : state) benchmark::DoNotOptimize(assets.pose(frame));
}
BENCHMARK(BM_PoseFigure20Limbs500Vertices)->Unit(benchmark::kMicrosecond);
