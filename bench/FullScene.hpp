/*
 * Builds one synthetic frame in memory, from layers, a shared figure mesh and a fixed camera, and
 * times its composition. fullScene() stacks the layers and stands the figures among them in depth;
 * composeFullScene() renders that scene again and again into one framebuffer. The random numbers
 * come from a fixed seed, so repeated runs compose the same picture and their timings can be
 * compared.
 */
#pragma once

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "core/render/Compositor.hpp"

// The compositor benchmark's whole frame: 8 full-screen room layers and 12 figures of 500 polygons each, shared
// by the benchmarks that compare other passes with it.
namespace tarnveil::bench {

constexpr double kPi = 3.14159265358979323846;

inline Camera frontCamera() {
    Camera c;
    c.rows = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    return c;
}

// A full-screen layer with opaque stretches between see-through ones; the farthest layer is opaque
// throughout.
inline CAMFrame layer(std::mt19937& rng, bool opaque) {
    CAMFrame f{320, 200, 0, 0, Bytes(64000), Bytes(64000, 1)};
    for (std::size_t i = 0; i < f.pixels.size(); ++i) f.pixels[i] = static_cast<std::uint8_t>(rng() % 255);
    // A run clears up to 20 mask entries and the next one starts 1 to 40 entries further on: a
    // step of 40 leaves 20 opaque pixels between them, a step of 20 or less leaves none. The mask
    // is one flat array, so a run can go on into the next row.
    if (!opaque)
        for (std::size_t i = 0; i < f.mask.size(); i += 1 + rng() % 40)
            for (std::size_t k = 0; k < 20 && i + k < f.mask.size(); ++k) f.mask[i + k] = 0;
    return f;
}

// A body-sized tube of 10 rings × 25 segments, each cell two triangles: 500 polygons, every other one
// textured.
inline std::shared_ptr<const EORMesh> bodyMesh() {
    auto mesh = std::make_shared<EORMesh>();
    constexpr int rings = 11, segments = 25;
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            const double a = 2 * kPi * s / segments;
            const double radius = 220 + 80 * std::sin(r * 0.8);
            mesh->verts.push_back({radius * std::cos(a), radius * std::sin(a), 180.0 * r});
        }
    Bytes pixels(32 * 32);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>(i % 7 ? 40 + i % 50 : 255);
    mesh->textures.push_back({"SKIN", 32, 32, pixels});
    for (int r = 0; r + 1 < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            // The modulo closes the tube: in ring 0, segment 24 gives a = 24, b = 0, c = 25 and d
            // = 49. This relies on the vertices being stored ring by ring.
            const int a = r * segments + s, b = r * segments + (s + 1) % segments;
            const int c = b + segments, d = a + segments;
            for (const std::vector<int>& vi : {std::vector<int>{a, b, c}, std::vector<int>{a, c, d}}) {
                EORPoly p{0, 130 + s % 20, vi, std::nullopt, std::nullopt};
                // A cell adds two triangles, so its second one has the odd number and gets the
                // texture.
                if (mesh->polys.size() % 2) {
                    p.tex = 0;
                    p.uv = std::vector<int>{0, 0, 31, 0, 31, 31};
                }
                mesh->polys.push_back(std::move(p));
            }
        }
    return mesh;
}

struct FullScene {
    Compositor compositor;
    std::vector<DrawFigure> figures;
    SpriteFrames frames;
};

inline FullScene fullScene() {
    std::mt19937 rng(7);
    FullScene s;
    for (int k = 0; k < 8; ++k)
        s.compositor.sprites.push_back({8000 - 900 * k, "LAYER" + std::to_string(k), {layer(rng, k == 0)}});
    const auto mesh = bodyMesh();
    for (int f = 0; f < 12; ++f) {
        // Depth runs along y. The figures stand from 3000 to 6850, among layers placed from 8000
        // down to 1700.
        const double depth = 3000 + 350 * f;
        const Vec3 at{-3000 + 550.0 * f, depth, -900};
        std::vector<Vec3> world;
        // Keeps the mesh's vertex order, because the polygons refer to vertices by index.
        for (const Vec3& v : mesh->verts) world.push_back({v[0] + at[0], v[1] + at[1], v[2] + at[2]});
        s.figures.push_back({"FIG" + std::to_string(f), mesh, std::move(world), {}});
    }
    return s;
}

// The scene's 320×200 composition, timed.
inline void composeFullScene(benchmark::State& state) {
    const FullScene s = fullScene();
    const std::optional<Camera> camera = frontCamera();
    Framebuffer fb;
    for (auto _ : state) {
        s.compositor.render(camera, s.figures, s.frames, {}, fb);
        benchmark::ClobberMemory();
    }
    // Counted after the loop, so this extra build is not timed.
    state.counters["cels"] = static_cast<double>(s.compositor.buildCels(camera, s.figures, {}).cels.size());
}

} // namespace tarnveil::bench
