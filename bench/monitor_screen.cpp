/*
 * Times the drawing of a monitor screen in three ways: plain into a Framebuffer, into a HiResFrame
 * at scales 2 and 4 over an underlay, and a single viewport filled from a camera picture. Each
 * benchmark builds its own BusyScreen and pictures before its loop, so the loop holds the drawing
 * calls alone. The two full-screen benchmarks also draw one untimed frame first, to keep first-use
 * work out of the figures. Each reports its time per iteration as a share of a budget, where 1
 * means the budget is just used up.
 */
#include <benchmark/benchmark.h>

#include <random>

#include "core/render/HiResFrame.hpp"
#include "core/render/HiResPack.hpp"
#include "core/screens/MonitorScreen.hpp"
#include "demo/GameBuilder.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

// A busy screen: full background, 12 buttons with labels, a list of 40 entries that wrap, the pointer.
struct BusyScreen {
    // Declared before the screen so that it is destroyed after it; the screen is built from this
    // folder.
    std::unique_ptr<TempGameFolder> folder;
    std::unique_ptr<MonitorScreen> screen;

    BusyScreen() {
        GameBuilder g = GameBuilder::smallGame();
        MonitorWriter m("BUSY");
        m.background(3);
        std::string source;
        for (int i = 0; i < 40; ++i)
            source += "[E" + std::to_string(i) + "] Entry " + std::to_string(i) +
                      " tells of the station logs, the reactor and what %POWER% means today\n";
        for (int i = 0; i < 12; ++i) {
            // Three characters, such as "ABT" for i = 0, so the substr calls keep the whole stem
            // and the names become "ABTB" for the button and "ABTL" for its label.
            const std::string stem = std::string(1, char('A' + i)) + "BT";
            // Two columns and six rows: i = 3 lands at x = 245, y = 48, and the last button, i =
            // 11, at x = 245, y = 160, ending at 315 and 184.
            const int x = 170 + (i % 2) * 75, y = 20 + (i / 2) * 28;
            m.button(stem.substr(0, 3) + "B", x, y, 70, 24, 6, 10);
            m.styled(stem.substr(0, 3) + "L", x, y, 70, 24, {40, 41, 42, 43, 44}, 1);
        }
        m.styled("LSTT", 10, 20, 150, 170, {60, 61, 62, 63, 64}, 1);
        g.monitors.push_back(m);
        g.pointers["POINTER"] = MonitorWriter::pointer(4);
        g.monitorTexts["E"] = {{"LOG", source}};
        folder = g.build();

        screen = std::make_unique<MonitorScreen>("BUSY", folder->folder());
        for (int i = 0; i < 12; ++i) {
            // Here the stem is the letter alone; with "BTB" added it must give the same names as
            // in the monitor above, "ABTB" to "LBTB".
            const std::string stem(1, char('A' + i));
            std::string words = "Button ";
            words += stem;
            words += "/GKnopf ";
            words += stem;
            screen->defineButton(stem + "BTB", words, i == 3 ? 3 : 0, 0);
        }
        // The keys E0 to E39 match the bracketed markers written into the source text, one for
        // each entry.
        std::vector<std::string> keys;
        for (int i = 0; i < 40; ++i) keys.push_back(std::string("E").append(std::to_string(i)));
        screen->defineList("LSTT", "LOG", keys, {});
        screen->element("LSTT")->selectable = true;
        screen->element("LSTT")->selected = 2;
        // Answers "75" whatever name is asked for, so the text can be filled in without a running
        // game.
        screen->setVariableResolver([](const std::string&) { return std::string("75"); }, nullptr, nullptr);
        screen->readableText = true;
        screen->pointer = {200, 120};
    }
};

// A camera picture: stretches of colour between stretches of detail, with a full palette.
Framebuffer cameraPicture() {
    // The fixed seed gives the same bytes on each run, so timings of different runs can be
    // compared.
    std::mt19937 rng(7);
    Framebuffer f;
    for (auto& p : f.palette) p = static_cast<std::uint8_t>(rng());
    for (auto& p : f.pixels) p = static_cast<std::uint8_t>(rng() % 256);
    return f;
}

} // namespace

// Budget: 0.1 ms a frame. "of_budget" is the time of one frame as a share of it.
static void BM_MonitorRenderBusyScreen(benchmark::State& state) {
    BusyScreen busy;
    Framebuffer fb;
    busy.screen->render(fb); // fonts and colours cached as on every later frame
    for (auto _ : state) {
        busy.screen->render(fb);
        // Makes the compiler treat the pixels as read, so that it can't drop a frame the next one
        // overwrites.
        benchmark::ClobberMemory();
    }
    // Inverting the rate gives time / (iterations × budget): 1000 frames in 0.05 s are 50 µs each,
    // and 0.05 / (1000 × 1e-4) = 0.5.
    state.counters["of_budget"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 1e-4, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MonitorRenderBusyScreen)->Unit(benchmark::kMicrosecond);

// Budget: 1 ms a frame at the pack's scale (the argument), over an underlay, the pack holding none of the art.
static void BM_MonitorRenderBusyScreenHD(benchmark::State& state) {
    BusyScreen busy;
    TempGameFolder dir(false);
    HiResPack pack(dir.path(), state.range(0));
    const Framebuffer underlay = cameraPicture();
    HiResFrame frame;
    busy.screen->render(frame, pack, &underlay, nullptr);
    for (auto _ : state) {
        busy.screen->render(frame, pack, &underlay, nullptr);
        benchmark::ClobberMemory();
    }
    state.counters["of_budget"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 1e-3, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MonitorRenderBusyScreenHD)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond);

// Budget: 0.05 ms for a 160 × 100 viewport of a ready camera picture.
static void BM_MonitorViewportShading(benchmark::State& state) {
    BusyScreen busy;
    MonitorScreen& screen = *busy.screen;
    const Framebuffer picture = cameraPicture();
    // Holds the picture by reference, so the picture must outlive the drawing calls. The return is
    // by value: any call made while drawing copies a whole frame within the measured time.
    screen.viewportFrame = [&picture](const std::string&) -> std::optional<Framebuffer> { return picture; };
    MonitorScreen::Element view("VIEWV", {});
    // Centred on a 320 × 200 screen: 80 columns stay free on either side and 50 rows above and
    // below.
    view.x = 80;
    view.y = 50;
    view.width = 160;
    view.height = 100;
    Framebuffer fb;
    for (auto _ : state) {
        benchmark::DoNotOptimize(screen.drawViewport("CAM1", view, fb));
        benchmark::ClobberMemory();
    }
    state.counters["of_budget"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 5e-5, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MonitorViewportShading)->Unit(benchmark::kMicrosecond);
