#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <thread>

#include "core/render/Compositor.hpp"
#include "core/render/Scene.hpp"
#include "core/render/Shading.hpp"
#include "demo/CAMWriter.hpp"
#include "tests/support/ErrorText.hpp"
#include "tests/support/PixelAt.hpp"
#include "tests/support/SceneFixtures.hpp"

using namespace tarnveil;

namespace compositor_test {

using tarnveil::fixtures::CAMWriter;
using tarnveil::fixtures::errorOf;
using tarnveil::fixtures::figureOf;
using tarnveil::fixtures::pixelAt;
using tarnveil::fixtures::seenAt;

namespace {

// Looks along +y with x to the right and z up.
Camera frontCamera() {
    Camera c;
    c.name = "ROM01";
    c.rows = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    return c;
}

EORPoly flatPoly(std::vector<int> vi, int color = 50) {
    return {0, color, std::move(vi), std::nullopt, std::nullopt};
}

// Vertices straight ahead of the front camera at these depths.
std::vector<Vec3> atDepths(std::initializer_list<double> depths) {
    std::vector<Vec3> out;
    for (double d : depths) out.push_back({0, d, 0});
    return out;
}

Compositor::Sprite sprite(std::string name, std::int64_t depth, std::vector<CAMFrame> frames) {
    return {depth, std::move(name), std::move(frames)};
}

CAMFrame fullScreen(std::uint8_t colour) {
    return CAMWriter::solid(320, 200, colour);
}

} // namespace

TEST(CompositorTest, ReadsTheRoomLayersWithTheirDepthsByName) {
    CAMWriter w;
    w.entrySize = 21;
    for (int i = 0; i < 768; ++i) w.palette.push_back(static_cast<std::uint8_t>(i % 64));
    const std::vector<CAMFrame> floor{CAMWriter::solid(2, 2, 1), CAMWriter::solid(3, 1, 2, 1, -4)};
    w.add(floor, "floor", 10);
    w.addRaw(CAMWriter::imageEntry({}), "NOFRAMES", 5); // yields no frame: no sprite
    w.add({CAMWriter::solid(1, 1, 3)}, "Floor", 20);    // same name in other letters: both get depth 20
    w.addEmpty();
    w.add({CAMWriter::solid(1, 1, 4)}, "sky"); // a stored depth of 0 means none
    const CAMFile room(w.build());
    const Compositor c(room);

    ASSERT_EQ(c.sprites.size(), 3u);
    EXPECT_EQ(c.sprites[0], sprite("FLOOR", 20, floor));
    EXPECT_EQ(c.sprites[1], sprite("FLOOR", 20, {CAMWriter::solid(1, 1, 3)}));
    EXPECT_EQ(c.sprites[2], sprite("SKY", 99999, {CAMWriter::solid(1, 1, 4)}));
    EXPECT_TRUE(std::equal(room.palette.begin(), room.palette.end(), c.palette.begin()));
    EXPECT_EQ(c.spriteNames(), (std::vector<std::string>{"FLOOR", "FLOOR", "SKY"}));

    EXPECT_EQ(c.framesOfSprite("FLOOR"), &c.sprites[0].frames);
    EXPECT_EQ(c.framesOfSprite("floor"), nullptr); // stored names are upper case
    EXPECT_EQ(c.framesOfSprite("NOFRAMES"), nullptr);
}

TEST(CompositorTest, LayersWithoutStoredDepthsLieFarthest) {
    CAMWriter w;
    w.palette = Bytes(768, 0);
    w.add({CAMWriter::solid(1, 1, 1)}).add({CAMWriter::solid(1, 1, 2)});
    const Compositor c{CAMFile(w.build())};
    ASSERT_EQ(c.sprites.size(), 2u);
    for (const Compositor::Sprite& s : c.sprites) {
        EXPECT_EQ(s.depth, 99999);
        EXPECT_EQ(s.name, "");
    }
}

TEST(CompositorTest, ADamagedImageEndsTheConstructionWithTheDecoderError) {
    CAMWriter w;
    w.palette = Bytes(768, 0);
    w.add({CAMWriter::solid(1, 1, 1)}).addRaw({0, 0, 0, 0});
    const CAMFile room(w.build());
    EXPECT_EQ(errorOf([&] { Compositor c(room); }), "read of 2 bytes at 4 outside 4-byte buffer");
}

TEST(CompositorTest, CelsAreSortedFarToNearSpritesThenFlatsThenPolygons) {
    Compositor c;
    c.sprites = {sprite("FAR", 500, {CAMWriter::solid(1, 1, 1)}),
                 sprite("NEAR", 100, {CAMWriter::solid(1, 1, 2)})};
    const std::vector<FlatCel> flats{{100, CAMWriter::solid(1, 1, 3), 0, 0},
                                     {300, CAMWriter::solid(1, 1, 4), 0, 0}};
    const std::vector<DrawFigure> figures{
        figureOf({flatPoly({0, 0, 0}), flatPoly({1, 2, 3}), flatPoly({0, 0, 0, 0})},
                 atDepths({100, 200, 300, 400})),
        figureOf({flatPoly({0, 0, 0}, 130)}, atDepths({100}))};

    const CelList list = c.buildCels(frontCamera(), figures, flats);
    const std::vector<Cel> expected{
        {500, 0, 0, 0, 0, false},      // sprite FAR
        {300, 0, 1000001, 0, 1, true}, // flat 1
        {300, 1, 1, 0, 1, false},      // figure 0 polygon 1: mean of 200, 300, 400
        {100, 0, 1, 0, 1, false},      // sprite NEAR
        {100, 0, 1000000, 0, 0, true}, // flat 0
        {100, 1, 0, 0, 0, false},      // figure 0 polygon 0
        {100, 1, 2, 0, 2, false},      // figure 0 polygon 2
        {100, 1, 100000, 1, 0, false}, // figure 1 polygon 0
    };
    EXPECT_EQ(list.cels, expected);

    ASSERT_EQ(list.projected.size(), 2u);
    ASSERT_EQ(list.projected[0].size(), 4u);
    for (std::size_t v = 0; v < 4; ++v)
        EXPECT_EQ(list.projected[0][v], Scene::project(figures[0].world[v], frontCamera()));
    EXPECT_EQ(list.colors, (std::vector<std::vector<int>>{{50, 50, 50}, {128}}));
    ASSERT_EQ(list.texturePixels.size(), 2u);
    EXPECT_TRUE(list.texturePixels[0].empty());
}

TEST(CompositorTest, WithoutACameraOnlySpritesAndFlatsGetCels) {
    Compositor c;
    c.sprites = {sprite("A", 10, {CAMWriter::solid(1, 1, 1)})};
    const std::vector<FlatCel> flats{{20, CAMWriter::solid(1, 1, 3), 0, 0}};
    const CelList list = c.buildCels(std::nullopt, {figureOf({flatPoly({0, 0, 0})}, atDepths({5}))}, flats);
    EXPECT_EQ(list.cels, (std::vector<Cel>{{20, 0, 1000000, 0, 0, true}, {10, 0, 0, 0, 0, false}}));
    EXPECT_TRUE(list.projected.empty());
    EXPECT_TRUE(list.colors.empty());
    EXPECT_TRUE(list.texturePixels.empty());
}

TEST(CompositorTest, PolygonsThatCannotBePlacedGetNoCel) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const Compositor c;
    const DrawFigure figure = figureOf(
        {
            flatPoly({0, 1, 4}),               // index equal to the number of world vertices
            flatPoly({0, -1, 1}),              // negative index
            flatPoly({0, 1, 2}),               // a vertex at infinite depth
            flatPoly({0, 1}),                  // fewer than three corners
            flatPoly({}), flatPoly({1, 0, 1}), // drawn
            flatPoly({3, 3, 0}),               // finite depths whose sum is not: drawn, farthest
        },
        {{0, 100, 0}, {0, 200, 0}, {0, inf, 0}, {0, 1e308, 0}});
    const CelList list = c.buildCels(frontCamera(), {figure}, {});
    EXPECT_EQ(list.cels,
              (std::vector<Cel>{{inf, 1, 6, 0, 6, false}, {(200.0 + 100.0 + 200.0) / 3, 1, 5, 0, 5, false}}));
    EXPECT_EQ(list.colors[0].size(), 7u); // still one colour per polygon
}

