#include <benchmark/benchmark.h>

#include "bench/AllocationCounter.hpp"
#include "bench/BudgetShare.hpp"

#include <string>

#include "core/figures/Figure.hpp"
#include "core/items/Physics.hpp"
#include "core/render/Camera.hpp"
#include "core/render/CameraSwitching.hpp"
#include "core/render/LevelTriggers.hpp"
#include "core/render/Visibility.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/GameResources.hpp"
#include "core/world/GameSession.hpp"
#include "core/world/World.hpp"
#include "demo/GameBuilder.hpp"
#include "tests/support/LargeLevel.hpp"
#include "demo/TempGameFolder.hpp"

using namespace tarnveil;
using tarnveil::bench::shareOf;
using namespace tarnveil::fixtures;

namespace {

// The large level with 40 of its triggers, half of them with a handler for every figure, and its 20 cameras
// each seeing a stretch of 400 along x; G0 is the player and is followed.
struct CameraLevel {
    std::unique_ptr<TempGameFolder> folder;
    std::shared_ptr<GameResources> resources;
    std::shared_ptr<GameSession> session;
    World* world = nullptr;

    // With `once`, a trigger's handler runs only when a figure enters it, not for every tick it stands inside.
    explicit CameraLevel(bool once) {
        GameBuilder g = GameBuilder::smallGame();
        g.levels["BIG"] = largeLevel();
        std::string scripts = "{GUARD_AI\n:IDLE\nWAIT 5\nJUMP IDLE\n}\n";
        for (int t = 0; t < 40; t += 2) {
            scripts += "{T" + std::to_string(t) + "\n~0 = 1\n}\n";
            for (int f = 1; f < 30; ++f) scripts += "{T" + std::to_string(t) + "_G" + std::to_string(f) + "\n~0 = 1\n}\n";
        }
        g.scripts["BIG.SCP"] = scripts;
        g.levelScripts["BIG"] = {"BIG.scr"};
        folder = g.build();
        resources = std::make_shared<GameResources>(folder->folder());
        session = std::make_shared<GameSession>(resources, "BIG");
        world = session->world.get();
        world->setPlayerName("G0");
        world->data.triggers.resize(40);
        for (auto& trigger : world->data.triggers) trigger.once = once;
        world->areaTriggerCache.clear();
        for (auto& [name, camera] : world->data.cameras) {
            camera.pos = {camera.pos[0] * 4 - 300, 0, 0};
            camera.rows = {Vec3{0, -1, 0}, Vec3{1, 0, 0}, Vec3{0, 0, 1}};
            camera.extra = {80, 0, 700, 0, 0, 0};
        }
        for (const auto& figure : world->figures.values()) figure->area = 0;
    }
};

// One tick's camera, visibility and trigger work while the followed figure walks across the cameras' borders;
// argument 1 makes every trigger fire once per entry, so that steady ticks start no handler.
void BM_CamerasVisibilityAndTriggers(benchmark::State& state) {
    CameraLevel level(state.range(0) != 0);
    World& world = *level.world;
    const auto figures = world.figures.values();
    Figure& walker = **world.figures.find("G0");
    double x = 0;
    // Allocations of the ticks without a camera switch in them or in the tick before (figures are hidden and shown
    // the tick after a switch), less the tick's box and area lists, which the tick itself builds once for every
    // figure; "handler_runs" counts the trigger handlers started, each a script process.
    std::int64_t steadyTicks = 0, steadyAllocations = 0, handlerRuns = 0;
    bool switchedBefore = true;
    std::vector<PhysArea> unused;
    for (auto _ : state) {
        x = x >= 7600 ? 0 : x + 25;
        walker.pos = Vec3{x, 50, 0};
        const auto camera = world.currentCamera();
        // The tick holds the boxes and their areas while figures move, and lets go before the camera choice.
        world.boxes = world.physBoxes();
        world.areaCache.reset();
        currentAreas(world, unused);
        const std::size_t switches = world.cameraChanges.size();
        const std::size_t events = world.events.size();
        const std::int64_t before = tarnveil::bench::allocationCount();
        for (const auto& figure : figures) {
            stepVisibility(world, *figure, camera);
            if (figure->hidden || !figure->pos) continue;
            const Vec3 p = *figure->pos;
            for (int s = 1; s <= 4; ++s) {
                benchmark::DoNotOptimize(entersTrigger(world, *figure, Vec3{p[0] + s * 2.0, p[1], p[2]}));
            }
            stepTriggers(world, *figure);
        }
        world.boxes.reset();
        world.areaCache.reset();
        stepAutoCamera(world);
        const bool switched = world.cameraChanges.size() != switches;
        if (!switched && !switchedBefore) {
            ++steadyTicks;
            steadyAllocations += tarnveil::bench::allocationCount() - before;
            handlerRuns += static_cast<std::int64_t>(world.events.size() - events);
        }
        switchedBefore = switched;
    }
    state.counters["switches"] = static_cast<double>(world.cameraChanges.size());
    state.counters["allocs_per_steady_tick"] =
        steadyTicks ? static_cast<double>(steadyAllocations) / static_cast<double>(steadyTicks) : 0;
    state.counters["handler_runs_per_steady_tick"] =
        steadyTicks ? static_cast<double>(handlerRuns) / static_cast<double>(steadyTicks) : 0;
    state.counters["share_of_0.05ms"] = shareOf(state, 0.05e-3);
}
BENCHMARK(BM_CamerasVisibilityAndTriggers)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
