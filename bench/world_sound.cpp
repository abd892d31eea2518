#include <benchmark/benchmark.h>

#include "bench/BudgetShare.hpp"

#include "core/audio/SoundEffects.hpp"
#include "core/audio/SoundStatements.hpp"
#include "core/audio/WorldSound.hpp"
#include "core/items/Item.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/GameResources.hpp"
#include "core/world/World.hpp"
#include "demo/GameBuilder.hpp"

using namespace tarnveil;
using tarnveil::bench::shareOf;
using namespace tarnveil::fixtures;

namespace {

// The sound side's game on TITLE: eight moving objects each with a looping sound, the room's and the camera's
// ambience bound to "_cam_volume", a volume and a pitch ramp that change a voice every tick.
struct SoundScene {
    std::unique_ptr<TempGameFolder> folder;
    std::shared_ptr<GameResources> resources;
    std::shared_ptr<World> world;
    std::shared_ptr<ScriptVM> vm;
    std::vector<std::shared_ptr<Item>> movers;

    explicit SoundScene(std::int64_t logged) {
        folder = GameBuilder::smallGame().withSoundSide().build();
        resources = std::make_shared<GameResources>(folder->folder());
        world = std::make_shared<World>(resources, "TITLE", std::nullopt);
        vm = ScriptVM::create(world, std::make_shared<ScriptDefs>(folder->folder()));
        // A long session's logs: sounds long gone, a tenth of them stopped early.
        for (std::int64_t i = 0; i < logged; ++i) {
            const std::int64_t handle = 1000000000000 + i;
            world->soundLog.push_back(SoundEvent{0, 0, "STEP", 255, 0, handle});
            world->soundHandles.push_back(World::SoundHandle{handle, 0});
            if (i % 10 == 0) world->soundStops.push_back(SoundTickHandle{0, handle});
        }
        soundListed(*world, 0); // the index takes in the old logs before the clock runs
        soundStopLogged(*world, 0);
        vm->setGlobal("_cam_volume", ScriptValue(200));
        world->camera = "CAM1";
        world->ambientPending = true;
        stepAmbience(*world);
        for (int k = 0; k < 8; ++k) {
            auto item = std::make_shared<Item>("MOVER" + std::to_string(k), "MOVER", std::nullopt);
            item->pos = Vec3{100.0 * k, 0, 100};
            world->addItem(item);
            movers.push_back(item);
            // Ten sounds outlive the eight slots only when no slot holds them; the effects below take the slots.
            world->voices = std::vector<World::Voice>(8);
            playEffect(*world, 3, 255, 0, true, 1, nullptr, item);
        }
        world->voices = std::vector<World::Voice>(8);
        const std::int64_t endless = 2000000000;
        modifyOverTime(*world, "MODIFYVOLUMEOVERTIME",
                       {ScriptValue(world->soundLog.back().handle), ScriptValue(endless), ScriptValue(endless)});
        modifyOverTime(*world, "MODIFYPITCHOVERTIME",
                       {ScriptValue(world->soundLog[world->soundLog.size() - 2].handle), ScriptValue(-endless),
                        ScriptValue(endless)});
    }

    // One tick's sound work: the ramps in the interpreter's tick, five effects, the positional volumes and the
    // ambience at a new volume.
    void tick(std::int64_t t) {
        vm->tickOnce();
        for (std::size_t k = 0; k < movers.size(); ++k) (*movers[k]->pos)[1] = double((t * 37 + k * 400) % 6000);
        for (int e = 0; e < 5; ++e) playEffect(*world, e % 2, 200, 0, false, 1, nullptr, nullptr);
        vm->setGlobal("_cam_volume", ScriptValue(t % 256));
        stepSoundPositions(*world);
        stepAmbience(*world);
    }
};

void run(benchmark::State& state) {
    SoundScene scene(state.range(0));
    std::int64_t t = 0;
    for (auto _ : state) scene.tick(++t);
    state.counters["budget"] = shareOf(state, 0.01e-3);
    state.counters["ofTick"] = shareOf(state, 1.0 / 30);
    state.counters["positional"] = static_cast<double>(scene.world->soundPos.size());
    state.counters["ambient"] = double(voice(*scene.world, scene.world->roomAmbient).has_value()) +
                                double(voice(*scene.world, scene.world->cameraAmbient).has_value());
}

} // namespace

// Budget 0.01 ms: "budget" is the share of it one tick's sound work takes, "ofTick" the share of a 30 Hz tick.
BENCHMARK(run)->Name("BM_SoundTick")->Arg(0)->Arg(100000)->Unit(benchmark::kMicrosecond);