namespace {

// The cels of a frame seen by the front camera, by the plain rule: every sprite, every flat and every polygon
// whose corners all exist and lie at finite depths, stably sorted.
std::vector<Cel> plainCels(const Compositor& c, const std::vector<DrawFigure>& figures,
                           const std::vector<FlatCel>& flats) {
    std::vector<Cel> cels;
    for (std::size_t s = 0; s < c.sprites.size(); ++s)
        cels.push_back({static_cast<double>(c.sprites[s].depth), 0, static_cast<std::int64_t>(s), 0,
                        static_cast<int>(s), false});
    for (std::size_t s = 0; s < flats.size(); ++s)
        cels.push_back({flats[s].depth, 0, 1000000 + static_cast<std::int64_t>(s), 0, static_cast<int>(s), true});
    for (std::size_t f = 0; f < figures.size(); ++f)
        for (std::size_t p = 0; p < figures[f].mesh->polys.size(); ++p) {
            const std::vector<int>& vi = figures[f].mesh->polys[p].vi;
            double sum = 0;
            bool placed = vi.size() >= 3;
            for (int v : vi) {
                placed = placed && v >= 0 && static_cast<std::size_t>(v) < figures[f].world.size();
                if (!placed) break;
                const double depth = Scene::project(figures[f].world[static_cast<std::size_t>(v)], frontCamera())[2];
                placed = std::isfinite(depth);
                sum += depth;
            }
            if (placed)
                cels.push_back({sum / static_cast<double>(vi.size()), 1,
                                static_cast<std::int64_t>(f) * 100000 + static_cast<std::int64_t>(p),
                                static_cast<int>(f), static_cast<int>(p), false});
        }
    std::stable_sort(cels.begin(), cels.end(), paintedBefore);
    return cels;
}

} // namespace

