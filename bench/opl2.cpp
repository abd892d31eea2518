#include <benchmark/benchmark.h>

#include "core/audio/OPL2.hpp"
#include "core/audio/OPL2Stream.hpp"

using namespace tarnveil;

// "realtime" is seconds of audio per second of work: 300 means 300x faster than real time.

namespace {

int modulatorOffset(int c) { return (c / 3) * 8 + c % 3; }

// Nine channels keyed with frequency modulation and feedback, tremolo and vibrato deep on every operator.
std::vector<AdLibSequencer::Write> busySetup(std::int64_t at) {
    std::vector<AdLibSequencer::Write> w;
    auto add = [&](int r, int v) { w.push_back({at, std::uint8_t(r), std::uint8_t(v)}); };
    add(0x01, 0x20);
    add(0xBD, 0xC0);
    for (int c = 0; c < 9; ++c) {
        for (int off : {modulatorOffset(c), modulatorOffset(c) + 3}) {
            add(0x20 + off, 0xE0 | (1 + c % 3)); // am, vib, egt, multiplier
            add(0x40 + off, off == modulatorOffset(c) ? 0x18 : 0x00);
            add(0x60 + off, 0xF4);
            add(0x80 + off, 0x25);
            add(0xE0 + off, c % 4);
        }
        add(0xC0 + c, 0x0C | (c & 1));
        add(0xA0 + c, 0x40 + 17 * c);
        add(0xB0 + c, 0x31 + ((c % 5) << 2));
    }
    return w;
}

void applyTo(OPL2& chip, const std::vector<AdLibSequencer::Write>& w) {
    for (const auto& x : w) chip.write(x.reg, x.value);
}

} // namespace

// One second of samples per iteration, from a chip with all nine channels sounding or from a silent one.
static void generateOneSecond(benchmark::State& state, OPL2& chip) {
    std::vector<std::int16_t> out;
    out.reserve(OPL2::rate);
    for (auto _ : state) {
        out.clear();
        chip.generate(OPL2::rate, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["realtime"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

static void BM_OPL2NineChannelsOneSecond(benchmark::State& state) {
    OPL2 chip;
    applyTo(chip, busySetup(0));
    generateOneSecond(state, chip);
}
BENCHMARK(BM_OPL2NineChannelsOneSecond)->Unit(benchmark::kMillisecond);

static void BM_OPL2SilentOneSecond(benchmark::State& state) {
    OPL2 chip;
    generateOneSecond(state, chip);
}
BENCHMARK(BM_OPL2SilentOneSecond)->Unit(benchmark::kMillisecond);

// One second through the stream in 1024-sample device blocks, with `writesPerSecond` level and
// frequency changes either spread evenly (the worst case: every write splits the rendering) or grouped
// on the sixty 1/60-second serve stamps the sequencer gives them.
static void BM_OPL2StreamRenderOneSecond(benchmark::State& state) {
    const int writesPerSecond = int(state.range(0));
    const bool grouped = state.range(1) != 0;
    OPL2Stream stream;
    stream.reset(0);
    stream.push(busySetup(0));
    std::vector<float> block(1024);
    std::int64_t second = 0;
    for (auto _ : state) {
        std::vector<AdLibSequencer::Write> w;
        for (int i = 0; i < writesPerSecond; ++i) {
            const std::int64_t spread = std::int64_t(i) * OPL2::rate / writesPerSecond;
            const std::int64_t at = second * OPL2::rate + (grouped ? spread * 60 / OPL2::rate * OPL2::rate / 60 : spread);
            const int c = i % 9;
            w.push_back(i % 2 ? AdLibSequencer::Write{at, std::uint8_t(0x43 + modulatorOffset(c)), std::uint8_t(i % 8)}
                              : AdLibSequencer::Write{at, std::uint8_t(0xA0 + c), std::uint8_t(0x40 + i % 64)});
        }
        stream.push(w);
        for (int done = 0; done < OPL2::rate; done += int(block.size())) {
            stream.render(block.data(), std::min(int(block.size()), OPL2::rate - done));
            benchmark::DoNotOptimize(block.data());
        }
        ++second;
    }
    state.counters["realtime"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OPL2StreamRenderOneSecond)
    ->Args({0, 0})
    ->Args({2000, 0})
    ->Args({2000, 1})
    ->ArgNames({"writes", "grouped"})
    ->Unit(benchmark::kMillisecond);
