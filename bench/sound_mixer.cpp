/*
 * Times the mixer in its two uses: rendering successive blocks from a live mixer, and mixing
 * complete event logs in one call. Both draw on banks of sine samples built in memory, and all
 * banks, changes and logs are ready before timing starts.
 */
#include <benchmark/benchmark.h>

#include <cmath>

#include "core/audio/SoundMixer.hpp"

using namespace tarnveil;

namespace {

// An in-memory bank of n samples, each `frames` long at 11025 Hz with a loop over its second half.
SoundBank bankOf(int n, std::int64_t frames) {
    SoundBank bank;
    for (int k = 0; k < n; ++k) {
        SoundSample s;
        s.index = k;
        s.rate = 11025;
        s.length = frames;
        s.loopStart = frames / 2;
        s.loopEnd = frames;
        // Taken before the frames are appended, at one byte a frame: with 44100 frames, sample 2
        // starts at 88200.
        s.pcmOffset = static_cast<std::int64_t>(bank.data.size());
        for (std::int64_t i = 0; i < frames; ++i)
            bank.data.push_back(static_cast<std::uint8_t>(std::lround(100 * std::sin(double(i + k) * 0.05))));
        bank.samples.push_back(s);
    }
    return bank;
}

} // namespace

// Eight looping voices, each changing rate and volume every tick: the audio thread's 4096-sample block.
static void BM_MixerRender8Voices(benchmark::State& state) {
    const SoundBank bank = bankOf(8, 44100);
    SoundMixer mixer(0);
    constexpr std::int64_t ticks = 40000;
    for (int h = 1; h <= 8; ++h) {
        // Handles start at 1 and samples at 0, hence h - 1.
        mixer.play(bank.samples[std::size_t(h - 1)], bank.pcm(h - 1), 0, 200, h * 100, h, true);
        for (std::int64_t t = 1; t < ticks; ++t) {
            // Stays within 11025 to 19024: voice 1 at tick 1 gets 11025 + 138 = 11163. The volume
            // below stays within 100 to 254.
            mixer.setRate(h, t, 11025 + (t * 37 + h * 101) % 8000);
            mixer.setVolume(h, t, 100 + (t * 13 + h) % 155);
        }
    }
    std::vector<std::int16_t> block(4096);
    for (auto _ : state) {
        mixer.render(block);
        benchmark::DoNotOptimize(block.data());
    }
    const double seconds = 4096.0 / SoundMixer::rate;
    state.counters["realtime_x"] =
        benchmark::Counter(seconds * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MixerRender8Voices)->Unit(benchmark::kMicrosecond);

// A minute of a busy World's logs mixed offline.
static void BM_MixerMix60s(benchmark::State& state) {
    const SoundBank bank = bankOf(16, 22050);
    std::vector<SoundEvent> log;
    std::vector<SoundVolumeChange> volumes;
    std::vector<SoundRateChange> rates;
    std::vector<SoundTickHandle> stops, releases;
    std::vector<SfxLevel> sfx{{0, 100}, {900, 80}};
    SoundHandleSet loops;
    std::int64_t handle = 0;
    for (std::int64_t t = 0; t < 1800; t += 5) {
        ++handle;
        log.push_back({t, handle % 16, "", 180, 0, handle});
        if (handle % 4 == 0) {
            loops.insert(handle);
            // Handle 12 is also a multiple of 3: started at tick 55, it is stopped at 75, before
            // its release at 115.
            releases.push_back({t + 60, handle});
        }
        // Ten steps from 245 down to 155. Starts are 5 ticks apart, so the runs overlap and the
        // list is not in tick order: handle 1 covers ticks 1 to 10, handle 2 ticks 6 to 15.
        for (std::int64_t k = 1; k <= 10; ++k) volumes.push_back({t + k, handle, 255 - 10 * k});
        rates.push_back({t + 3, handle, 9000});
        if (handle % 3 == 0) stops.push_back({t + 20, handle});
    }
    const SoundLogView view{log, volumes, rates, stops, sfx, releases, &loops};
    for (auto _ : state) benchmark::DoNotOptimize(SoundMixer::mix(view, bank, 1800).data());
}
BENCHMARK(BM_MixerMix60s)->Unit(benchmark::kMillisecond);