// Hundreds of polygons, as busy rooms have them, with sprites and flats among them: the depths bunched per
// figure, bunched behind a far outlier, all one depth, polygons whose finite corners add up beyond the largest
// double either way, or corners at a depth that is not a number or infinite.
TEST(CompositorTest, ManyPolygonsAreOrderedAsAStableSortOfTheirCels) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> unit(0, 1);
    const std::vector<std::function<double(std::size_t, std::size_t)>> depths{
        [&](std::size_t f, std::size_t) { return 3000 + 700 * static_cast<double>(f) + 40 * unit(rng); },
        [&](std::size_t f, std::size_t v) { return f == 0 && v == 0 ? 1e9 : 2000 + std::floor(8 * unit(rng)); },
        [&](std::size_t, std::size_t) { return 2500.0; },
        [&](std::size_t f, std::size_t v) { return f == 1 && v < 3 ? 1e308 : 1000 + 5000 * unit(rng); },
        [&](std::size_t f, std::size_t v) { return f == 2 && v < 3 ? -1e308 : 1000 + 5000 * unit(rng); },
        [&](std::size_t f, std::size_t v) {
            return f == 1 && v % 9 == 0 ? std::numeric_limits<double>::quiet_NaN() : 1000 + 5000 * unit(rng);
        },
        [&](std::size_t f, std::size_t v) { return f == 0 && v == 7 ? inf : 1000 + 5000 * unit(rng); },
        [&](std::size_t f, std::size_t v) { return f == 0 && v == 7 ? -inf : 1000 + 5000 * unit(rng); },
    };
    Compositor c;
    c.sprites = {sprite("FAR", 8000, {CAMWriter::solid(1, 1, 1)}), sprite("MID", 2500, {CAMWriter::solid(1, 1, 2)}),
                 sprite("NEAR", 100, {CAMWriter::solid(1, 1, 3)})};
    const std::vector<FlatCel> flats{{2500, CAMWriter::solid(1, 1, 4), 0, 0}, {3020, CAMWriter::solid(1, 1, 5), 0, 0}};
    for (std::size_t k = 0; k < depths.size(); ++k) {
        std::vector<DrawFigure> figures;
        for (std::size_t f = 0; f < 3; ++f) {
            std::vector<Vec3> world;
            for (std::size_t v = 0; v < 200; ++v) world.push_back({0, depths[k](f, v), 0});
            std::vector<EORPoly> polys;
            for (int p = 0; p < 300; ++p) {
                std::vector<int> vi{p % 200, (p + 1) % 200, (p * 7 + 2) % 200};
                if (p % 5 == 0) vi.push_back((p + 3) % 200);
                polys.push_back(flatPoly(std::move(vi)));
            }
            figures.push_back(figureOf(std::move(polys), std::move(world)));
        }
        EXPECT_EQ(c.buildCels(frontCamera(), figures, flats).cels, plainCels(c, figures, flats)) << "depths " << k;
    }
}

