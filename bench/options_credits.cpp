#include <benchmark/benchmark.h>

#include "core/data/Framebuffer.hpp"
#include "core/screens/Options.hpp"
#include "demo/FNTWriter.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

// Budget of one credits page drawn over the game picture: 0.02 ms.
constexpr double creditsBudget = 0.02e-3;

// A full page: 18 lines in view, each a heading or a role and a name across a tab, in a font of 8 × 10 glyphs.
void BM_DrawCredits(benchmark::State& state) {
    FNTWriter font;
    font.addSolid(128, 8, 10, 15);
    Options dialog;
    dialog.creditsFont = CaptionFont(font.build());
    for (int i = 0; i < 40; ++i) {
        const std::string text = i % 6 == 0 ? "THE PEOPLE" : "Role number " + std::to_string(i) + "\tGiven Name";
        dialog.creditsLines.push_back({Bytes(text.begin(), text.end()), i % 6 == 0});
    }
    Framebuffer into;
    for (auto _ : state) {
        dialog.drawCredits(into, 7);
        benchmark::DoNotOptimize(into.pixels.data());
    }
    state.counters["share_of_budget"] = benchmark::Counter(static_cast<double>(state.iterations()) * creditsBudget,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DrawCredits)->Unit(benchmark::kMicrosecond);

} // namespace
