#include <benchmark/benchmark.h>

#include "bench/BudgetShare.hpp"

#include <optional>

#include "core/data/Framebuffer.hpp"
#include "core/figures/Figure.hpp"
#include "core/render/FrameComposition.hpp"
#include "core/render/SceneContents.hpp"
#include "core/screens/SubtitleRenderer.hpp"
#include "core/world/GameResources.hpp"
#include "core/world/Settings.hpp"
#include "core/world/WorldAssets.hpp"
#include "tests/support/SceneFixtures.hpp"
#include "tests/support/WorldFixture.hpp"

using namespace tarnveil;
using tarnveil::bench::shareOf;
using namespace tarnveil::fixtures;

namespace {

constexpr double kFrameBudget = 0.5e-3; // 1.5 % of a 30 Hz tick

// A busy room seen through CAM1: the background and 7 see-through layers, 10 figures of 500 polygons each
// walking between two frames of their motion (so every frame poses them afresh), and a subtitle of three lines.
struct BusyRoom {
    RunningGame game = [] {
        GameBuilder g = GameBuilder::smallGame();
        g.figures.push_back(tubeFigureType("TUBE"));
        g.rooms["CAM1"] = layeredRoom(8);
        g.captionFont = subtitleFont();
        return RunningGame::start(g);
    }();

    BusyRoom() {
        World& w = *game.world;
        w.figures = {};
        for (int f = 0; f < 10; ++f) {
            const std::string name = "FIG" + std::to_string(f);
            auto figure = std::make_shared<Figure>(name, "TUBE", game.resources->worldAssets("TUBE"), 512, 200);
            figure->pos = Vec3{-3000.0 + 550 * f, 2500.0 + 350 * f, -800};
            figure->heading = 20.0 * f;
            figure->setMotion("STAND", true, false, false, false);
            figure->idx = f % 3;
            figure->phase = 300;
            figure->anim["SKINANIM"] = TextureAnim{f % 3, 0, 15, 0, 3};
            w.figures.setValue(figure, name);
        }
        w.subtitleLog.push_back({0, 1, 0x1C8, "THE FIRST LINE OF THREE~A SECOND ONE~AND THE LAST", 1000000});
    }
};

BusyRoom& busyRoom() {
    static BusyRoom room;
    return room;
}

} // namespace

// The whole composed frame.
static void BM_ComposeFrame(benchmark::State& state) {
    World& w = *busyRoom().game.world;
    Framebuffer fb;
    for (auto _ : state) {
        composeFrame(w, fb);
        benchmark::ClobberMemory();
    }
    state.counters["share_of_0.5ms"] = shareOf(state, kFrameBudget);
}
BENCHMARK(BM_ComposeFrame)->Unit(benchmark::kMicrosecond);

// Its parts: posing and gathering the scene ...
static void BM_SceneContents(benchmark::State& state) {
    World& w = *busyRoom().game.world;
    for (auto _ : state) benchmark::DoNotOptimize(sceneContents(w, "CAM1"));
    state.counters["share_of_0.1ms"] = shareOf(state, 0.1e-3);
}
BENCHMARK(BM_SceneContents)->Unit(benchmark::kMicrosecond);

// ... the cels of layers and polygons, into a list kept from frame to frame as the drawing pass keeps it ...
static void BM_BuildCels(benchmark::State& state) {
    World& w = *busyRoom().game.world;
    const auto contents = sceneContents(w, "CAM1");
    CelList list;
    for (auto _ : state) {
        contents->compositor->buildCels(contents->camera, contents->figures, {}, list);
        benchmark::DoNotOptimize(list.cels.data());
        benchmark::ClobberMemory();
    }
    state.counters["share_of_0.06ms"] = shareOf(state, 0.06e-3);
}
BENCHMARK(BM_BuildCels)->Unit(benchmark::kMicrosecond);

// ... and into a fresh list every time.
static void BM_BuildCelsFresh(benchmark::State& state) {
    World& w = *busyRoom().game.world;
    const auto contents = sceneContents(w, "CAM1");
    for (auto _ : state)
        benchmark::DoNotOptimize(contents->compositor->buildCels(contents->camera, contents->figures, {}));
}
BENCHMARK(BM_BuildCelsFresh)->Unit(benchmark::kMicrosecond);

// ... the room layers alone ...
static void BM_Layers(benchmark::State& state) {
    World& w = *busyRoom().game.world;
    const auto contents = sceneContents(w, "CAM1");
    Framebuffer fb;
    for (auto _ : state) {
        contents->compositor->render(contents->camera, {}, contents->spriteFrames, {}, fb);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Layers)->Unit(benchmark::kMicrosecond);

// ... the whole drawing pass of the gathered scene (cels, layers and polygons) ...
static void BM_DrawScene(benchmark::State& state) {
    World& w = *busyRoom().game.world;
    const auto contents = sceneContents(w, "CAM1");
    Framebuffer fb;
    for (auto _ : state) {
        contents->compositor->render(contents->camera, contents->figures, contents->spriteFrames, {}, fb);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawScene)->Unit(benchmark::kMicrosecond);

// ... and the subtitle band over it, with and without a shade map to build.
static void BM_SubtitleBand(benchmark::State& state) {
    World& w = *busyRoom().game.world;
    Framebuffer fb;
    w.render(std::string("CAM1"), fb);
    const Framebuffer scene = fb;
    for (auto _ : state) {
        fb = scene;
        drawSubtitleBand(w, fb);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SubtitleBand)->Unit(benchmark::kMicrosecond);

static void BM_ShadeMap(benchmark::State& state) {
    Framebuffer fb;
    busyRoom().game.world->render(std::string("CAM1"), fb);
    for (auto _ : state) benchmark::DoNotOptimize(SubtitleRenderer::shadeMap(fb.palette, 2));
}
BENCHMARK(BM_ShadeMap)->Unit(benchmark::kMicrosecond);
