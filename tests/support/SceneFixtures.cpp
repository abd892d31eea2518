/*
 * Makes the pictures, figures, font and cut-scene that drawing code is exercised with, all
 * computed from loops and small formulas. The results follow from the arguments alone, so an
 * expected pixel or vertex can be worked out by hand.
 */
#include "tests/support/SceneFixtures.hpp"

#include <cmath>
#include <random>

#include "core/data/ShowState.hpp"
#include "demo/FlicWriter.hpp"

namespace tarnveil::fixtures {

namespace {

constexpr double kPi = 3.14159265358979323846;

// One frame per root position, so the length of the list sets the length of the motion. Each frame
// carries a single limb entry, to match a figure with one limb.
MotionWriter rootMotion(const std::string& name, const std::vector<IVec3>& roots) {
    MotionWriter w;
    w.motion.name = name;
    w.motion.frameTime = 2;
    for (const IVec3& root : roots) w.motion.frames.push_back({root, {0, 0, 0}, {{0, 0, 0}}});
    return w;
}

} // namespace

FigureWriter tubeFigureType(const std::string& type, int rings, int segments) {
    FigureWriter f;
    f.type = type;
    // One more circle of vertices than there are rings, since each ring of cells needs a lower and
    // an upper edge: 11 circles of 25 make 275 vertices by default. Vertex s of circle r has index
    // r * segments + s, which the triangles below rely on.
    for (int r = 0; r <= rings; ++r)
        for (int s = 0; s < segments; ++s) {
            const double a = 2 * kPi * s / segments;
            f.mesh.verts.push_back({static_cast<std::int32_t>(std::lround(220 * std::cos(a))),
                                    static_cast<std::int32_t>(std::lround(220 * std::sin(a))), 180 * r});
        }
    EORWriter::Texture skin{"SKINANIM", 8, 8, {}, true};
    // Texels repeat every ten, so the three frames cover 100 to 109, 110 to 119 and 120 to 129.
    // The ranges don't overlap, and one texel value tells which frame was drawn.
    for (std::uint8_t base : {100, 110, 120}) {
        Bytes pixels(64);
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(base + i % 10);
        skin.frames.push_back(pixels);
    }
    f.mesh.textures.push_back(skin);
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            // The modulo closes the tube by joining the last segment to the first. With 25
            // segments, cell r = 0, s = 24 has a = 24, b = 0, c = 25 and d = 49.
            const int a = r * segments + s, b = r * segments + (s + 1) % segments;
            const int c = b + segments, d = a + segments;
            for (const std::vector<int>& vi : {std::vector<int>{a, b, c}, std::vector<int>{a, c, d}}) {
                // Taken before the push, so it is the index of the triangle about to be added.
                // Cells add two triangles each, so the odd one, a-c-d, gets the texture.
                const int face = static_cast<int>(f.mesh.tris.size());
                f.mesh.tris.push_back({0, 130 + s % 20, vi});
                if (face % 2) f.mesh.trisMaps.push_back({face, 0, {0, 0, 7, 0, 7, 7}});
            }
        }
    f.limbs = {{"BODY", -1, {0, 0, 0}, {0, 0, 0}, 10, {0, 0, 0}}};
    // Ties every vertex to limb 0, the only one.
    f.links.assign(f.mesh.verts.size(), 0);
    f.motionFiles = {{type + ".MTN",
                      {rootMotion("STAND", {{0, 0, 0}, {3, 0, 1}, {6, 0, 2}, {9, 0, 3}}),
                       rootMotion("WAVE", {{0, 0, 0}, {0, 0, 0}})}}};
    return f;
}

