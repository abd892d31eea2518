/*
 * Times the world's full-screen output: presenting a picture under a subtitle, and stepping a show
 * from tick to tick. All four benchmarks start a game that has both a still picture and a 40-frame
 * show. The two presenting ones set up what is on screen once and then draw it again and again
 * into one framebuffer; the two stepping ones move the show's clock themselves and draw nothing.
 * Three report a share of a budget, where 1 means the budget is used up.
 */
#include <benchmark/benchmark.h>

#include "core/data/CutScenePlayer.hpp"
#include "core/data/Framebuffer.hpp"
#include "core/script/ScriptVM.hpp"
#include "demo/FlicWriter.hpp"
#include "tests/support/WorldFixture.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

// Budgets: one presented picture in 0.5 % of a 30 Hz tick; the show's own steps in 10 µs a tick.
constexpr double pictureBudget = 0.15e-3;
constexpr double showStepBudget = 10e-6;

Bytes fullScreenShow(int frames) {
    FlicWriter flc;
    Bytes palette(768);
    // The three bytes of an entry are equal, giving a grey ramp: bytes 30 to 32 are all 10.
    for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<std::uint8_t>(i / 3);
    Bytes pixels(320 * 200);
    for (int f = 0; f < frames; ++f) {
        // Runs of 7 equal pixels whose values shift by 13 a frame, so neighbouring frames differ:
        // pixel 70 is 10 in frame 0 and 23 in frame 1.
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>((i / 7 + f * 13) % 256);
        // Only the first frame carries the palette; the later ones hold pixels alone.
        if (f == 0) flc.frame({FlicWriter::color256(palette), FlicWriter::byteRun(pixels, 320, 200)});
        else flc.frame({FlicWriter::byteRun(pixels, 320, 200)});
    }
    return flc.build();
}

GameBuilder presentationGame() {
    GameBuilder g = GameBuilder::smallGame();
    CAMWriter picture;
    picture.palette = Bytes(768);
    // Values here run from 0 to 63: entry 200 gets 200 / 4 = 50.
    for (std::size_t i = 0; i < 768; ++i) picture.palette[i] = static_cast<std::uint8_t>((i / 3) / 4);
    CAMFrame frame = CAMWriter::solid(320, 200, 30);
    // Replaces the solid fill with values from 20 to 219, so pixel 399 becomes 199 + 20 = 219.
    for (std::size_t i = 0; i < frame.pixels.size(); ++i) frame.pixels[i] = static_cast<std::uint8_t>(i % 200 + 20);
    picture.add({frame}, "STILL");
    g.rooms["STILL"] = picture;
    g.shows["MOVIE"] = fullScreenShow(40);
    return g;
}

void addSubtitle(World& world) {
    world.subtitleLog.push_back({0, 1, 250, "The first line of a subtitle~A second, longer line of text~And a third", 1 << 30});
}

void BM_PresentFlicFrameUnderSubtitle(benchmark::State& state) {
    const auto game = RunningGame::start(presentationGame());
    World& world = *game.world;
    startFlic(world, "MOVIE");
    // One step before the loop, and none in it: every iteration presents the same frame, and
    // decoding is not timed.
    world.show.flic->step();
    addSubtitle(world);
    Framebuffer fb;
    for (auto _ : state) {
        world.renderPresentation(fb);
        benchmark::DoNotOptimize(fb.pixels.data());
    }
    state.counters["share_of_budget"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * pictureBudget,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PresentFlicFrameUnderSubtitle)->Unit(benchmark::kMicrosecond);

void BM_PresentStillPictureUnderSubtitle(benchmark::State& state) {
    const auto game = RunningGame::start(presentationGame());
    World& world = *game.world;
    world.shownPicture = "STILL";
    addSubtitle(world);
    Framebuffer fb;
    for (auto _ : state) {
        world.renderPresentation(fb);
        benchmark::DoNotOptimize(fb.pixels.data());
    }
    state.counters["share_of_budget"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * pictureBudget,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PresentStillPictureUnderSubtitle)->Unit(benchmark::kMicrosecond);

// A tick of a playing show between frames, with one queued keystroke: the key handling and the frame clock.
void BM_ShowStepsBetweenFrames(benchmark::State& state) {
    const auto game = RunningGame::start(presentationGame());
    World& world = *game.world;
    startFlic(world, "MOVIE");
    callShowFunction(world, "RUNFLIC", {ScriptValue("NONE")}, nullptr);
    world.show.flic->interval = 65535; // one frame at the start, then none within the run
    for (auto _ : state) {
        world.show.keyQueue.emplace_back(30, 0);
        feedKeyQueue(world);
        world.show.clock += 2;
        advanceFlic(world, *world.show.flic);
        // Each iteration then starts with no keys held, whatever the keystroke before it left
        // behind.
        world.keysHeld.clear();
    }
    state.counters["share_of_budget"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * showStepBudget,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ShowStepsBetweenFrames);

// For comparison: the same tick when every tick decodes a frame (the show rewinds at its end).
void BM_ShowStepsWithFrameDecode(benchmark::State& state) {
    const auto game = RunningGame::start(presentationGame());
    World& world = *game.world;
    startFlic(world, "MOVIE");
    callShowFunction(world, "RUNFLIC", {ScriptValue("NONE")}, nullptr);
    world.show.flic->mark = 0;
    for (auto _ : state) {
        FlicPlayer& flic = *world.show.flic;
        // Rewinding before the advance keeps the index within the show's 40 frames, however many
        // iterations run. The seek is part of the measured time, once each time round the show.
        if (flic.index >= flic.decoder->frameCount()) flic.seek(0);
        world.show.clock += 2;
        advanceFlic(world, flic);
    }
}
BENCHMARK(BM_ShowStepsWithFrameDecode)->Unit(benchmark::kMicrosecond);

} // namespace