// Lists that take other ways through the sort: depths in a band two doubles wide, where a mean of three equal
// corners may round beyond them, a flat at a depth that is not a number, many flats beyond the figures' depths on
// both sides, hundreds of figures of a few polygons, and a figure of more polygons than its order stride.
TEST(CompositorTest, UnusualListsAreOrderedAsAStableSortOfTheirCels) {
    const double above = 7779.469895497861; // three of it add up to a mean one step farther
    const double below = 7309.786809084106; // and one step nearer
    const auto band = [](double depth, double other) {
        std::vector<Vec3> world;
        for (std::size_t v = 0; v < 200; ++v) world.push_back({0, v < 100 ? depth : other, 0});
        std::vector<EORPoly> polys;
        for (int p = 0; p < 300; ++p) polys.push_back(flatPoly({p % 200, (p + 1) % 200, (p * 7 + 2) % 200}));
        return std::vector<DrawFigure>{figureOf(polys, world), figureOf(polys, world)};
    };
    std::vector<FlatCel> beyond;
    for (int k = 0; k < 60; ++k)
        beyond.push_back({k % 2 ? 9000.0 + k % 3 : 10.0 - k % 5, CAMWriter::solid(1, 1, 4), 0, 0});
    std::vector<DrawFigure> many;
    for (int f = 0; f < 400; ++f)
        many.push_back(figureOf({flatPoly({0, 1, 2}), flatPoly({2, 1, 0}), flatPoly({0, 2, 1})},
                                atDepths({1000.0 + f % 7, 1000.0 + f % 5, 1000.0})));
    std::vector<EORPoly> huge;
    for (int p = 0; p < 100003; ++p) huge.push_back(flatPoly({p % 50, (p + 1) % 50, (p * 3) % 50}));
    std::vector<Vec3> hugeWorld;
    for (int v = 0; v < 50; ++v) hugeWorld.push_back({0, 3000.0 + (v * 37) % 11, 0});

    struct Case {
        std::string name;
        std::vector<DrawFigure> figures;
        std::vector<FlatCel> flats;
    };
    const std::vector<Case> cases{
        {"rounded above", band(above, std::nextafter(above, 0.0)), {}},
        {"rounded below", band(below, std::nextafter(below, 1e9)), {}},
        {"flat not a number",
         band(3000, 4000),
         {{std::numeric_limits<double>::quiet_NaN(), CAMWriter::solid(1, 1, 4), 0, 0}}},
        {"flats beyond", band(3000, 4000), beyond},
        {"many figures", many, {{1003, CAMWriter::solid(1, 1, 4), 0, 0}}},
        // At the depth of the last polygon of the first figure, the second figure's polygon has the smaller order.
        {"over the stride", {figureOf(huge, hugeWorld), figureOf({flatPoly({0, 1, 2})}, atDepths({3008, 3001, 3002}))},
         {}},
    };
    const Compositor c;
    for (const Case& k : cases) {
        std::vector<Cel> cels = c.buildCels(frontCamera(), k.figures, k.flats).cels;
        if (k.flats.empty() || !std::isnan(k.flats[0].depth)) {
            EXPECT_EQ(cels, plainCels(c, k.figures, k.flats)) << k.name;
            continue;
        }
        // A depth that is not a number orders with no other: the flat goes somewhere, every other cel as before.
        EXPECT_EQ(std::erase_if(cels, [](const Cel& x) { return x.flat; }), 1u) << k.name;
        EXPECT_EQ(cels, plainCels(c, k.figures, {})) << k.name;
    }
}

