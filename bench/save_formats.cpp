/*
 * Times the Im1 container of a saved game in memory, with no disk access, and the search for block
 * openers in script text. The Im1 benchmarks share one set of members and one thumbnail: packing,
 * reading the entries, unpacking the files, and packing and unpacking in one go. Input is built
 * before each loop, and taking a size from each result gives the benchmark a value to keep alive.
 */
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "core/save/Im1.hpp"
#include "core/save/ScriptBlocks.hpp"

using namespace tarnveil;

namespace {

// About 1 MB: the members of a saved game with many level copies, and a full-size picture.
std::map<std::string, Bytes> members() {
    // 38 × 25000 + 449 + 40000 = 990,449 bytes; the thumbnail brings it to 1,054,449. Each member
    // repeats a single byte value.
    std::map<std::string, Bytes> files;
    for (int i = 0; i < 38; ++i) files["LEVEL" + std::to_string(i) + ".IFF"] = Bytes(25000, static_cast<std::uint8_t>(i));
    files["MISC.DAT"] = Bytes(449, 1);
    files["SCRIPT.DAT"] = Bytes(40000, 2);
    return files;
}

// One byte for each pixel of a 320 × 200 picture. It is built once at program start, outside any
// timing.
const Bytes kThumbnail(64000, 0x90);

std::string script200KB() {
    // Besides the real braces it holds one in a comment and one in a quoted string, as well as a
    // colon inside a time, so the scan meets braces in different settings.
    const std::string chunk = "{ GUARD_LOOP\n  // wait for the player: 10:30 { not a block\n"
                              "  SAY \"Halt! { who goes there }\"\n  [ PATROL\n    WALKTO :WAYPOINT1\n  ]\n}\n";
    // Whole chunks are added until 204,800 bytes are reached, so the text may run slightly over
    // but ends on a closed block.
    std::string text;
    while (text.size() < 200 * 1024) text += chunk;
    return text;
}

} // namespace

static void BM_Im1Pack1MB(benchmark::State& state) {
    const auto files = members();
    for (auto _ : state) benchmark::DoNotOptimize(Im1::pack(files, kThumbnail).size());
}
BENCHMARK(BM_Im1Pack1MB)->Unit(benchmark::kMicrosecond);

static void BM_Im1Parse1MB(benchmark::State& state) {
    const Bytes file = Im1::pack(members(), kThumbnail);
    for (auto _ : state) benchmark::DoNotOptimize(Im1::entries(file).entries.size());
    // Counts the full packed size, thumbnail included, for each iteration, which makes the
    // throughput comparable with that of unpacking.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_Im1Parse1MB)->Unit(benchmark::kMicrosecond);

static void BM_Im1Unpack1MB(benchmark::State& state) {
    const Bytes file = Im1::pack(members(), kThumbnail);
    for (auto _ : state) benchmark::DoNotOptimize(Im1::unpack(file).files.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_Im1Unpack1MB)->Unit(benchmark::kMicrosecond);

// Pack, then parse and unpack the result: the whole road of a saved game in memory.
static void BM_Im1RoundTrip1MB(benchmark::State& state) {
    const auto files = members();
    // Packing stays inside the loop here, unlike in the unpack benchmark, so the figure covers
    // both directions.
    for (auto _ : state) benchmark::DoNotOptimize(Im1::unpack(Im1::pack(files, kThumbnail)).files.size());
}
BENCHMARK(BM_Im1RoundTrip1MB)->Unit(benchmark::kMicrosecond);

static void BM_BlockScanner200KB(benchmark::State& state) {
    const std::string text = script200KB();
    for (auto _ : state) benchmark::DoNotOptimize(scanBlockOpeners(text).size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_BlockScanner200KB)->Unit(benchmark::kMicrosecond);

