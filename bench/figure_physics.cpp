#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "core/figures/Figure.hpp"
#include "core/figures/FigureMotion.hpp"
#include "core/figures/PlayerControl.hpp"
#include "core/figures/RootMotion.hpp"
#include "core/items/Gravity.hpp"
#include "core/items/Physics.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/GameResources.hpp"
#include "core/world/World.hpp"
#include "demo/GameBuilder.hpp"
#include "tests/support/LargeLevel.hpp"
#include "core/data/GameText.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

constexpr double kTickBudget = 0.3e-3; // seconds: the box list, the figures' motion work and their physics
constexpr int kFigures = 50;
// The player's control step acts on one figure: one figure's share of the tick.
constexpr double kPlayerBudget = kTickBudget / kFigures;

// The large level (200 open boxes side by side along x, 400 deep and 300 high) with 50 small figures on it:
// runners heading into the boxes' sides slide along them, pairs stand inside each other's personal radius and
// are pushed apart, and every tenth figure is lifted each second to fall and land. A 51st, the player's, walks
// and turns on held keys at the far end.
struct Field {
    std::unique_ptr<TempGameFolder> folder;
    std::shared_ptr<GameResources> resources;
    std::shared_ptr<World> world;
    std::shared_ptr<ScriptVM> vm;
    std::vector<std::shared_ptr<Figure>> figures;
    std::shared_ptr<Figure> hero;
    std::vector<std::shared_ptr<Figure>> crowd; // the 50 and the player's
    std::int64_t tick = 0;

    Field() {
        GameBuilder g = GameBuilder::smallGame();
        g.levels["BIG"] = largeLevel();
        g.scripts["FIGURES.SCP"] += "{MOUSE\n<EXTENT = 4 4 4>\n<PERSONAL_RADIUS = 5>\n}\n";
        g.figures.push_back(GameBuilder::figureType("MOUSE"));
        folder = g.build();
        resources = std::make_shared<GameResources>(folder->folder());
        world = std::make_shared<World>(resources, "BIG", std::nullopt);
        vm = ScriptVM::create(world, std::make_shared<ScriptDefs>(folder->folder()));
        vm->globals["_difficulty_level"] = ScriptValue(1);
        for (int i = 0; i < kFigures; ++i) {
            const std::string name = GameText::concat({"M", std::to_string(i)});
            auto f = std::make_shared<Figure>(name, "MOUSE", resources->worldAssets("MOUSE"), 512, 200);
            f->footOverride = 0;
            vm->objects[name] = std::vector<ScriptValue>(10, ScriptValue(100));
            world->figures.setValue(f, name);
            figures.push_back(f);
        }
        hero = std::make_shared<Figure>("HERO", "MOUSE", resources->worldAssets("MOUSE"), 512, 200);
        hero->footOverride = 0;
        vm->objects["HERO"] = std::vector<ScriptValue>(10, ScriptValue(100));
        world->figures.setValue(hero, "HERO");
        world->setPlayerName("HERO");
        world->keysHeld = {72, 75}; // walk, turn left
        crowd = figures;
        crowd.push_back(hero);
        place();
    }

    // Every figure back to its start: runners at the near side heading across, pairs close together.
    void place() {
        for (int i = 0; i < kFigures; ++i) {
            const auto& f = figures[static_cast<std::size_t>(i)];
            const double x = 300.0 + i * 190.0;
            if (i % 2 == 0) {
                f->pos = Vec3{x, 200, 0};
                f->heading = i % 4 == 0 ? 150 : -150; // diagonally into a side wall
                f->setMotion("RUN", true, false, true, false);
            } else {
                f->pos = Vec3{x - 150.0, 220, 0}; // inside the runner's radius
                f->heading = 0;
                f->setMotion("STAND", true, false, true, false);
            }
            f->vx = f->vy = f->vz = 0;
            f->falling = false;
            f->hold = 0;
            f->area.reset();
        }
        hero->pos = Vec3{300.0 + kFigures * 190.0, 200, 0};
        hero->setMotion("STAND", true, false, true, false);
        hero->vx = hero->vy = hero->vz = 0;
        hero->falling = false;
        hero->area.reset();
    }

    void step() {
        ++tick;
        if (tick % 30 == 0) place();
        if (tick % 30 == 10) {
            for (std::size_t i = 0; i < figures.size(); i += 10) (*figures[i]->pos)[2] = 180; // fall from there
        }
        stepPlayer(*world);
        world->boxes.reset();
        world->areaCache.reset();
        world->boxes = world->physBoxes();
        for (const auto& f : crowd) {
            f->prevPos = f->pos;
            f->lastGood = f->pos;
            if (f->rootStart) startRootMotion(*world, *f);
            f->steerToGo();
            f->phase += 512;
            for (std::int64_t d = motionDuration(*world, *f); d >= 1 && f->phase >= d; d = motionDuration(*world, *f)) {
                f->phase -= d;
                advanceFrame(*world, *f);
            }
            stepGravity(*world, *f);
        }
        world->boxes.reset();
        world->areaCache.reset();
    }
};

void BM_FigurePhysicsTick(benchmark::State& state) {
    Field field;
    for (int i = 0; i < 60; ++i) field.step();
    std::int64_t landings = 0;
    for (auto _ : state) {
        field.step();
        for (const auto& f : field.figures) landings += f->motion && f->motion->rfind("LAND_", 0) == 0 ? 1 : 0;
    }
    state.counters["figures"] = static_cast<double>(field.crowd.size());
    state.counters["landing_frames_per_tick"] =
        static_cast<double>(landings) / static_cast<double>(state.iterations());
    state.counters["share_of_budget"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kTickBudget,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FigurePhysicsTick)->Unit(benchmark::kMicrosecond);

} // namespace

namespace {

// The part of the tick every figure shares: the box list and the area list built from it.
void BM_BoxAndAreaLists(benchmark::State& state) {
    Field field;
    for (auto _ : state) {
        field.world->boxes.reset();
        field.world->areaCache.reset();
        field.world->boxes = field.world->physBoxes();
        std::vector<PhysArea> scratch;
        benchmark::DoNotOptimize(currentAreas(*field.world, scratch).size());
    }
    field.world->boxes.reset();
    field.world->areaCache.reset();
    state.counters["share_of_budget"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kTickBudget,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BoxAndAreaLists)->Unit(benchmark::kMicrosecond);

// The player's control step alone, walking and turning on held keys, in the tick's field.
void BM_PlayerStep(benchmark::State& state) {
    Field field;
    for (int i = 0; i < 3; ++i) field.step();
    for (auto _ : state) {
        stepPlayer(*field.world);
        benchmark::DoNotOptimize(field.hero->heading);
    }
    state.counters["player_walks"] = field.hero->motion == "WALK" ? 1 : 0;
    state.counters["share_of_budget"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kPlayerBudget,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlayerStep)->Unit(benchmark::kMicrosecond);

} // namespace
