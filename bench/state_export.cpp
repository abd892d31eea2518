#include <benchmark/benchmark.h>

#include <string>

#include "core/save/ExportedState.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/World.hpp"
#include "tests/support/WorldFixture.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

// The small game with 50 processes of every kind (sleeping scripts, callers waiting on their children, timed
// waits, variable ramps) and the keyboard hook; the scripts' file also holds a block of 3,000 statements.
RunningGame exportGame() {
    GameBuilder g = GameBuilder::smallGame().withInputBlocks();
    g.defs.var("_v", "0");
    std::string big = "{BIG\n";
    for (int i = 0; i < 3000; ++i) big += "~1 = " + std::to_string(i) + "\n";
    big += "}\n";
    g.scripts["TASKS.SCP"] = "{WORKER\nLOCALVAR ~0\nWAIT 30\n~2 = 7\nWAIT 1\n}\n"
                             "{PARENT\n~0 = CALL CHILD\n}\n"
                             "{CHILD\nWAIT 1000\n}\n"
                             "{RAMP\n~0 = MODIFYVAREVERYNTH _v, 1, 0, 5000, 3\nWAIT 1000\n}\n" +
                             big;
    g.levelScripts["TITLE"].push_back("TASKS.scr");
    RunningGame game = RunningGame::start(g);
    game.loadScripts();
    ScriptVM& vm = *game.vm;
    const auto start = [&](const char* block, int count) {
        for (int i = 0; i < count; ++i) vm.run(vm.spawn(ScriptValue(block)));
    };
    start("WORKER", 12);
    start("PARENT", 8); // and 8 children
    for (int i = 0; i < 10; ++i) vm.timedHandle(100 + i, "level");
    start("RAMP", 6); // and 6 ramps
    game.world->keyboardCaptured = true;
    game.world->show.keyHook = "KEYHOOK";
    return game;
}

void BM_ExportState(benchmark::State& state) {
    const RunningGame game = exportGame();
    std::size_t tasks = 0;
    for (auto _ : state) {
        const ExportedState exported = game.world->exportState();
        tasks = exported.tasks.size();
        benchmark::DoNotOptimize(tasks);
    }
    state.counters["processes"] = static_cast<double>(game.vm->procs.ordered().size());
    state.counters["tasks"] = static_cast<double>(tasks);
    // Ratio of one export to its budget of 0.3 ms.
    state.counters["share_of_0.3ms"] = benchmark::Counter(static_cast<double>(state.iterations()) * 0.3e-3,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ExportState)->Unit(benchmark::kMicrosecond);

} // namespace
