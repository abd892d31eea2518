// The General MIDI stream and the device callback's conversion and sum, against real time.
#include <SDL.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <benchmark/benchmark.h>

#include "bench/BudgetShare.hpp"
#include "host/AudioScheduler.hpp"
#include "sdl/GMStream.hpp"
#include "sdl/SDLAudio.hpp"
#include "demo/SoundFontWriter.hpp"

namespace {

using namespace tarnveil;

// The system's General MIDI SoundFont when there is one (the run command installs it), else the kit's sine.
Bytes soundFont() {
    const std::filesystem::path system = "/usr/share/sounds/sf2/default-GM.sf2";
    std::ifstream in(system, std::ios::binary);
    if (in) return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return fixtures::sineSoundFont();
}

// 16 notes held on 8 channels with 8 programs; one iteration renders one 2048-frame block (46.4 ms of sound).
void BM_GMStreamSixteenNotes(benchmark::State& state) {
    GMStream gm;
    if (!gm.load(soundFont())) {
        state.SkipWithError("no SoundFont");
        return;
    }
    for (std::uint8_t i = 0; i < 16; ++i) {
        const std::uint8_t channel = i % 8;
        const std::array<std::uint8_t, 2> program{static_cast<std::uint8_t>(0xC0 | channel),
                                                  static_cast<std::uint8_t>(channel * 8)};
        const std::array<std::uint8_t, 3> note{static_cast<std::uint8_t>(0x90 | channel),
                                               static_cast<std::uint8_t>(48 + 3 * i), 100};
        gm.send(program, 0);
        gm.send(note, 0);
    }
    std::vector<float> out(2 * 2048);
    for (auto _ : state) {
        gm.render(out.data(), 2048);
        benchmark::DoNotOptimize(out.data());
    }
    const double seconds = 2048.0 / 44100.0;
    state.counters["realtime_x"] =
        benchmark::Counter(seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GMStreamSixteenNotes);

// What a game that asks for General MIDI waits for when it starts: the system's SoundFont read from its file and
// loaded into a synthesiser, as a share of the 300 ms start-up budget.
void BM_SoundFontLoadAtNewGame(benchmark::State& state) {
    const std::filesystem::path system = "/usr/share/sounds/sf2/default-GM.sf2";
    if (!std::filesystem::exists(system)) {
        state.SkipWithError("no system SoundFont");
        return;
    }
    for (auto _ : state) {
        auto gm = std::make_shared<GMStream>();
        SDLAudio audio(SDLAudio::Setup{nullptr, gm, nullptr, system, "", nullptr});
        if (!audio.generalMIDIReady()) {
            state.SkipWithError("not a SoundFont");
            return;
        }
    }
    state.counters["startup_budget_share"] = bench::shareOf(state, 0.3);
    state.SetLabel(std::filesystem::canonical(system).filename().string() + ", " +
                   std::to_string(std::filesystem::file_size(system)) + " bytes");
}
BENCHMARK(BM_SoundFontLoadAtNewGame)->Unit(benchmark::kMillisecond);

// One device buffer (1024 frames at 44100 Hz stereo, 23.2 ms) pulled through the three conversion streams from
// silent engines and summed: the callback's own share of real time.
void BM_DeviceCallbackConversionAndSum(benchmark::State& state) {
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    if (SDL_Init(SDL_INIT_AUDIO) != 0) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    {
        auto gm = std::make_shared<GMStream>();
        auto scheduler = std::make_shared<AudioScheduler>(gm, nullptr);
        SDLAudio audio(SDLAudio::Setup{nullptr, gm, scheduler, std::nullopt, "", nullptr});
        audio.setMusicDevice(MusicArrangement::adlib, nullptr);
        audio.newGame(GameFolder("/nowhere"), 100, MusicArrangement::adlib);
        SDL_PauseAudioDevice(audio.device(), 1);
        std::vector<std::uint8_t> out(audio.obtained().size);
        for (auto _ : state) {
            audio.mix(out.data(), static_cast<int>(out.size()));
            benchmark::DoNotOptimize(out.data());
        }
        const double seconds = static_cast<double>(audio.obtained().samples) / audio.obtained().freq;
        // The share of real time is the inverse: 1 / realtime_x.
        state.counters["realtime_x"] =
            benchmark::Counter(static_cast<double>(state.iterations()) * seconds, benchmark::Counter::kIsRate);
    }
    SDL_Quit();
}
BENCHMARK(BM_DeviceCallbackConversionAndSum);

} // namespace