TEST(CompositorTest, AnimatedTexturesUseTheFrameNamedByTheirEightCharacterKey) {
    EORMesh mesh;
    mesh.textures = {{"Wall", 1, 1, {7}}, {"Fountains", 1, 1, {20}}};
    mesh.frames[1] = {{20}, {21}, {22}, {23}};
    struct Case {
        TextureFrames anim;
        int frame;
    };
    const std::vector<Case> cases{{{}, 0},
                                  {{{"FOUNTAIN", 2}}, 2},
                                  {{{"FOUNTAIN", 1}}, 1},
                                  {{{"FOUNTAIN", 0}}, 0},
                                  {{{"FOUNTAIN", -3}}, 0},
                                  {{{"FOUNTAIN", 9}}, 3},
                                  {{{"Fountain", 2}}, 0},  // keys are upper case
                                  {{{"FOUNTAINS", 2}}, 0}, // and cut to eight characters
                                  {{{"WALL", 2}}, 0}};
    for (const Case& c : cases) {
        const std::vector<ByteView> pixels = Compositor::texturePixels(mesh, c.anim);
        ASSERT_EQ(pixels.size(), 2u);
        EXPECT_EQ(pixels[0].data(), mesh.textures[0].pixels.data()); // a still texture is its own pixels
        EXPECT_EQ(pixels[1].data(), mesh.frames[1][static_cast<std::size_t>(c.frame)].data()) << c.frame;
    }

    mesh.frames[1].clear(); // no frames at all: the texture's own pixels
    EXPECT_EQ(Compositor::texturePixels(mesh, {{"FOUNTAIN", 2}})[1].data(), mesh.textures[1].pixels.data());
}

TEST(CompositorTest, RenderClearsTheFrameAndInstallsTheRoomPalette) {
    Compositor c;
    for (std::size_t i = 0; i < 768; ++i) c.palette[i] = static_cast<std::uint8_t>(i * 7);
    c.sprites = {sprite("SPOT", 10, {CAMWriter::solid(2, 2, 9, -5, -6)})};
    Framebuffer fb;
    fb.clear(77);
    c.render(std::nullopt, {}, {}, {}, fb);
    EXPECT_EQ(fb.palette, c.palette);
    EXPECT_EQ(pixelAt(fb, 5, 6), 9);
    EXPECT_EQ(pixelAt(fb, 6, 7), 9);
    EXPECT_EQ(std::count(fb.pixels.begin(), fb.pixels.end(), 0), 64000 - 4);
}

TEST(CompositorTest, SpriteFrameNumbersAreClampedAndCountedFromTheEnd) {
    Compositor c;
    c.sprites = {sprite("LAMP", 10,
                        {CAMWriter::solid(1, 1, 1), CAMWriter::solid(1, 1, 2), CAMWriter::solid(1, 1, 3)})};
    const std::vector<std::pair<SpriteFrames, int>> cases{{{}, 1},
                                                          {{{"LAMP", 0}}, 1},
                                                          {{{"LAMP", 1}}, 2},
                                                          {{{"LAMP", 2}}, 3},
                                                          {{{"LAMP", 5}}, 3},
                                                          {{{"LAMP", -1}}, 3},
                                                          {{{"LAMP", -2}}, 2},
                                                          {{{"LAMP", -3}}, 1},
                                                          {{{"LAMP", -5}}, 1},
                                                          {{{"lamp", 2}}, 1}};
    for (const auto& [frames, colour] : cases) {
        Framebuffer fb;
        c.render(std::nullopt, {}, frames, {}, fb);
        EXPECT_EQ(pixelAt(fb, 0, 0), colour) << (frames.empty() ? 0 : frames.begin()->second);
    }
}

