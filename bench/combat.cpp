#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/BudgetShare.hpp"
#include "core/figures/Figure.hpp"
#include "core/figures/Missile.hpp"
#include "core/figures/WeaponContact.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/GameResources.hpp"
#include "core/world/World.hpp"
#include "tests/support/CombatGame.hpp"
#include "tests/support/LargeLevel.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

constexpr double kTickBudget = 0.05e-3; // seconds a tick for each of the combat steps measured here
constexpr int kFigures = 50;
constexpr int kMissiles = 10;
constexpr int kAttackers = 4;

// The kit's large level (open boxes side by side along x, 400 deep, 300 high) with 50 small FIGHTERs, and no other
// figures, standing along it at y = 80, out of the missiles' way.
struct Arena {
    std::unique_ptr<TempGameFolder> folder;
    std::shared_ptr<GameResources> resources;
    std::shared_ptr<World> world;
    std::shared_ptr<ScriptVM> vm;
    std::vector<std::shared_ptr<Figure>> figures;

    Arena() {
        GameBuilder g = combatGame();
        g.levels["BIG"] = largeLevel();
        g.levelScripts["BIG"] = {"COMBAT.scr"};
        g.scripts["FIGURES.SCP"] += "{SMALL\n<EXTENT = 2 2 4>\n}\n";
        FigureWriter small = GameBuilder::figureType("SMALL");
        for (const FigureWriter& f : g.figures)
            if (f.type == "FIGHTER") small = f;
        small.type = "SMALL";
        g.figures.push_back(small);
        folder = g.build();
        resources = std::make_shared<GameResources>(folder->folder());
        world = std::make_shared<World>(resources, "BIG", std::nullopt);
        vm = ScriptVM::create(world, std::make_shared<ScriptDefs>(folder->folder()));
        vm->loadLevel("BIG", resources->library());
        vm->globals["_difficulty_level"] = ScriptValue(1);
        // Only the figures placed here: the level's own guards stand elsewhere in other benchmarks.
        for (const std::string& key : std::vector<std::string>(world->figures.keys())) world->figures.setValue(std::nullopt, key);
        for (int i = 0; i < kFigures; ++i) {
            const std::string name = "F" + std::to_string(i);
            auto f = std::make_shared<Figure>(name, "SMALL", resources->worldAssets("SMALL"), 512, 200);
            f->pos = Vec3{100.0 + i * 200.0, 80, 0};
            f->setMotion("STAND", true, false, true, false);
            vm->objects[name] = std::vector<ScriptValue>(10, ScriptValue(100));
            world->figures.setValue(f, name);
            figures.push_back(f);
        }
        // The tick's box list, made once: nothing here changes it, and its making is another step's cost.
        world->boxes = world->physBoxes();
    }

};

// Ten bolts flying along the level past the standing figures; one near the level's far end starts again at the
// near end.
void BM_MissilesFlying(benchmark::State& state) {
    Arena arena;
    World& world = *arena.world;
    const IntRows alongX{IntVector{0, -256, 0}, {256, 0, 0}, {0, 0, 256}};
    std::vector<std::shared_ptr<Missile>> missiles;
    for (int i = 0; i < kMissiles; ++i)
        missiles.push_back(launchMissile(world, "BOLT", {200 + i * 900, 300, 150}, alongX, 20480, 1000000000,
                                         {0, 0, 0}, nullptr));
    std::int64_t ended = 0;
    for (auto _ : state) {
        const MissileField field(world);
        for (const auto& m : missiles) stepMissileFlight(world, *m, field);
        for (const auto& m : missiles) m->update(world);
        for (const auto& m : missiles) {
            ended += m->dead ? 1 : 0;
            if ((*m->pos)[0] > 9500) (*m->pos)[0] = 200;
        }
    }
    state.counters["missiles"] = kMissiles;
    state.counters["figures"] = kFigures;
    state.counters["ended"] = static_cast<double>(ended);
    state.counters["share_of_budget"] = bench::shareOf(state, kTickBudget);
}
BENCHMARK(BM_MissilesFlying)->Unit(benchmark::kMicrosecond);

// Four attackers in the middle of their attack, each against a figure in reach: both are posed, the weapon is
// tested against the target's volumes and the hit is resolved, every tick.
void BM_AttackersInHitWindows(benchmark::State& state) {
    Arena arena;
    World& world = *arena.world;
    std::vector<std::shared_ptr<Figure>> attackers;
    for (int i = 0; i < kAttackers; ++i) {
        const auto& attacker = arena.figures[static_cast<std::size_t>(2 * i)];
        const auto& target = arena.figures[static_cast<std::size_t>(2 * i + 1)];
        target->pos = Vec3{(*attacker->pos)[0], (*attacker->pos)[1] + 40, 0};
        attacker->enemy = target->name;
        attacker->setMotion("ATK_9", false, false, false, false);
        attackers.push_back(attacker);
    }
    std::int64_t contacts = 0;
    for (auto _ : state) {
        for (const auto& a : attackers) {
            a->idx = 4;
            a->hitDone = false;
            stepWeaponContact(world, *a);
            contacts += a->hitDone ? 1 : 0;
        }
        state.PauseTiming();
        world.hits.clear();
        for (int i = 0; i < kAttackers; ++i) {
            const auto& target = arena.figures[static_cast<std::size_t>(2 * i + 1)];
            arena.vm->objects[target->name] = std::vector<ScriptValue>(10, ScriptValue(100));
            target->setMotion("STAND", true, false, true, false);
        }
        state.ResumeTiming();
    }
    state.counters["attackers"] = kAttackers;
    state.counters["contacts_per_tick"] = static_cast<double>(contacts) / static_cast<double>(state.iterations());
    state.counters["share_of_budget"] = bench::shareOf(state, kTickBudget);
}
BENCHMARK(BM_AttackersInHitWindows)->Unit(benchmark::kMicrosecond);

} // namespace
