#pragma once

#include <benchmark/benchmark.h>

namespace tarnveil::bench {

// Ratio of the time of one iteration to a budget in seconds.
inline benchmark::Counter shareOf(const benchmark::State& state, double budget) {
    return benchmark::Counter(static_cast<double>(state.iterations()) * budget,
                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace tarnveil::bench
