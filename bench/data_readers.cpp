#include <benchmark/benchmark.h>

#include "bench/BudgetShare.hpp"

#include "core/data/Flex.hpp"
#include "core/data/GameFolder.hpp"
#include "core/data/IFF.hpp"
#include "demo/FlexWriter.hpp"
#include "demo/IFFWriter.hpp"
#include "demo/TempGameFolder.hpp"
#include "core/data/GameText.hpp"

using namespace tarnveil;
using tarnveil::bench::shareOf;
using namespace tarnveil::fixtures;

namespace {

// A file opened while the World runs may take this long to find in a folder of 500 entries.
constexpr double kResolveBudget = 40e-6;

} // namespace

// Resolving a path in a folder of 500 entries: a name that is there, wherever the file system lists it, and
// one that is not, which walks every entry.
static void BM_GameFolderResolve500(benchmark::State& state) {
    TempGameFolder tmp;
    for (int i = 0; i < 500; ++i) tmp.writeText("ROOMS/ROOM" + std::to_string(i) + ".CAM", "");
    const GameFolder game = tmp.folder();
    const std::string path = state.range(0) ? "rooms/room499.cam" : "rooms/room500.cam";
    for (auto _ : state) benchmark::DoNotOptimize(game.resolve(path));
    state.counters["share_of_budget"] = shareOf(state, kResolveBudget);
}
BENCHMARK(BM_GameFolderResolve500)->ArgName("present")->Arg(1)->Arg(0);

static void BM_FlexDirectory1000(benchmark::State& state) {
    FlexWriter w;
    w.entrySize = 21;
    for (int i = 0; i < 1000; ++i) w.add(Bytes(16, 1), GameText::concat({"E", std::to_string(i)}), i);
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