CAMWriter layeredRoom(int layers) {
    // The fixed seed gives the same picture on every run; mt19937's sequence is set by the C++
    // standard, and plain modulo keeps it the same across libraries.
    std::mt19937 rng(7);
    CAMWriter cam;
    cam.palette = Bytes(768, 0);
    for (std::size_t i = 0; i < 256; ++i)
        cam.palette[3 * i] = cam.palette[3 * i + 1] = cam.palette[3 * i + 2] = static_cast<std::uint8_t>(i / 4);
    cam.entrySize = 21;
    for (int k = 0; k < layers; ++k) {
        CAMFrame f{320, 200, 0, 0, Bytes(64000), Bytes(64000, 1)};
        // Values run from 1 to 250, which keeps 0 free for the gaps.
        for (std::size_t i = 0; i < f.pixels.size(); ++i) f.pixels[i] = static_cast<std::uint8_t>(1 + rng() % 250);
        // Clears runs of 20 mask bytes whose starts lie 1 to 40 apart, so close runs merge into
        // wider gaps and distant ones leave opaque stretches. Runs follow the flat index and can
        // cross into the next row.
        if (k > 0)
            for (std::size_t i = 0; i < f.mask.size(); i += 1 + rng() % 40)
                for (std::size_t j = 0; j < 20 && i + j < f.mask.size(); ++j) f.mask[i + j] = 0;
        for (std::size_t i = 0; i < f.pixels.size(); ++i)
            if (!f.mask[i]) f.pixels[i] = 0;
        // Depth stays above zero for up to nine layers: layer 8 lies at 800.
        cam.add({f}, "LAYER" + std::to_string(k), 8000 - 900 * k);
    }
    return cam;
}

CAMWriter stillPicture(std::int64_t width, std::int64_t height, std::int64_t hotX, std::int64_t hotY,
                       std::uint8_t colour) {
    CAMWriter cam;
    cam.palette = Bytes(768, 0);
    // Only the first byte of each palette entry is set, counting 0 to 63 four times over.
    for (std::size_t i = 0; i < 256; ++i) cam.palette[3 * i] = static_cast<std::uint8_t>(i % 64);
    cam.entrySize = 21;
    CAMFrame f{width, height, hotX, hotY, Bytes(static_cast<std::size_t>(width * height)),
               Bytes(static_cast<std::size_t>(width * height))};
    for (std::int64_t y = 0; y < height; ++y)
        for (std::int64_t x = 0; x < width / 2; ++x) {
            f.pixels[static_cast<std::size_t>(y * width + x)] = colour;
            f.mask[static_cast<std::size_t>(y * width + x)] = 1;
        }
    cam.add({f, CAMWriter::solid(4, 4, 9)}, "STILL");
    return cam;
}

FNTWriter subtitleFont() {
    FNTWriter font;
    font.headerA = 7;
    font.headerB = 4;
    // Glyphs are added in code order, so a glyph's place is its code. Code 65 gives 1 + 65 % 4 = 2
    // columns and 14 bytes of pixels.
    for (int c = 0; c < 256; ++c) {
        const auto width = static_cast<std::uint16_t>(1 + c % 4);
        font.add(width, 7, 0, 6, Bytes(static_cast<std::size_t>(width) * 7, 15));
    }
    return font;
}

std::shared_ptr<FlicPlayer> smallCutScene() {
    FlicWriter flc;
    flc.width = 4;
    flc.height = 2;
    Bytes palette(768, 0);
    for (std::size_t i = 0; i < 768; ++i) palette[i] = static_cast<std::uint8_t>(i % 256);
    flc.frame({FlicWriter::color256(palette), FlicWriter::byteRun(Bytes{1, 2, 3, 4, 5, 6, 7, 8}, 4, 2)});
    auto player = std::make_shared<FlicPlayer>("INTRO", std::make_shared<const Bytes>(flc.build()));
    // Decodes the only frame here, so that a test can draw the player without advancing it first.
    player->frame = player->decoder->nextFrame();
    return player;
}

// Inverts the projection sx = 160 + 204.5 * x / depth, sy = 100 - 170.3485 * z / depth. Screen
// (160, 100) gives x = z = 0 at any depth, and sx = 364.5 gives x equal to depth.
Vec3 seenAt(double sx, double sy, double depth) {
    return {(sx - 160) * depth / 204.5, depth, (100 - sy) * depth / 170.3485};
}

DrawFigure figureOf(std::vector<EORPoly> polys, std::vector<Vec3> world, std::vector<EORTexture> textures,
                    std::map<int, std::vector<Bytes>> frames, TextureFrames anim) {
    auto mesh = std::make_shared<EORMesh>();
    mesh->polys = std::move(polys);
    mesh->textures = std::move(textures);
    mesh->frames = std::move(frames);
    return {"FIG", std::move(mesh), std::move(world), std::move(anim)};
}

} // namespace tarnveil::fixtures
