#include <benchmark/benchmark.h>

#include "core/script/ScriptVM.hpp"
#include "core/world/GameResources.hpp"
#include "core/world/GameSession.hpp"
#include "core/world/PlayLog.hpp"
#include "core/world/World.hpp"
#include "tests/support/GameBuilder.hpp"
#include "tests/support/LargeLevel.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

// Ratio of the time of one iteration to a budget in seconds.
benchmark::Counter shareOf(const benchmark::State& state, double budget) {
    return benchmark::Counter(static_cast<double>(state.iterations()) * budget,
                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The small game with the large level "BIG", whose scripts hold a worker that counts and waits a tick, and the
// guards' AI block.
struct BigGame {
    std::unique_ptr<TempGameFolder> folder;
    std::shared_ptr<GameResources> resources;
    std::shared_ptr<GameSession> session;

    explicit BigGame(int workers) {
        GameBuilder g = GameBuilder::smallGame();
        g.levels["BIG"] = largeLevel();
        g.scripts["BIG.SCP"] = "{WORKER\n:AGAIN\n~0 += 1\nWAIT 1\nJUMP AGAIN\n}\n{GUARD_AI\n:IDLE\nWAIT 5\nJUMP IDLE\n}\n";
        g.levelScripts["BIG"] = {"BIG.scr"};
        folder = g.build();
        resources = std::make_shared<GameResources>(folder->folder());
        session = std::make_shared<GameSession>(resources, "BIG");
        session->world->setPlayerName("G0");
        for (int i = 0; i < workers; ++i) session->vm->spawn(ScriptValue("WORKER"));
    }
};

// One game tick of the large level with 300 processes (270 workers and the 30 guards' AI) and the host's play log.
void BM_TickAndPlayLog(benchmark::State& state) {
    BigGame game(270);
    PlayLog log(std::nullopt, 2000);
    for (int i = 0; i < 30; ++i) game.session->tick(); // the AI processes start
    for (auto _ : state) {
        game.session->tick();
        log.observe(*game.session->world);
    }
    state.counters["processes"] = static_cast<double>(game.session->vm->procs.ordered().size());
    state.counters["share_of_0.5ms"] = shareOf(state, 0.5e-3);
}
BENCHMARK(BM_TickAndPlayLog)->Unit(benchmark::kMicrosecond);

// The state digest of the small game's title level and of the large level with 300 processes.
void BM_DigestSmall(benchmark::State& state) {
    const auto folder = GameBuilder::smallGame().build();
    const auto resources = std::make_shared<GameResources>(folder->folder());
    const auto session = GameSession::newGame(resources);
    for (auto _ : state) benchmark::DoNotOptimize(session->world->stateDigest());
    state.counters["share_of_tick"] = shareOf(state, 1.0 / 30);
}
BENCHMARK(BM_DigestSmall)->Unit(benchmark::kMicrosecond);

void BM_DigestLarge(benchmark::State& state) {
    BigGame game(270);
    for (int i = 0; i < 30; ++i) game.session->tick();
    for (auto _ : state) benchmark::DoNotOptimize(game.session->world->stateDigest());
    state.counters["share_of_tick"] = shareOf(state, 1.0 / 30);
}
BENCHMARK(BM_DigestLarge)->Unit(benchmark::kMicrosecond);

} // namespace