TEST(CompositorTest, ASpriteWithoutFramesDrawsNothing) {
    Compositor c;
    c.sprites = {sprite("BACK", 20, {fullScreen(4)}), sprite("EMPTY", 10, {})};
    EXPECT_EQ(Compositor::spriteFrame(c.sprites[1], {{"EMPTY", -1}}), std::nullopt);
    for (const SpriteFrames& frames :
         {SpriteFrames{}, SpriteFrames{{"EMPTY", -1}}, SpriteFrames{{"EMPTY", 3}}}) {
        Framebuffer fb;
        c.render(std::nullopt, {}, frames, {}, fb);
        EXPECT_EQ(std::count(fb.pixels.begin(), fb.pixels.end(), 4), 64000);
    }
}

TEST(CompositorTest, FlatsAtEqualDepthAreDrawnInListOrder) {
    const Compositor c;
    const std::vector<FlatCel> flats{{50, CAMWriter::solid(4, 4, 1), 10, 10},
                                     {50, CAMWriter::solid(4, 4, 2, 2, 2), 14, 14}};
    Framebuffer fb;
    c.render(std::nullopt, {}, {}, flats, fb);
    EXPECT_EQ(pixelAt(fb, 11, 11), 1);
    EXPECT_EQ(pixelAt(fb, 12, 12), 2); // the second flat, placed by its hot spot, covers the first
    EXPECT_EQ(pixelAt(fb, 13, 13), 2);
    EXPECT_EQ(pixelAt(fb, 15, 15), 2);
    EXPECT_EQ(pixelAt(fb, 16, 16), 0);
}

TEST(CompositorTest, APolygonBetweenTwoLayersIsCoveredByTheNearOne) {
    Compositor c;
    CAMFrame pillar{160, 200, 0, 0, Bytes(160 * 200, 20), Bytes(160 * 200, 1)}; // the left half of the screen
    c.sprites = {sprite("PILLAR", 1000, {pillar}), sprite("BACK", 5000, {fullScreen(10)})};
    const Camera camera = frontCamera();
    // A triangle 3000 deep, textured with an animated 1 × 1 texture whose frame comes from `anim`.
    const DrawFigure figure = figureOf({{0, 200, {0, 1, 2}, 0, std::vector<int>{0, 0, 0, 0, 0, 0}}},
                                       {seenAt(100, 50, 3000), seenAt(220, 50, 3000), seenAt(160, 150, 3000)},
                                       {{"WATER", 1, 1, {30}}}, {{0, {{30}, {31}, {32}}}}, {{"WATER", 2}});
    Framebuffer fb;
    c.render(camera, {figure}, {}, {}, fb);
    EXPECT_EQ(pixelAt(fb, 190, 70), 32);  // triangle over the far layer
    EXPECT_EQ(pixelAt(fb, 130, 70), 20);  // near layer over the triangle
    EXPECT_EQ(pixelAt(fb, 300, 190), 10); // far layer alone
    EXPECT_EQ(pixelAt(fb, 10, 10), 20);
    EXPECT_EQ(pixelAt(fb, 160, 160), 10); // below the triangle

    // Without a camera the figure is not drawn.
    c.render(std::nullopt, {figure}, {}, {}, fb);
    EXPECT_EQ(pixelAt(fb, 190, 70), 10);
}

TEST(CompositorTest, AtEqualDepthSpritesAreUnderFlatsAndFlatsUnderPolygons) {
    Compositor c;
    c.sprites = {sprite("WALL", 2000, {fullScreen(40)})};
    const std::vector<FlatCel> flats{{2000, CAMWriter::solid(20, 20, 41), 10, 10}};
    const DrawFigure figure =
        figureOf({flatPoly({0, 1, 2, 3}, 50)},
                 {seenAt(15, 15, 2000), seenAt(25, 15, 2000), seenAt(25, 25, 2000), seenAt(15, 25, 2000)});
    Framebuffer fb;
    c.render(frontCamera(), {figure}, {}, flats, fb);
    EXPECT_EQ(pixelAt(fb, 20, 20), 50); // all three: the polygon is on top
    EXPECT_EQ(pixelAt(fb, 12, 12), 41); // flat and sprite
    EXPECT_EQ(pixelAt(fb, 5, 5), 40);   // sprite alone
}

