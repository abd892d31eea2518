/*
 * Times the compositor on a whole frame and on its polygon fill alone. The fill benchmark prepares
 * 64 triangles, finds in an untimed pass how many pixels they cover, then fills them repeatedly
 * and turns that count into a pixel rate. The triangles come from a fixed seed, so the flat and
 * the textured run of one size fill the same shapes.
 */
#include <benchmark/benchmark.h>

#include <random>

#include "bench/FullScene.hpp"
#include "core/render/Compositor.hpp"

using namespace tarnveil;
using namespace tarnveil::bench;

// A whole frame: 8 full-screen room layers and 12 figures of 500 polygons each.
static void BM_ComposeFullScene(benchmark::State& state) { composeFullScene(state); }
BENCHMARK(BM_ComposeFullScene)->Unit(benchmark::kMicrosecond);

// Triangles of one size scattered over the screen, flat (arg 1 = 0) or textured (1); pixels per second.
static void BM_FillPolygon(benchmark::State& state) {
    const double size = static_cast<double>(state.range(0));
    const bool textured = state.range(1) != 0;
    EORMesh mesh;
    Bytes pixels(64 * 64);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i % 250);
    mesh.textures.push_back({"T", 64, 64, pixels});
    const std::vector<ByteView> texturePixels{mesh.textures[0].pixels};
    const std::optional<int> tex = textured ? std::optional<int>(0) : std::nullopt;
    const std::optional<std::vector<int>> uv =
        textured ? std::optional<std::vector<int>>(std::vector<int>{0, 0, 63, 5, 10, 63}) : std::nullopt;

    std::mt19937 rng(3);
    std::vector<Vec3> projected;
    for (int t = 0; t < 64; ++t) {
        // Keeps the triangle on the 320×200 screen: at size 128, x is at most 191 and y at most
        // 135, so the far corners reach 319 and 199. The size must stay below 320, or the modulo
        // has no valid range.
        const double x = rng() % static_cast<unsigned>(320 - size),
                     y = rng() % static_cast<unsigned>(200 - size / 2);
        projected.push_back({x, y, 100});
        projected.push_back({x + size, y + size * 0.3, 100});
        projected.push_back({x + size * 0.4, y + size / 2, 100});
    }
    // Pixels covered per round, counted once with a flat fill.
    std::size_t covered = 0;
    for (int t = 0; t < 64; ++t) {
        Framebuffer probe;
        const std::vector<int> vi{3 * t, 3 * t + 1, 3 * t + 2};
        // Colour 1 makes the sum of the pixels the number covered, given a probe that starts as
        // zeros. A new probe for each triangle counts overlapping triangles in full, just as the
        // timed loop fills them in full.
        Compositor::fillPolygon(vi, std::nullopt, std::nullopt, mesh, 1, texturePixels, projected, probe);
        for (std::uint8_t p : probe.pixels) covered += p;
    }

    Framebuffer fb;
    std::vector<std::vector<int>> indices;
    // Made before the timing starts, so that building the vectors is not measured.
    for (int t = 0; t < 64; ++t) indices.push_back({3 * t, 3 * t + 1, 3 * t + 2});
    for (auto _ : state) {
        for (const std::vector<int>& vi : indices)
            Compositor::fillPolygon(vi, tex, uv, mesh, 77, texturePixels, projected, fb);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * covered));
    state.counters["pixelsPerTriangle"] = static_cast<double>(covered) / 64;
}
BENCHMARK(BM_FillPolygon)
    ->ArgsProduct({{8, 32, 128}, {0, 1}})
    ->ArgNames({"size", "textured"})
    ->Unit(benchmark::kMicrosecond);
