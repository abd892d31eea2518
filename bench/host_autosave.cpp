#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench/BudgetShare.hpp"
#include "core/world/World.hpp"
#include "host/Autosave.hpp"
#include "demo/TempGameFolder.hpp"
#include "tests/support/SavableGame.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

// The background writer's share of an autosave: a 150 KB saved game written atomically into a folder that
// already holds five autosaves, then the pruning. Off the game thread; reported beside the tick's share.
static void BM_AutosaveWriter(benchmark::State& state) {
    TempGameFolder folder(false);
    const std::vector<std::uint8_t> bytes(150 * 1024, 0x5A);
    Autosave::Writer writer;
    std::int64_t n = 0;
    for (auto _ : state) {
        char name[64];
        std::snprintf(name, sizeof name, "2025-01-01 %08lld LAB.IM1", static_cast<long long>(n++));
        writer.start(folder.path(), name, bytes);
        writer.wait();
    }
    benchmark::DoNotOptimize(writer.takeLines());
}
BENCHMARK(BM_AutosaveWriter)->Unit(benchmark::kMillisecond);

// The tick's share of an autosave of the busy small game: the level found due, the save's bytes made (export,
// build, picture, pack) and handed to the writer, whose own work is not timed here.
static void BM_AutosaveTick(benchmark::State& state) {
    SavableGame game;
    game.makeBusy();
    World& world = *game.world;
    world.keyboardCaptured = false; // a captured keyboard forbids saving
    const auto directory = game.saves.path() / "Autosaves";
    const auto log = [](const std::string&) {};
    const auto now = std::chrono::system_clock::now();
    Autosave::Writer writer;
    for (auto _ : state) {
        world.autosavedLevel.reset();
        Autosave::saveIfDue(world, directory, log, now, writer);
        state.PauseTiming();
        writer.wait();
        if (world.autosavedLevel != world.level) state.SkipWithError("the level was not due");
        state.ResumeTiming();
    }
    const auto lines = writer.takeLines();
    if (lines.empty() || lines.back().rfind("autosave failed", 0) == 0) state.SkipWithError("the autosave failed");
    state.counters["share_of_5ms"] = tarnveil::bench::shareOf(state, 5e-3);
}
BENCHMARK(BM_AutosaveTick)->Unit(benchmark::kMillisecond);
