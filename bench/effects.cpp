/*
 * Times one tick of a blown-up figure's fragments: their step through the level and the making of
 * their drawables. Blast builds the world, breaks up the figure and keeps a copy of the fragments
 * as they were at that moment. The benchmark steps and draws the world's fragments and regularly
 * puts them back to that copy, so the load stays alike however many iterations run.
 */
#include <benchmark/benchmark.h>

#include "bench/BudgetShare.hpp"

#include <string>
#include <vector>

#include "core/figures/Figure.hpp"
#include "core/items/Effects.hpp"
#include "core/items/Explosions.hpp"
#include "core/items/FigureHull.hpp"
#include "core/items/Fragment.hpp"
#include "core/items/FragmentDrawing.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/GameResources.hpp"
#include "core/world/World.hpp"
#include "demo/GameBuilder.hpp"
#include "tests/support/LargeLevel.hpp"
#include "tests/support/SceneFixtures.hpp"
#include "core/data/GameText.hpp"

using namespace tarnveil;
using tarnveil::bench::shareOf;
using namespace tarnveil::fixtures;

namespace {

constexpr double kFragmentBudget = 0.05e-3; // seconds a tick for the fragments' flight and drawing
constexpr int kFigures = 50;

// The large level with 50 small figures standing in its boxes and one figure of 310 polygons blown into 30
// fragments inside box B20, seen through camera C10 in front of them. The fragments start over every five
// seconds, so that they keep flying, bouncing off the box's walls and floor and spinning.
struct Blast {
    // Declared first and so destroyed last: the objects made from the folder go before it does.
    std::unique_ptr<TempGameFolder> folder;
    std::shared_ptr<GameResources> resources;
    std::shared_ptr<World> world;
    std::shared_ptr<ScriptVM> vm;
    // Copies of the fragments, not pointers to them, so stepping the world leaves these untouched.
    std::vector<Fragment> start;
    Camera camera;

    Blast() {
        GameBuilder g = GameBuilder::smallGame();
        g.levels["BIG"] = largeLevel();
        g.scripts["FIGURES.SCP"] += "{MOUSE\n<EXTENT = 4 4 4>\n}\n";
        g.figures.push_back(GameBuilder::figureType("MOUSE"));
        g.figures.push_back(tubeFigureType("TUBE", 1, 155));
        folder = g.build();
        resources = std::make_shared<GameResources>(folder->folder());
        world = std::make_shared<World>(resources, "BIG", std::nullopt);
        vm = ScriptVM::create(world, std::make_shared<ScriptDefs>(folder->folder()));
        for (int i = 0; i < kFigures; ++i) {
            const std::string name = GameText::concat({"M", std::to_string(i)});
            auto f = std::make_shared<Figure>(name, "MOUSE", resources->worldAssets("MOUSE"), 512, 200);
            f->setMotion("STAND", true, false, true, false);
            world->figures.setValue(f, name);
            setFigurePosition(*world, *f, Vec3{300.0 + i * 190.0, 200, 0}, false);
        }
        auto tube = std::make_shared<Figure>("TUBE", "TUBE", resources->worldAssets("TUBE"), 512, 200);
        tube->setMotion("STAND", true, false, true, false);
        world->figures.setValue(tube, "TUBE");
        setFigurePosition(*world, *tube, Vec3{1200, 200, 0}, false);
        makeFragments(*world, *tube);
        // Has to follow makeFragments() and come before the first step, to catch the fragments at
        // their start.
        for (const auto& f : world->fragments) start.push_back(*f);
        camera = world->data.cameras.at("C10");
    }

    void restart() {
        // Writes into the existing fragment objects by index, so the world must still hold at
        // least as many fragments as were copied, in the same order.
        for (std::size_t i = 0; i < start.size(); ++i) *world->fragments[i] = start[i];
    }
};

void BM_FragmentsSteppedAndDrawn(benchmark::State& state) {
    Blast blast;
    // A different count would make the timings incomparable; after the error the loop below runs
    // no iteration.
    if (blast.world->fragments.size() != 30) state.SkipWithError("the blast did not make 30 fragments");
    std::int64_t ticks = 0, drawn = 0;
    for (auto _ : state) {
        // True at ticks 0, 150, 300 and so on; five seconds are 150 ticks, at 30 ticks a second.
        // The copying is inside the timing, but happens in only one tick of 150.
        if (ticks++ % 150 == 0) blast.restart();
        stepFragments(*blast.world);
        const std::vector<DrawFigure> draws = fragmentDrawables(*blast.world, blast.camera);
        drawn += static_cast<std::int64_t>(draws.size());
        benchmark::DoNotOptimize(draws.data());
    }
    state.counters["fragments"] = static_cast<double>(blast.world->fragments.size());
    state.counters["drawn_per_tick"] = static_cast<double>(drawn) / static_cast<double>(state.iterations());
    // Time per tick divided by the budget: 25 µs against the budget of 50 µs shows as 0.5, and
    // anything above 1 is over budget.
    state.counters["share_of_budget"] = shareOf(state, kFragmentBudget);
}
BENCHMARK(BM_FragmentsSteppedAndDrawn)->Unit(benchmark::kMicrosecond);

} // namespace
