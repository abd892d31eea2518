/*
 * Times the motion work of 50 figures in a tick, without physics or drawing. Field builds a small
 * world with its script machine and figures, and its tick() takes each figure through AI,
 * confronting, root motion, steering and the frame clock, in that order. One benchmark lets the
 * figures run toward distant targets and counts heap allocations; the other keeps giving them
 * enemies to turn to and counts motion changes. Both run one tick before they take their starting
 * counts, so start-up work stays out of the results.
 */
#include <benchmark/benchmark.h>

#include "bench/AllocationCounter.hpp"

#include <cmath>

#include "core/figures/Confronting.hpp"
#include "core/figures/FigureAI.hpp"
#include "core/figures/FigureMotion.hpp"
#include "core/figures/RootMotion.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/GameResources.hpp"
#include "core/world/World.hpp"
#include "core/world/WorldAssets.hpp"
#include "demo/GameBuilder.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

// Covers all 50 figures together, which leaves 1 µs for each.
constexpr double kTickBudget = 0.05e-3; // seconds for the figures' motion work of one tick
constexpr int kFigures = 50;

struct Field {
    std::unique_ptr<TempGameFolder> folder;
    std::shared_ptr<GameResources> resources;
    std::shared_ptr<World> world;
    std::shared_ptr<ScriptVM> vm;
    std::vector<std::shared_ptr<Figure>> figures;

    Field() {
        GameBuilder g = GameBuilder::smallGame();
        // The script for the figures' RUNNER AI type does nothing but wait, so that the benchmark
        // measures the motion work and not script commands.
        g.scripts["TITLE.SCP"] += "{RUNNER_AI\nWAIT 1000000\n}\n";
        folder = g.build();
        resources = std::make_shared<GameResources>(folder->folder());
        world = std::make_shared<World>(resources, "TITLE", std::nullopt);
        vm = ScriptVM::create(world, std::make_shared<ScriptDefs>(folder->folder()));
        vm->loadLevel("TITLE", resources->library());
        vm->globals["_difficulty_level"] = ScriptValue(1);
        for (int i = 0; i < kFigures; ++i) {
            const std::string name = "RUNNER" + std::to_string(i);
            auto f = std::make_shared<Figure>(name, "GUARD", resources->worldAssets("GUARD"), 512, 200);
            f->pos = Vec3{i * 100.0, 0, 0};
            f->heading = i * 7.0;
            f->aiType = "RUNNER";
            vm->objects[name] = std::vector<ScriptValue>(10, ScriptValue(100));
            world->figures.setValue(f, name);
            figures.push_back(f);
        }
    }

    // The figures' motion part of a tick: AI start, confront step, root start, steering and the frame clock.
    void tick() {
        for (const auto& f : figures) {
            stepAI(*world, *f);
            f->heldPose.reset();
            stepConfront(*world, *f);
            // A figure without a position or frames, or a hidden one, stops here; its AI and
            // confront steps have already run.
            if (!f->pos || !f->frames || f->frames->empty() || f->hidden) continue;
            if (f->rootStart) startRootMotion(*world, *f);
            f->steerToGo();
            f->phase += 512;
            // One tick can pass several frames. With a phase of 512 and frames lasting 200, two
            // frames advance and 112 is carried into the next tick. The duration is read again
            // after each advance because the new frame may have another one, and the test for at
            // least 1 keeps a duration of 0 from looping forever.
            for (std::int64_t d = motionDuration(*world, *f); d >= 1 && f->phase >= d; d = motionDuration(*world, *f)) {
                f->phase -= d;
                advanceFrame(*world, *f);
            }
            // No movement step runs in this benchmark, so the root motion is cleared by hand.
            f->rootDelta = {0, 0}; // the movement step consumes it
            f->rootMoved = false;
            if (f->idleRequest) { // the end-of-tick idle request
                // Cleared before the motion is set, so one request is answered once.
                f->idleRequest = false;
                f->setMotion("STAND", true, false, true, false);
            }
        }
    }
};

// 50 figures running under their AI toward far GO targets: every tick a frame change with root motion.
void BM_WalkingFiguresTick(benchmark::State& state) {
    Field field;
    for (const auto& f : field.figures) {
        f->go = std::make_shared<Go>(std::make_pair(1.0e6, -1.0e6), 0, "RUN", 10);
        f->setMotion("RUN", true, false, false, false);
    }
    field.tick(); // the AI processes start
    // The counter covers the whole program, so only the difference from this value belongs to the
    // loop.
    const std::int64_t before = tarnveil::bench::allocationCount();
    for (auto _ : state) field.tick();
    state.counters["allocs_per_tick"] =
        static_cast<double>(tarnveil::bench::allocationCount() - before) / static_cast<double>(state.iterations());
    state.counters["share_of_budget"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kTickBudget,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WalkingFiguresTick)->Unit(benchmark::kMicrosecond);

// 50 figures confronting enemies placed around them; a task that ended is given again with the enemy moved on,
// so turning motions start, stop and settle all the time.
void BM_ConfrontingFiguresTick(benchmark::State& state) {
    Field field;
    std::vector<std::shared_ptr<Figure>> enemies;
    for (const auto& f : field.figures) f->setMotion("STAND", true, false, false, false);
    for (int i = 0; i < kFigures; ++i) {
        const std::string name = "FOE" + std::to_string(i);
        auto foe = std::make_shared<Figure>(name, "GUARD", field.resources->worldAssets("GUARD"), 512, 200);
        foe->pos = Vec3{i * 100.0, 0, 0};
        // The enemies are in the world, where they can be found by name, but not in field.figures,
        // so tick() does not step them.
        field.world->figures.setValue(foe, name);
        enemies.push_back(foe);
        field.figures[i]->enemy = name;
    }
    std::int64_t round = 0;
    const auto reissue = [&] {
        for (int i = 0; i < kFigures; ++i) {
            const auto& f = field.figures[i];
            // A figure still busy with its task keeps it, and its enemy stays where it is.
            if (f->confront) continue;
            // Gives whole degrees from -170 to 169, turned into radians. In round 1, figure 0 gets
            // 37 - 170 = -133 degrees. The factors 37 and 53 vary the angle from round to round
            // and from figure to figure, without random numbers.
            const double a = (static_cast<double>((round * 37 + i * 53) % 340) - 170) * 3.14159265358979 / 180;
            (*enemies[i]->pos)[0] = (*f->pos)[0] - std::sin(a) * 500;
            (*enemies[i]->pos)[1] = (*f->pos)[1] - std::cos(a) * 500;
            confrontEnemy(*field.world, f, nullptr);
        }
        // Counts calls, not tasks given: a figure that was busy for three rounds finds its angle
        // moved on by three steps of 37.
        ++round;
    };
    field.tick();
    const auto motionChanges = [&] {
        std::int64_t sum = 0;
        for (const auto& f : field.figures) sum += f->motId;
        return sum;
    };
    // Only the growth of the motId sum is reported, so the motions set during preparation do not
    // count.
    const std::int64_t before = motionChanges();
    for (auto _ : state) {
        // Inside the timing, so the measured tick includes the cost of giving new tasks.
        reissue();
        field.tick();
    }
    state.counters["motion_changes_per_tick"] =
        static_cast<double>(motionChanges() - before) / static_cast<double>(state.iterations());
    state.counters["share_of_budget"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kTickBudget,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ConfrontingFiguresTick)->Unit(benchmark::kMicrosecond);

} // namespace
