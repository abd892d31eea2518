#include <benchmark/benchmark.h>

#include "bench/FullScene.hpp"
#include "core/data/Framebuffer.hpp"
#include "core/render/HDCel.hpp"
#include "core/render/HiResComposition.hpp"
#include "core/render/HiResFrame.hpp"
#include "core/render/HiResPack.hpp"
#include "tests/support/SceneFixtures.hpp"
#include "tests/support/WorldFixture.hpp"

using namespace tarnveil;
using namespace tarnveil::bench;
using namespace tarnveil::fixtures;

// High-resolution frames have no frame budget while the front end keeps them off; the full scene at scale 2 is
// held to 4.5 times its 320×200 composition (4 times the pixels). Compare with BM_ComposeFullScene320 below.

namespace {

// A pack folder that does not exist: every lookup is a cached miss, as with any pack of this system.
HiResPack emptyPack(std::int64_t scale) { return HiResPack("/nonexistent/tarnveil-hd-pack", scale); }

} // namespace

// The 320×200 composition of the full scene, the measure of the others.
static void BM_ComposeFullScene320(benchmark::State& state) { composeFullScene(state); }
BENCHMARK(BM_ComposeFullScene320)->Unit(benchmark::kMicrosecond);

// The same scene as HD cels painted at the scale (2 and 4): cel list, pack lookups, enlarged layers, triangles.
static void BM_HiResFullScene(benchmark::State& state) {
    const FullScene s = fullScene();
    const std::optional<Camera> camera = frontCamera();
    HiResPack pack = emptyPack(state.range(0));
    for (auto _ : state) {
        const HiResFrame frame(s.compositor.hdCels("ROOM", camera, s.figures, s.frames, {}), pack);
        benchmark::DoNotOptimize(frame.pixels.data());
    }
}
BENCHMARK(BM_HiResFullScene)->Arg(2)->Arg(4)->ArgName("scale")->Unit(benchmark::kMicrosecond);

// The World's twin of the small game's TITLE scene (its figures over the room), at scale 2.
static void BM_WorldHiResFrameTitle(benchmark::State& state) {
    GameBuilder game = GameBuilder::smallGame();
    game.captionFont = subtitleFont();
    RunningGame g = RunningGame::start(game, "TITLE");
    World& world = *g.world;
    world.subtitleLog.push_back({0, 1, 0x1C8, "A LINE OF SUBTITLE~AND A SECOND", 1000000});
    Framebuffer indexed;
    world.renderPresentation(indexed);
    HiResPack pack = emptyPack(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(hiResFrame(world, &indexed, pack));
}
BENCHMARK(BM_WorldHiResFrameTitle)->Arg(2)->ArgName("scale")->Unit(benchmark::kMicrosecond);
