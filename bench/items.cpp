/*
 * Times the item code of a tick and of a frame on ten items at once. Two benchmarks place pebbles
 * in a large level and run the free-item loop directly instead of a whole World tick, so they must
 * fill the World's box list themselves first. One keeps the pebbles moving, the other leaves them
 * still to show the cost of the loop alone. The third gathers the drawables of lying and carried
 * items for a fixed camera.
 */
#include <benchmark/benchmark.h>

#include "bench/BudgetShare.hpp"

#include "core/figures/Figure.hpp"
#include "core/items/Item.hpp"
#include "core/items/ItemDrawing.hpp"
#include "core/items/ItemPhysics.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/GameResources.hpp"
#include "core/world/World.hpp"
#include "tests/support/ItemFixtures.hpp"
#include "tests/support/LargeLevel.hpp"

using namespace tarnveil;
using tarnveil::bench::shareOf;
using namespace tarnveil::fixtures;

namespace {

// The large level (200 open boxes side by side along x, 400 deep and 300 high) with bouncy pebbles small enough
// to fly in it.
RunningGame bigGame() {
    GameBuilder g = GameBuilder::smallGame();
    g.withHands();
    g.levels["BIG"] = largeLevel();
    g.scripts["PEBBLE.SCP"] = "{PEBBLE\n<IS_BOUNCY = 1>\n<EXTENT = 5 5 5>\n<ELASTICITY = 20>\n}\n";
    g.levelScripts["BIG"] = {"PEBBLE.scr"};
    RunningGame game = RunningGame::start(g, "BIG");
    game.loadScripts();
    return game;
}

// The item loop of one tick, as the World's tick runs it over the level's box list.
void stepFreeItems(World& world) {
    // Carried items and items without a position are passed over, and so are those with no
    // velocity, which makes a resting item cost only these checks.
    for (const auto& item : world.items.values()) {
        if (item->owner || !item->pos) continue;
        if (item->vel[0] != 0 || item->vel[1] != 0 || item->vel[2] != 0) stepItemPhysics(world, *item);
    }
}

// Replaces the level's items with ten pebbles 1000 apart along x, from 200 to 9200. A speed of 40
// gives the velocity 40, 20, 40; a speed of 0 leaves them at rest.
std::vector<std::shared_ptr<Item>> pebbles(World& world, std::int64_t speed) {
    // The keys are copied first because the loop removes entries from the collection they come
    // from.
    for (const std::string& key : std::vector<std::string>(world.items.keys())) world.items.setValue(std::nullopt, key);
    std::vector<std::shared_ptr<Item>> out;
    for (int i = 0; i < 10; ++i) {
        auto item = lyingItem(world, "PEBBLE", {i * 1000.0 + 200, 200, 150});
        item->vel = {speed, speed / 2, speed};
        out.push_back(item);
    }
    return out;
}

// Ten pebbles falling and bouncing off the boxes' faces; one at rest is thrown up again.
void BM_TenItemsFallingAndBouncing(benchmark::State& state) {
    RunningGame game = bigGame();
    World& w = *game.world;
    const auto items = pebbles(w, 40);
    // The physics steps are called without the tick around them, so the box list is made here,
    // once and outside the timing.
    w.boxes = w.physBoxes();
    std::int64_t relaunched = 0;
    for (auto _ : state) {
        stepFreeItems(w);
        for (const auto& item : items) {
            // Without a new throw the pebbles would settle one by one, and a long run would drift
            // towards measuring items at rest.
            if (item->vel[0] == 0 && item->vel[1] == 0 && item->vel[2] == 0) {
                item->vel = {40, 20, 180};
                ++relaunched;
            }
        }
    }
    state.counters["boxes"] = static_cast<double>(w.boxes->size());
    state.counters["relaunched"] = static_cast<double>(relaunched);
    state.counters["share_of_0.05ms"] = shareOf(state, 0.05e-3);
}
BENCHMARK(BM_TenItemsFallingAndBouncing)->Unit(benchmark::kMicrosecond);

void BM_TenItemsAtRest(benchmark::State& state) {
    RunningGame game = bigGame();
    World& w = *game.world;
    pebbles(w, 0);
    w.boxes = w.physBoxes();
    for (auto _ : state) stepFreeItems(w);
    state.counters["share_of_0.05ms"] = shareOf(state, 0.05e-3);
}
BENCHMARK(BM_TenItemsAtRest)->Unit(benchmark::kNanosecond);

// The drawables of ten items seen by one camera: five lying, five in three figures' hands.
void BM_ItemDrawables(benchmark::State& state) {
    RunningGame game = handsGame();
    World& w = *game.world;
    for (const std::string& key : std::vector<std::string>(w.items.keys())) w.items.setValue(std::nullopt, key);
    const auto assets = game.resources->worldAssets("KAI");
    std::vector<std::shared_ptr<Figure>> holders;
    for (int i = 0; i < 3; ++i) {
        auto figure = std::make_shared<Figure>("HOLDER" + std::to_string(i), "KAI", assets, 512, 200);
        figure->pos = Vec3{i * 300.0, 1000, 0};
        figure->heading = i * 40.0;
        figure->setMotion("STAND", true, false, true, false);
        w.figures.setValue(figure, figure->name);
        holders.push_back(figure);
    }
    for (int i = 0; i < 5; ++i) lyingItem(w, i % 2 ? "SWORD" : "KEY", {i * 200.0, 800, 0});
    // Two items go to each holder until they run out: holder 0 gets items 0 and 1, holder 1 gets 2
    // and 3, holder 2 only item 4. Even items are swords in the right hand, odd ones keys in the
    // left.
    for (int i = 0; i < 5; ++i) carriedItem(w, i % 2 ? "KEY" : "SWORD", *holders[i / 2], i % 2 ? "LTHAND" : "RTHAND");
    const std::array<Vec3, 3> rows{Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}};
    const Vec3 camera{300, -1000, 100};
    // This first call comes before the mesh count is noted, so meshes it reads stay out of both
    // the timing and the counter, which shows only those added by later frames.
    std::size_t drawn = itemDrawables(w, "CAM1", camera, rows).size();
    const std::size_t meshesRead = w.itemState.meshes.size();
    for (auto _ : state) {
        auto list = itemDrawables(w, "CAM1", camera, rows);
        drawn = list.size();
        benchmark::DoNotOptimize(list);
    }
    state.counters["drawn"] = static_cast<double>(drawn);
    state.counters["meshes_read_after_first_frame"] = static_cast<double>(w.itemState.meshes.size() - meshesRead);
    state.counters["share_of_0.05ms"] = shareOf(state, 0.05e-3);
}
BENCHMARK(BM_ItemDrawables)->Unit(benchmark::kMicrosecond);

} // namespace
