/*
 * Times the last step before a frame is shown: first the whole of it through a running game's
 * World, then its palette and shift parts alone. The parts work on the same synthetic frame and
 * are measured against the budget of the whole step, so their shares can be set beside the total.
 */
#include <benchmark/benchmark.h>

#include "core/data/Framebuffer.hpp"
#include "core/screens/PaletteStatements.hpp"
#include "core/screens/Presentation.hpp"
#include "tests/support/WorldFixture.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

// Budget of the whole presentation step: 0.03 ms, 0.1 % of a 30 Hz tick.
constexpr double presentBudget = 0.03e-3;

// Pixels run through the values 0 to 250 and repeat every 251, which doesn't divide the row width,
// so neighbouring rows differ. The palette is a grey ramp falling from 255, as i / 3 gives the
// three bytes of a colour the same value.
Framebuffer scene() {
    Framebuffer frame;
    for (std::size_t i = 0; i < frame.pixels.size(); ++i) frame.pixels[i] = static_cast<std::uint8_t>(i * 7 % 251);
    for (std::size_t i = 0; i < frame.palette.size(); ++i) frame.palette[i] = static_cast<std::uint8_t>(255 - i / 3);
    return frame;
}

// Call it after the timed loop, when the iteration count is complete. A step of 15 µs gives 0.5.
void shareOfBudget(benchmark::State& state) {
    state.counters["share_of_budget"] = benchmark::Counter(static_cast<double>(state.iterations()) * presentBudget,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A finished frame shaken by a running jitter under a fade in progress and a palette override; the copy of the
// finished frame the front end makes is included.
void BM_ApplyPresentation(benchmark::State& state) {
    const auto game = RunningGame::start();
    World& world = *game.world;
    callPresentation(world, "CHANGEPALETTE", {ScriptValue(10), ScriptValue(0), ScriptValue(-5), ScriptValue(30000)},
                     nullptr);
    callPresentation(world, "RUMBLE", {ScriptValue(3)}, nullptr);
    fade(world, {ScriptValue("DOWN"), ScriptValue(60000)});
    // Lets the effects get under way before timing starts. No tick runs inside the loop, so game
    // time stands still while it is measured.
    game.vm->runTicks(3);
    const Framebuffer finished = scene();
    Framebuffer shown;
    for (auto _ : state) {
        // Presentation works on the frame in place, so each round needs the untouched picture
        // again, or shake and fade would pile up.
        shown = finished;
        world.applyPresentation(shown);
        benchmark::DoNotOptimize(shown.pixels.data());
    }
    shareOfBudget(state);
}
BENCHMARK(BM_ApplyPresentation)->Unit(benchmark::kMicrosecond);

void BM_PresentationPalette(benchmark::State& state) {
    const Framebuffer frame = scene();
    // The same three values as the palette change in the full benchmark above.
    const std::int64_t cp[] = {10, 0, -5};
    for (auto _ : state) benchmark::DoNotOptimize(Presentation::palette(frame.palette, 40, cp, PaletteFade::scale(128)));
    shareOfBudget(state);
}
BENCHMARK(BM_PresentationPalette)->Unit(benchmark::kMicrosecond);

void BM_ShiftFrame(benchmark::State& state) {
    const Framebuffer frame = scene();
    for (auto _ : state) benchmark::DoNotOptimize(Presentation::shiftFrame(frame.pixels, 320, 200, -1, 1, 2, 0));
    shareOfBudget(state);
}
BENCHMARK(BM_ShiftFrame)->Unit(benchmark::kMicrosecond);

} // namespace
