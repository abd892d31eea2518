/*
 * Times the reading of figure data: a single mesh from bytes in memory, and a complete figure type
 * from a folder of files. Both benchmarks first generate their input with the writer classes,
 * outside the timing, and then construct the reader anew in each iteration, so its destruction is
 * measured as well.
 */
#include <benchmark/benchmark.h>

#include "core/render/EORMesh.hpp"
#include "core/render/FigureAssets.hpp"
#include "demo/EORWriter.hpp"
#include "demo/FigureWriter.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

// About 100 KB: 2000 vertices, 3000 quads of which 1000 are mapped, 25 textures of 32×32.
EORWriter largeMesh() {
    EORWriter w;
    for (int i = 0; i < 2000; ++i) w.verts.push_back({i, -i, i * 3});
    // The indices wrap at the 2000 vertices: quad 1999 uses 1999, 0, 1 and 2.
    for (int i = 0; i < 3000; ++i)
        w.quads.push_back({1, i % 256, {i % 2000, (i + 1) % 2000, (i + 2) % 2000, (i + 3) % 2000}});
    // Maps every third quad, up to number 2997, and goes through the 25 textures in turn.
    for (int i = 0; i < 1000; ++i) w.quadMaps.push_back({i * 3, i % 25, {0, 0, 31, 0, 31, 31, 0, 31}});
    for (int t = 0; t < 25; ++t)
        w.textures.push_back(
            {std::string("T").append(std::to_string(t)), 32, 32, {Bytes(1024, std::uint8_t(t))}, false});
    return w;
}

} // namespace

static void BM_ReadEOR100KB(benchmark::State& state) {
    const Bytes file = largeMesh().build();
    for (auto _ : state) benchmark::DoNotOptimize(EORMesh(file).polys.size());
    state.counters["bytes"] = static_cast<double>(file.size());
}
BENCHMARK(BM_ReadEOR100KB)->Unit(benchmark::kMicrosecond);

// One figure type: a 500-vertex mesh, 20 limbs, three motion files of 10 motions of 20 frames, a COL file.
static void BM_LoadFigureAssets(benchmark::State& state) {
    TempGameFolder folder;
    FigureWriter f;
    f.type = "BENCH";
    for (int i = 0; i < 500; ++i) f.mesh.verts.push_back({i, i % 7, i % 11});
    // The highest index used is 481, within the 500 vertices.
    for (int i = 0; i < 480; ++i) f.mesh.tris.push_back({1, 2, {i, i + 1, i + 2}});
    for (int i = 0; i < 20; ++i)
        f.limbs.push_back(
            {std::string("L").append(std::to_string(i)), i - 1, {0, 0, 0}, {0, 0, 0}, 30, {0, 0, 0}});
    // Spreads the vertices evenly, 25 to each of the 20 limbs.
    for (int i = 0; i < 500; ++i) f.links.push_back(i % 20);
    for (int file = 0; file < 3; ++file) {
        std::vector<MotionWriter> motions;
        for (int m = 0; m < 10; ++m) {
            MotionWriter w;
            // The file number is part of the name, so the 30 motions, M0_0 to M2_9, have different
            // names.
            w.motion.name = std::string("M").append(std::to_string(file)) + "_" + std::to_string(m);
            // Every other motion is packed, so loading covers both forms in equal parts.
            w.packed = m % 2 == 1;
            for (int fr = 0; fr < 20; ++fr)
                w.motion.frames.push_back({{fr, 0, 100}, {0, 0, 0}, std::vector<IVec3>(20, {fr, 1, -fr})});
            motions.push_back(std::move(w));
        }
        f.motionFiles.push_back(
            {std::string("BENCH").append(std::to_string(file)) + ".MTN", std::move(motions)});
    }
    f.col = std::vector<ColVolume>(20, {1, 1, 10});
    f.writeInto(folder);
    const GameFolder game = folder.folder();
    // The name must match f.type above, under which the files were written. Reading the size keeps
    // the compiler from dropping the load.
    for (auto _ : state) benchmark::DoNotOptimize(FigureAssets("BENCH", game).motions.size());
}
BENCHMARK(BM_LoadFigureAssets)->Unit(benchmark::kMicrosecond);
