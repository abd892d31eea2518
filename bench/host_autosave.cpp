#include <benchmark/benchmark.h>

#include <cstdio>

#include "host/Autosave.hpp"
#include "demo/TempGameFolder.hpp"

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
