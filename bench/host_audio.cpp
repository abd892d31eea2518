#include <benchmark/benchmark.h>

#include <array>

#include "core/script/ScriptVM.hpp"
#include "core/world/World.hpp"
#include "host/AudioScheduler.hpp"
#include "host/MIDISynth.hpp"
#include "tests/core/audio/MusicArchive.hpp"
#include "demo/TempGameFolder.hpp"
#include "tests/support/WorldFixture.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

class QuietSynth : public MIDISynth {
public:
    void send(std::span<const std::uint8_t>, double) override {}
};

} // namespace

// One tick's audio work with 8 new sounds, a music request and a music volume change, General MIDI. The audio
// thread's share (rendering 735 samples a tick) runs outside the timing, so voices end as they would. Budget
// 50 us; `ratio_to_budget` is the measured time over it, the engines' feeding included.
static void BM_AudioSchedulerSync(benchmark::State& state) {
    auto game = RunningGame::start();
    World& world = *game.world;
    TempGameFolder music(false);
    music.write("MUSIC/MUSIC.FLX", tarnveil::audiotest::MusicArchive().build());
    AudioScheduler scheduler(std::make_shared<QuietSynth>(), nullptr);
    scheduler.newGame(music.folder(), 100, MusicArrangement::generalMIDI);
    std::array<std::int16_t, SoundMixer::samplesPerTick> buffer{};
    std::int64_t tick = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++tick;
        game.vm->tick = tick;
        for (std::int64_t i = 0; i < 8; ++i) world.soundLog.push_back({tick, i, "S", 200, 0, tick * 8 + i});
        world.musicLog.push_back({tick, ScriptValue(tick % 49)});
        world.musicVolLog.push_back({tick, 50 + tick % 50});
        scheduler.mixer().render(buffer);
        state.ResumeTiming();
        scheduler.sync(world);
    }
    state.counters["ratio_to_budget"] = benchmark::Counter(static_cast<double>(state.iterations()) * 50e-6,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AudioSchedulerSync)->Iterations(3000);
