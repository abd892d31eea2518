#include <benchmark/benchmark.h>

#include "core/data/Flex.hpp"
#include "core/data/GameFolder.hpp"
#include "core/data/IFF.hpp"
#include "tests/support/FlexWriter.hpp"
#include "tests/support/IFFWriter.hpp"
#include "tests/support/TempGameFolder.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

static void BM_GameFolderResolve500(benchmark::State& state) {
    TempGameFolder tmp;
    for (int i = 0; i < 500; ++i) tmp.writeText("ROOMS/ROOM" + std::to_string(i) + ".CAM", "");
    const GameFolder game = tmp.folder();
    for (auto _ : state) benchmark::DoNotOptimize(game.resolve("rooms/room499.cam"));
}
BENCHMARK(BM_GameFolderResolve500);

static void BM_FlexDirectory1000(benchmark::State& state) {
    FlexWriter w;
    w.entrySize = 21;
    for (int i = 0; i < 1000; ++i) w.add(Bytes(16, 1), "E" + std::to_string(i), i);
    const Bytes file = w.build();
    for (auto _ : state) benchmark::DoNotOptimize(Flex(file).entries().size());
}
BENCHMARK(BM_FlexDirectory1000);

static void BM_IFFParse1MB(benchmark::State& state) {
    std::vector<IFFChunk> chunks;
    for (int i = 0; i < 4096; ++i) chunks.push_back(IFFChunk::plain("DATA", Bytes(248, 7)));
    const Bytes file = IFFChunk::form("TEST", std::move(chunks)).build();
    for (auto _ : state) benchmark::DoNotOptimize(IFF::parse(file).size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_IFFParse1MB);
