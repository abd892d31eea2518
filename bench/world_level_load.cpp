#include <benchmark/benchmark.h>

#include "core/script/ScriptVM.hpp"
#include "core/world/GameResources.hpp"
#include "core/world/World.hpp"
#include "tests/support/GameBuilder.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

std::string numbered(const char* prefix, int i) {
    std::string name = prefix;
    name += std::to_string(i);
    return name;
}

// A level of the size the game's larger rooms have: 200 boxes, 60 triggers, 20 cameras, 40 waypoints,
// 30 figures and 100 items.
LevelFileWriter bigLevel() {
    LevelFileWriter f;
    for (int i = 0; i < 20; ++i) {
        LevelFileWriter::CameraRecord c;
        c.name = numbered("C", i);
        c.pos = {i * 100, -500, 100};
        f.camera(c);
    }
    for (int i = 0; i < 200; ++i) f.object("PHYS", numbered("B", i), {i * 50, 0, 0}, {i * 50 + 400, 400, 300}, 60);
    for (int i = 0; i < 60; ++i) f.object("IMAG", numbered("T", i), {i * 150, 0, 0}, {i * 150 + 100, 100, 200}, 60);
    for (int i = 0; i < 40; ++i) f.object("WAYP", numbered("W", i), {i * 10, i * 20, 0});
    for (int i = 0; i < 30; ++i) {
        ObjRecWriter fig = ObjRecWriter::figure("GUARD", numbered("G", i));
        fig.pos = {i * 30, 0, 0};
        fig.viewCams = {"C1", "C2"};
        fig.aiName = "GUARD";
        f.add("FIGR", fig.build());
    }
    for (int i = 0; i < 100; ++i) {
        ObjRecWriter item = ObjRecWriter::item(numbered("THING", i % 10));
        item.pos = {i, i, 0};
        f.add("ITEM", item.build());
    }
    return f;
}

// Going back and forth between two levels: each load stashes the other level's figures and items and makes
// or brings back those of the level entered.
void BM_LevelChange(benchmark::State& state) {
    GameBuilder g = GameBuilder::smallGame();
    g.levels["BIG"] = bigLevel();
    g.levels["BIG2"] = bigLevel();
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
