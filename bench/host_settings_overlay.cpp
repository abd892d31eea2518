#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "bench/BudgetShare.hpp"
#include "core/data/CaptionFont.hpp"
#include "host/SettingsScreen.hpp"
#include "demo/FNTWriter.hpp"
#include "tests/support/SettingsHostFake.hpp"

using namespace tarnveil;

namespace {

// A font of height 2, so that all 29 rows of the keys page fit, with full-size 5 × 6 glyphs for every code.
CaptionFont benchFont() {
    fixtures::FNTWriter w;
    w.headerA = 2;
    std::mt19937 rng(7);
    for (int i = 0; i < 256; ++i) {
        Bytes pixels(5 * 6);
        for (auto& p : pixels) p = static_cast<std::uint8_t>(rng() % 2);
        w.add(5, 6, 0, 5, pixels);
    }
    return CaptionFont(w.build());
}

} // namespace

// One frame of the keys page with every row visible, a key capture prompt and the hint line, over a game
// picture. Budget 0.2 ms, 20 % of the 1 ms a tick and its frame may take (the game does not tick while the
// overlay is open); `ratio_to_budget` is the measured time over it.
static void BM_SettingsOverlayKeysPage(benchmark::State& state) {
    const CaptionFont font = benchFont();
    auto host = std::make_shared<fixtures::CountingSettingsHost>();
    for (std::uint16_t usage = 0; usage < 256; ++usage)
        host->keyNames[usage] = "Keypad " + std::to_string(usage);
    SettingsScreen screen(host, {58, 68});
    screen.open();
    while (screen.cursor() != 6) screen.handle(SettingsScreen::Action::down);
    screen.handle(SettingsScreen::Action::activate);
    screen.handle(SettingsScreen::Action::down);
    screen.handle(SettingsScreen::Action::activate);

    std::vector<std::uint8_t> picture(SettingsScreen::frameBytes);
    std::mt19937 rng(3);
    for (auto& byte : picture) byte = static_cast<std::uint8_t>(rng());
    std::vector<std::uint8_t> frame = picture;
    screen.render(frame, font);
    if (screen.capacity() < screen.rowCount()) state.SkipWithError("not every row is visible");
    // Darkening costs the same whatever the picture holds, so the frame is drawn over again and again; the
    // host's journal is emptied each time so that it does not grow.
    for (auto _ : state) {
        host->journal.clear();
        screen.render(frame, font);
        benchmark::ClobberMemory();
    }
    state.counters["ratio_to_budget"] = bench::shareOf(state, 0.2e-3);
}
BENCHMARK(BM_SettingsOverlayKeysPage)->Unit(benchmark::kMicrosecond);
