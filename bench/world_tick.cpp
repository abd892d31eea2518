#include <benchmark/benchmark.h>

#include "bench/BudgetShare.hpp"

#include "core/script/ScriptVM.hpp"
#include "core/world/GameResources.hpp"
#include "core/world/GameSession.hpp"
#include "core/world/PlayLog.hpp"
#include "core/world/SessionRecorder.hpp"
#include "core/world/SessionReplay.hpp"
#include "core/world/World.hpp"
#include "demo/GameBuilder.hpp"
#include "tests/support/LargeLevel.hpp"
#include "demo/TempGameFolder.hpp"

using namespace tarnveil;
using tarnveil::bench::shareOf;
using namespace tarnveil::fixtures;

namespace {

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

// Replay of five minutes (9,000 ticks) of the small game with an input every second and a checkpoint every 30
// ticks, against real time.
void BM_ReplayFiveMinutes(benchmark::State& state) {
    GameBuilder g = GameBuilder::smallGame();
    g.defs.var("_game_ticks", "0");
    g.scripts["TITLE.SCP"] = "{TITLE_LOAD\nWAIT 1\n}\n{GUARD_AI\nWAIT 5\n}\n"
                             "{GAME\n:AGAIN\n_game_ticks += 1\nWAIT 1\nJUMP AGAIN\n}\n";
    const auto folder = g.build();
    const auto resources = std::make_shared<GameResources>(folder->folder());
    TempGameFolder logs(false);
    const auto recording = logs.path() / "Session";
    {
        const auto session = GameSession::newGame(resources);
        World& world = *session->world;
        world.recorder = SessionRecorder::start(recording, *session);
        for (std::int64_t tick = 0; tick < 9000; ++tick) {
            if (tick % 30 == 0) {
                const std::int64_t second = tick / 30;
                world.setPlayerInput(second % 3 - 1, second % 2, second % 4 == 0, false);
                world.keyEvent(57, 0);
                world.recorder->checkpoint(world);
            }
            session->tick();
        }
        world.recorder->close();
    }
    std::size_t mismatches = 0;
    for (auto _ : state) {
        const auto result = SessionReplay::replay(recording, resources);
        mismatches += result.mismatches.size();
    }
    state.counters["mismatches"] = static_cast<double>(mismatches);
    state.counters["times_real_time"] =
        benchmark::Counter(300.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["share_of_1s"] = shareOf(state, 1.0);
}
BENCHMARK(BM_ReplayFiveMinutes)->Unit(benchmark::kMillisecond);

} // namespace