// What render paints with lists of its own: a new thread starts with none.
Framebuffer paintedOnAFreshThread(const Compositor& c, const std::optional<Camera>& camera,
                                  const std::vector<DrawFigure>& figures, const std::vector<FlatCel>& flats) {
    Framebuffer fb;
    std::thread([&] { c.render(camera, figures, {}, flats, fb); }).join();
    return fb;
}

// Render keeps its lists from frame to frame, as a caller may; whatever the last frame held, it paints what a
// fresh list gives, also for long lists with many equal depths.
TEST(CompositorTest, RenderPaintsAsAFreshCelListWouldFrameAfterFrame) {
    Compositor c;
    c.sprites = {sprite("BACK", 5000, {fullScreen(10)}), sprite("MID", 2600, {CAMWriter::solid(100, 100, 11)})};
    // 400 textured and flat triangles over five vertices, many of them at one depth.
    std::vector<EORPoly> many;
    for (int p = 0; p < 400; ++p) {
        std::vector<int> vi{p % 5, (p / 5) % 5, (p / 25) % 5};
        if (p % 2) many.push_back({0, 112 + p % 40, vi, 0, std::vector<int>{0, 0, 0, 0, 0, 0}});
        else many.push_back(flatPoly(vi, 112 + p % 40));
    }
    const std::vector<Vec3> five{seenAt(40, 40, 2000), seenAt(200, 60, 3000), seenAt(120, 180, 3000),
                                 seenAt(300, 20, 2500), seenAt(20, 190, 2000)};
    const DrawFigure a = figureOf(many, five, {{"WATER", 1, 1, {30}}}, {{0, {{30}, {31}, {32}}}}, {{"WATER", 1}});
    DrawFigure b = a; // the same mesh, another frame of its texture, elsewhere
    b.anim = {{"WATER", 2}};
    b.world = {seenAt(140, 40, 2400), seenAt(300, 60, 2700), seenAt(220, 180, 2700), seenAt(310, 100, 2500),
               seenAt(150, 190, 2600)};
    const DrawFigure other = figureOf({flatPoly({0, 1, 2}, 130), flatPoly({2, 1, 0}, 200)},
                                      {seenAt(0, 0, 2600), seenAt(320, 0, 2600), seenAt(160, 200, 2600)});
    const std::vector<FlatCel> flats{{2600, CAMWriter::solid(30, 30, 3), 50, 50}};

    struct Frame {
        std::optional<Camera> camera;
        std::vector<DrawFigure> figures;
        std::vector<FlatCel> flats;
    };
    const std::vector<Frame> frames{{frontCamera(), {a, other, b}, flats},
                                    {frontCamera(), {other}, {}},
                                    {std::nullopt, {a, b}, flats},
                                    {frontCamera(), {b, a, other}, flats},
                                    {frontCamera(), {a, b}, {}}};
    CelList kept;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const Frame& f = frames[i];
        const CelList fresh = c.buildCels(f.camera, f.figures, f.flats);
        std::vector<Cel> sorted = fresh.cels;
        std::stable_sort(sorted.begin(), sorted.end(), paintedBefore);
        EXPECT_EQ(fresh.cels, sorted) << "frame " << i;
        c.buildCels(f.camera, f.figures, f.flats, kept);
        EXPECT_EQ(kept.cels, fresh.cels) << "frame " << i;
        EXPECT_EQ(kept.projected, fresh.projected) << "frame " << i;
        EXPECT_EQ(kept.colors, fresh.colors) << "frame " << i;
        ASSERT_EQ(kept.texturePixels.size(), fresh.texturePixels.size()) << "frame " << i;
        for (std::size_t g = 0; g < kept.texturePixels.size(); ++g)
            EXPECT_TRUE(std::ranges::equal(kept.texturePixels[g], fresh.texturePixels[g],
                                           [](ByteView x, ByteView y) { return x.data() == y.data(); }))
                << "frame " << i;
        Framebuffer fb;
        c.render(f.camera, f.figures, {}, f.flats, fb);
        EXPECT_EQ(fb.pixels, paintedOnAFreshThread(c, f.camera, f.figures, f.flats).pixels) << "frame " << i;
    }
    const CelList both = c.buildCels(frontCamera(), {a, b}, {});
    EXPECT_EQ(both.colors, (std::vector<std::vector<int>>{Shading::colors(*a.mesh), Shading::colors(*a.mesh)}));
    EXPECT_EQ(both.texturePixels[1][0].data(), a.mesh->frames.at(0)[2].data());
}

