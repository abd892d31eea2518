#include <benchmark/benchmark.h>

#include "core/script/ScriptVM.hpp"
#include "core/world/GameResources.hpp"
#include "core/world/World.hpp"
#include "demo/GameBuilder.hpp"
#include "tests/support/LargeLevel.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

// Going back and forth between two levels: each load stashes the other level's figures and items and makes
// or brings back those of the level entered.
void BM_LevelChange(benchmark::State& state) {
    GameBuilder g = GameBuilder::smallGame();
    g.levels["BIG"] = largeLevel();
    g.levels["BIG2"] = largeLevel();
    const auto folder = g.build();
    const auto resources = std::make_shared<GameResources>(folder->folder());
    const auto world = std::make_shared<World>(resources, "BIG", std::nullopt);
    const auto vm = ScriptVM::create(world, std::make_shared<ScriptDefs>(folder->folder()));
    bool second = false;
    for (auto _ : state) {
        world->loadLevelFile(second ? "BIG2" : "BIG", {}, {});
        second = !second;
        benchmark::DoNotOptimize(world->figures.size());
    }
}
BENCHMARK(BM_LevelChange)->Unit(benchmark::kMicrosecond);

} // namespace
