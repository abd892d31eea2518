#include <benchmark/benchmark.h>

#include "core/world/GameResources.hpp"
#include "core/world/GameSession.hpp"
#include "core/world/PlayLog.hpp"
#include "host/GameHost.hpp"
#include "host/InputRouter.hpp"
#include "demo/GameBuilder.hpp"
#include "tests/support/HostFakes.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

class QuietPlatform : public HostPlatform {
public:
    void terminate() override {}
    void startNewGame() override {}
    void startPendingLoad() override {}
    void reportFileError(World&) override {}
    void afterTicks(World&) override {}
    void redrawGame() override {}
    // The clock stands still, in step with the zero passed to advance, so time never builds up
    // towards a tick.
    double now() override { return 0.0; }
};

class QuietAudio : public HostAudio {
public:
    bool muted() const override { return false; }
    void setMuted(bool) override {}
    void newGame(const GameFolder&, std::int64_t, std::optional<MusicArrangement>) override {}
    void setMusicDevice(std::optional<MusicArrangement>, World*) override {}
    void sync(World&) override {}
    void setPaused(bool) override {}
    void stop() override {}
};

} // namespace

// One call of the game loop that runs no tick: the loop's own work around the ticks (warnings, clock, audio
// pause, the platform's after-tick calls). Budget 5 us; `ratio_to_budget` is the measured time over it.
static void BM_GameHostAdvanceBeyondTicks(benchmark::State& state) {
    const auto folder = GameBuilder::smallGame().build();
    const auto resources = std::make_shared<GameResources>(folder->folder());
    const auto platform = std::make_shared<QuietPlatform>();
    const auto host = std::make_shared<GameHost>(std::make_shared<InputRouter>(), std::make_shared<QuietAudio>(),
                                                 std::make_shared<PlayLog>(std::nullopt, 100),
                                                 folder->path() / "Autosaves", std::make_shared<RecordingLog>());
    host->platform = platform;
    host->session = GameSession::newGame(resources);
    host->gameStarted();
    for (auto _ : state) host->advance(0.0);
    // A rate divides by the measured time and the inversion turns it over, giving time per call
    // over budget: 1000 calls in 2 ms against 5 ms allowed give 0.4.
    state.counters["ratio_to_budget"] = benchmark::Counter(static_cast<double>(state.iterations()) * 5e-6,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GameHostAdvanceBeyondTicks);
