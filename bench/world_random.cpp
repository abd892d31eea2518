/*
 * Times drawing single numbers from two generators, both seeded with 0 outside the loop, so
 * seeding is not measured and each draw continues from the last.
 */
#include <benchmark/benchmark.h>

#include <random>

#include "core/world/PyRandom.hpp"

using namespace tarnveil;

static void BM_PyRandomNext32(benchmark::State& state) {
    PyRandom r(0);
    for (auto _ : state) benchmark::DoNotOptimize(r.next32());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PyRandomNext32);

// The standard library's generator of the same algorithm, as the yardstick.
static void BM_StdMt19937(benchmark::State& state) {
    std::mt19937 r(0);
    for (auto _ : state) benchmark::DoNotOptimize(r());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StdMt19937);

// Set against BM_PyRandomNext32, this shows what limiting a draw to 351 values adds.
static void BM_PyRandomRandbelow351(benchmark::State& state) {
    PyRandom r(0);
    for (auto _ : state) benchmark::DoNotOptimize(r.randbelow(351));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PyRandomRandbelow351);
