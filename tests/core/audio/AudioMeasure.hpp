#pragma once

// What a listener hears, measured from rendered samples: pitch, level, partials, periodicity.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>
#include <vector>

#include "core/audio/OPL2.hpp"

namespace tarnveil::audiotest {

inline constexpr double kRate = OPL2::rate;

// Times (in samples, interpolated) at which the signal rises through zero.
inline std::vector<double> risingCrossings(std::span<const std::int16_t> s) {
    std::vector<double> out;
    for (std::size_t i = 1; i < s.size(); ++i) {
        const double a = s[i - 1], b = s[i];
        if (a < 0 && b >= 0) out.push_back(double(i - 1) + (-a) / (b - a));
    }
    return out;
}

// Mean pitch in Hz over the whole span, from the first to the last rising zero crossing.
inline double pitchHz(std::span<const std::int16_t> s) {
    const auto c = risingCrossings(s);
    if (c.size() < 2) return 0.0;
    return double(c.size() - 1) * kRate / (c.back() - c.front());
}

inline int peak(std::span<const std::int16_t> s) {
    int p = 0;
    for (std::int16_t v : s) p = std::max(p, std::abs(int(v)));
    return p;
}

inline double decibels(double ratio) { return 20.0 * std::log10(ratio); }

// Peak of each window of `width` samples.
inline std::vector<double> peakEnvelope(std::span<const std::int16_t> s, std::size_t width) {
    std::vector<double> out;
    for (std::size_t at = 0; at + width <= s.size(); at += width) out.push_back(peak(s.subspan(at, width)));
    return out;
}

// Amplitude of the partial at `hz` (a single-bin DFT over the whole span).
inline double partial(std::span<const std::int16_t> s, double hz) {
    double re = 0, im = 0;
    const double w = 2 * std::numbers::pi * hz / kRate;
    for (std::size_t i = 0; i < s.size(); ++i) {
        re += s[i] * std::cos(w * double(i));
        im += s[i] * std::sin(w * double(i));
    }
    return 2 * std::hypot(re, im) / double(s.size());
}

// The lag in [minLag, maxLag] at which the series best matches itself (autocorrelation peak).
inline std::size_t dominantPeriod(const std::vector<double>& series, std::size_t minLag, std::size_t maxLag) {
    double mean = 0;
    for (double v : series) mean += v;
    mean /= double(series.size());
    std::size_t best = minLag;
    double bestScore = -1e300;
    for (std::size_t lag = minLag; lag <= maxLag && lag < series.size(); ++lag) {
        double score = 0;
        for (std::size_t i = lag; i < series.size(); ++i) score += (series[i] - mean) * (series[i - lag] - mean);
        score /= double(series.size() - lag);
        if (score > bestScore) {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}

inline std::vector<std::int16_t> render(OPL2& chip, int count) {
    std::vector<std::int16_t> out;
    chip.generate(count, out);
    return out;
}

// Operator register offsets of channel c's modulator and carrier.
inline int modulatorOffset(int c) { return (c / 3) * 8 + c % 3; }
inline int carrierOffset(int c) { return modulatorOffset(c) + 3; }

} // namespace tarnveil::audiotest