// Render paints its polygon cels in a loop of its own; every kind of polygon must come out as fillPolygon
// paints it, cel after cel: small and large, flat and textured, quads, cut-short UV lists, textures the mesh
// lacks, unknown vertices and corners behind the camera, from two figures sharing the frame.
TEST(CompositorTest, RenderPaintsEachPolygonCelAsFillPolygonDoes) {
    std::mt19937 rng(29);
    std::uniform_real_distribution<double> unit(0, 1);
    const auto figure = [&](int polys) {
        // Clusters of four vertices a few pixels apart, so that most polygons are a few pixels across; some
        // vertices lie behind the camera.
        std::vector<Vec3> world;
        for (int cluster = 0; cluster < 15; ++cluster) {
            const double sx = -10 + 340 * unit(rng), sy = -10 + 220 * unit(rng),
                         depth = 1000 + 3000 * unit(rng);
            const double w = 1 + 9 * unit(rng), h = 1 + 14 * unit(rng);
            for (int v = 0; v < 4; ++v)
                world.push_back(rng() % 30 == 0 ? Vec3{sx, -500, 0}
                                                : seenAt(sx + w * unit(rng), sy + h * unit(rng), depth));
        }
        std::vector<EORPoly> list;
        for (int p = 0; p < polys; ++p) {
            std::vector<int> vi;
            const int corners = std::vector<int>{3, 3, 3, 4, 4, 5, 2}[rng() % 7];
            const int cluster = 4 * static_cast<int>(rng() % 15);
            for (int c = 0; c < corners; ++c)
                vi.push_back(rng() % 8 ? cluster + (c + p) % 4 : static_cast<int>(rng() % 60));
            if (rng() % 25 == 0) vi[rng() % vi.size()] = rng() % 2 ? 60 : -1;
            const int color = 100 + static_cast<int>(rng() % 150);
            if (rng() % 2) {
                list.push_back(flatPoly(vi, color));
                continue;
            }
            std::vector<int> uv;
            const std::size_t uvs = rng() % 6 ? 2 * vi.size() : 2 * vi.size() - 2;
            for (std::size_t k = 0; k < uvs; ++k) uv.push_back(static_cast<int>(rng() % 12) - 2);
            list.push_back({0, color, vi, rng() % 8 ? static_cast<int>(rng() % 2) : 2, uv});
        }
        Bytes wide, cut;
        for (int i = 0; i < 80; ++i) wide.push_back(static_cast<std::uint8_t>(i % 7 ? 20 + i : 255));
        for (int i = 0; i < 10; ++i) cut.push_back(static_cast<std::uint8_t>(90 + i));
        return figureOf(std::move(list), std::move(world), {{"WIDE", 10, 8, wide}, {"CUT", 4, 4, cut}});
    };
    const std::vector<DrawFigure> figures{figure(600), figure(300)};
    Compositor c;
    Framebuffer fb;
    c.render(frontCamera(), figures, {}, {}, fb);

    const CelList list = c.buildCels(frontCamera(), figures, {});
    Framebuffer expected;
    expected.clear(0);
    for (const Cel& cel : list.cels) {
        const auto f = static_cast<std::size_t>(cel.fig), k = static_cast<std::size_t>(cel.poly);
        const EORPoly& poly = figures[f].mesh->polys[k];
        Compositor::fillPolygon(poly.vi, poly.tex, poly.uv, *figures[f].mesh, list.colors[f][k],
                                list.texturePixels[f], list.projected[f], expected);
    }
    EXPECT_EQ(fb.pixels, expected.pixels);
    EXPECT_GT(std::count(fb.pixels.begin(), fb.pixels.end(), 0), 1000);
    EXPECT_LT(std::count(fb.pixels.begin(), fb.pixels.end(), 0), 60000);
}

} // namespace compositor_test
