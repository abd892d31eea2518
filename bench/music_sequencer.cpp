#include <benchmark/benchmark.h>

#include <cstdio>

#include "core/audio/AdLibSequencer.hpp"
#include "core/audio/MusicLibrary.hpp"
#include "core/audio/MusicSequencer.hpp"
#include "demo/MusicFlxWriter.hpp"
#include "demo/XMIDIWriter.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

// A busy piece: every 1/30 s each of nine channels strikes a note and changes volume and pitch bend.
XMIDIWriter denseSong(int ticks, bool loop) {
    XMIDIWriter w;
    if (loop) w.controller(0, 116, 0);
    for (std::uint8_t c = 0; c < 9; ++c) w.program(c, c);
    for (int t = 0; t < ticks; ++t) {
        for (std::uint8_t c = 0; c < 9; ++c) {
            w.note(c, std::uint8_t(36 + (t * 7 + c * 5) % 48), 100, 6);
            w.controller(c, 7, std::uint8_t(60 + (t + c) % 60));
            w.bend(c, 0, std::uint8_t(64 + (t + c) % 8));
        }
        w.delay(4);
    }
    if (loop) w.controller(0, 117, 0);
    return w;
}

// A music archive of the given song and table rows; every song plays `song`.
Bytes archive(const XMIDIWriter& song, int transitions) {
    MusicFlxWriter flx;
    std::string table;
    char line[64];
    for (int i = 0; i < 49; ++i) {
        flx.entries[i] = song.file();
        flx.entries[128 + i] = song.file();
        std::snprintf(line, sizeof line, "s%d.xmi x 8 1\n", i);
        table += line;
    }
    std::vector<XMIDIWriter> pieces(std::size_t(transitions), denseSong(30, false));
    flx.entries[258] = XMIDIWriter::catFile(pieces);
    flx.entries[260] = flx.entries[258];
    for (int i = 0; i < 48; ++i) {
        std::snprintf(line, sizeof line, "s%d.xmi s%d.xmi 1\n", i, i + 1);
        table += line;
    }
    flx.entries[261] = Bytes(table.begin(), table.end());
    for (std::uint8_t p = 0; p < 9; ++p) flx.timbre(p, 0, AdLibTimbreRecord{}.build());
    return flx.build();
}

} // namespace

// One game tick of the music chain for the AdLib device: the sequencer's messages fed to the 1/60 s driver.
static void BM_MusicAdLibTick(benchmark::State& state) {
    const Bytes data = archive(denseSong(120, true), 4);
    MusicSequencer music(MusicLibrary::fromData(data, MusicArrangement::adlib), 100);
    AdLibSequencer adlib(AdLibBank::fromData(data));
    music.request(0, 0.0);
    std::int64_t tick = 0, messages = 0;
    for (auto _ : state) {
        const double t = double(++tick) / 30;
        const auto events = music.advance(t);
        messages += std::int64_t(events.size());
        benchmark::DoNotOptimize(adlib.advance(events, music.takeServingChanges(), t).size());
    }
    state.counters["messages_per_tick"] = double(messages) / double(state.iterations());
}
BENCHMARK(BM_MusicAdLibTick)->Unit(benchmark::kMicrosecond);

// A 2 MB music archive read into a library (tables, songs' and transitions' EVNT chunks).
static void BM_MusicLibraryParse2MB(benchmark::State& state) {
    const Bytes data = archive(denseSong(200, false), 60);
    for (auto _ : state)
        benchmark::DoNotOptimize(MusicLibrary::fromData(data, MusicArrangement::adlib)->songData.size());
    state.counters["archive_MB"] = double(data.size()) / 1e6;
}
BENCHMARK(BM_MusicLibraryParse2MB)->Unit(benchmark::kMillisecond);

// Converting every song of that archive to a sequence, as the sequencer does on first use.
static void BM_MusicSequencesOfAllSongs(benchmark::State& state) {
    const Bytes data = archive(denseSong(200, false), 60);
    const auto lib = MusicLibrary::fromData(data, MusicArrangement::adlib);
    for (auto _ : state)
        for (const Bytes& evnt : lib->songData) benchmark::DoNotOptimize(Sequence(evnt).items.size());
}
BENCHMARK(BM_MusicSequencesOfAllSongs)->Unit(benchmark::kMillisecond);
