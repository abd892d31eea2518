/*
 * Checks the two steps from a scene to an enlarged frame. Compositor::hdCels turns room sprites,
 * flat pictures and figures into a list of sprites and triangles in painting order, and the
 * HiResFrame constructor paints that list at the scale of a pack. Art from the pack is used where
 * it fits, else the 320×200 data. Sprite cels point at frames owned by the compositor or by the
 * caller's flat pictures, so those must outlive the list. Art has to be in the pack before the
 * frame is built, since painting looks it up.
 */
#include "core/render/HDCel.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "core/data/Framebuffer.hpp"
#include "core/render/Compositor.hpp"
#include "core/render/HDArt.hpp"
#include "core/render/HiResFrame.hpp"
#include "core/render/HiResPack.hpp"
#include "demo/CAMWriter.hpp"
#include "demo/TempGameFolder.hpp"
#include "tests/support/HDPackWriter.hpp"
#include "tests/support/PixelAt.hpp"
#include "tests/support/SceneFixtures.hpp"

using namespace tarnveil;

namespace hd_cel_test {

using fixtures::CAMWriter;
using fixtures::figureOf;
using fixtures::pixelAt;
using fixtures::seenAt;
using fixtures::TempGameFolder;
using fixtures::TempHiResPack;

namespace {

// Identity rows, the rest at its defaults. A point from seenAt(10, 10, 100) then projects to x =
// 10, which the triangle tests rely on.
Camera frontCamera() {
    Camera c;
    c.rows = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    return c;
}

// std::get throws when the cel holds the other kind, so a cel of the wrong kind fails the test.
// The reference points into the cel and must not outlive it.
const HDCel::Sprite& spriteOf(const HDCel& cel) { return std::get<HDCel::Sprite>(cel.step); }
const HDCel::Triangle& triangleOf(const HDCel& cel) { return std::get<HDCel::Triangle>(cel.step); }

// A frame of random colours whose mask leaves gaps.
CAMFrame randomFrame(std::mt19937& rng, std::int64_t width, std::int64_t height, std::int64_t hotX, std::int64_t hotY) {
    CAMFrame f = CAMWriter::solid(width, height, 1, hotX, hotY);
    for (std::size_t i = 0; i < f.pixels.size(); ++i) {
        f.pixels[i] = static_cast<std::uint8_t>(rng() % 256);
        // One value in five clears the mask. Each pixel takes two draws, colour and then mask, so
        // a fixed seed gives the same scene on each run.
        f.mask[i] = rng() % 5 != 0;
    }
    return f;
}

} // namespace

TEST(HDCelTest, CelsFollowTheOrderOfBuildCels) {
    Compositor c;
    c.sprites.push_back({500, "FAR", {CAMWriter::solid(320, 200, 1)}});
    c.sprites.push_back({50, "NEAR", {CAMWriter::solid(10, 10, 2)}});
    const std::vector<FlatCel> flats{{200, CAMWriter::solid(4, 4, 3), 10, 10}};
    const DrawFigure fig = figureOf({{0, 40, {0, 1, 2}, std::nullopt, std::nullopt}, {0, 41, {0, 1, 2, 3}, std::nullopt, std::nullopt}},
                                    {seenAt(10, 10, 100), seenAt(60, 10, 100), seenAt(60, 60, 100), seenAt(10, 60, 100)});
    const CelList list = c.buildCels(frontCamera(), {fig}, flats);
    const std::vector<HDCel> cels = c.hdCels("ROOM", frontCamera(), {fig}, {}, flats);
    // Polygon 1 is a quad and gives two triangles in place of its one cel.
    ASSERT_EQ(cels.size(), list.cels.size() + 1);
    // Index into the enlarged list while the loop walks the plain one. It moves by two past
    // polygon 1, whose quad became two triangles; only the first of them has its colour compared.
    std::size_t i = 0;
    for (const Cel& cel : list.cels) {
        if (cel.kind == 1) {
            EXPECT_EQ(triangleOf(cels[i]).color, list.colors[0][static_cast<std::size_t>(cel.poly)] & 0xFF) << i;
            i += cel.poly == 1 ? 2 : 1;
        } else {
            EXPECT_EQ(spriteOf(cels[i]).frame, cel.flat ? &flats[0].frame : &c.sprites[static_cast<std::size_t>(cel.poly)].frames[0]) << i;
            ++i;
        }
    }
    // The sprite at depth 500 comes first: painting runs from back to front, so nearer cels cover
    // it.
    EXPECT_EQ(spriteOf(cels[0]).pack, "rooms/ROOM/FAR.0");
}

TEST(HDCelTest, FlatPicturesArePlacedByTheirHotSpotWithoutAKey) {
    Compositor c;
    const std::vector<FlatCel> flats{{10, CAMWriter::solid(30, 40, 5, 10, 20), 100, 50}};
    const std::vector<HDCel> cels = c.hdCels("ROOM", std::nullopt, {}, {}, flats);
    ASSERT_EQ(cels.size(), 1u);
    const HDCel::Sprite& s = spriteOf(cels[0]);
    EXPECT_EQ(s.frame, &flats[0].frame);
    // The hot spot is subtracted from the position: 100 − 10 = 90 across and 50 − 20 = 30 down.
    EXPECT_EQ(s.x, 90);
    EXPECT_EQ(s.y, 30);
    EXPECT_EQ(s.pack, std::nullopt);
}

TEST(HDCelTest, RoomSpritesCarryTheKeyOfTheFrameDrawn) {
    Compositor c;
    std::vector<CAMFrame> four;
    // Each frame has its own hot spot, so the position alone tells which one was drawn: frame 3
    // has hot spot x 5 and lands at x = −5.
    for (int k = 0; k < 4; ++k) four.push_back(CAMWriter::solid(5, 5, static_cast<std::uint8_t>(k + 1), 2 + k, 3));
    c.sprites.push_back({10, "DOOR", four});
    c.sprites.push_back({20, "EMPTY", {}}); // no frames: no cel, as in the 320×200 pass
    struct Case {
        std::optional<std::int64_t> frame;
        std::int64_t expected;
    };
    // With four frames, no request means frame 0 and 9 is held to the last, 3. Negative numbers
    // count from the end: −1 gives 4 − 1 = 3 and −4 gives 0, while −7 would give −3 and is held at
    // 0.
    for (const Case& k : std::vector<Case>{{std::nullopt, 0}, {2, 2}, {9, 3}, {-1, 3}, {-4, 0}, {-7, 0}}) {
        SpriteFrames frames{{"EMPTY", 0}};
        if (k.frame) frames["DOOR"] = *k.frame;
        const std::vector<HDCel> cels = c.hdCels("CAVE", std::nullopt, {}, frames, {});
        ASSERT_EQ(cels.size(), 1u);
        const HDCel::Sprite& s = spriteOf(cels[0]);
        EXPECT_EQ(s.pack, "rooms/CAVE/DOOR." + std::to_string(k.expected));
        EXPECT_EQ(s.frame, &c.sprites[0].frames[static_cast<std::size_t>(k.expected)]);
        EXPECT_EQ(s.x, -(2 + k.expected));
        EXPECT_EQ(s.y, -3);
        // The index must agree with the frame chosen by hdCels. 99 stands for no frame and can't
        // equal an expected value, which is at most 3.
        EXPECT_EQ(Compositor::spriteFrame(c.sprites[0], frames).value_or(99), static_cast<std::size_t>(k.expected));
    }
}

TEST(HDCelTest, PolygonsBecomeTrianglesInFrontOfTheCamera) {
    // A quad whose corner 3 lies behind the camera keeps the triangle (0, 1, 2) only.
    const Vec3 behind{0, -50, 0};
    const std::vector<Vec3> world{seenAt(10, 10, 100), seenAt(60, 10, 100), seenAt(60, 60, 100), behind};
    const std::vector<int> uv{0, 0, 7, 0, 7, 7, 0, 7};
    const std::vector<EORTexture> textures{{"SKIN", 8, 8, Bytes(64, 9)}};
    const std::map<int, std::vector<Bytes>> frames{{0, {Bytes(64, 20), Bytes(64, 21)}}};
    // The texels tell the sources apart: 9 is the texture itself, 20 its animation frame 0 and 21
    // frame 1. The entry {"SKIN", 1} asks for frame 1.
    const DrawFigure fig = figureOf({{0, 40, {0, 1, 2, 3}, 0, uv}}, world, textures, frames, {{"SKIN", 1}});
    Compositor c;
    const std::vector<HDCel> cels = c.hdCels("ROOM", frontCamera(), {fig}, {}, {});
    ASSERT_EQ(cels.size(), 1u);
    const HDCel::Triangle& t = triangleOf(cels[0]);
    EXPECT_NEAR(t.points[0][0], 10, 1e-3);
    EXPECT_NEAR(t.points[1][0], 60, 1e-3);
    EXPECT_NEAR(t.points[2][1], 60, 1e-3);
    ASSERT_TRUE(t.uv);
    EXPECT_EQ(*t.uv, (std::array<HDPoint, 3>{{{0, 0}, {7, 0}, {7, 7}}}));
    ASSERT_TRUE(t.texture);
    EXPECT_EQ(t.texture->width, 8);
    EXPECT_EQ(t.texture->height, 8);
    EXPECT_EQ(Bytes(t.texture->pixels.begin(), t.texture->pixels.end()), Bytes(64, 21)); // the animation frame

    // With corner 1 behind instead, only the triangle (0, 2, 3) is left.
    const std::vector<Vec3> world2{seenAt(10, 10, 100), behind, seenAt(60, 60, 100), seenAt(10, 60, 100)};
    const DrawFigure fig2 = figureOf({{0, 40, {0, 1, 2, 3}, std::nullopt, std::nullopt}}, world2);
    const std::vector<HDCel> cels2 = c.hdCels("ROOM", frontCamera(), {fig2}, {}, {});
    ASSERT_EQ(cels2.size(), 1u);
    // The third point is corner 3, at x = 10. Had the triangle (0, 1, 2) been kept instead, it
    // would be corner 2, at x = 60.
    EXPECT_NEAR(triangleOf(cels2[0]).points[2][0], 10, 1e-3);
    EXPECT_FALSE(triangleOf(cels2[0]).uv);
    EXPECT_FALSE(triangleOf(cels2[0]).texture);

    // Without a camera no polygon is drawn; a UV list too short for the corners paints flat.
    EXPECT_TRUE(c.hdCels("ROOM", std::nullopt, {fig}, {}, {}).empty());
    // Three corners need six numbers, and this list has four.
    const DrawFigure shortUV = figureOf({{0, 40, {0, 1, 2}, 0, std::vector<int>{0, 0, 7, 0}}}, world, textures);
    const std::vector<HDCel> flat = c.hdCels("ROOM", frontCamera(), {shortUV}, {}, {});
    ASSERT_EQ(flat.size(), 1u);
    EXPECT_FALSE(triangleOf(flat[0]).texture);
}

TEST(HDCelTest, ASpriteFillsTheFrameInBlocksOfTheScale) {
    std::mt19937 rng(5);
    const CAMFrame full = randomFrame(rng, 320, 200, 0, 0);
    TempHiResPack p(2);
    const std::vector<HDCel> cels{{HDCel::Sprite{&full, 0, 0, std::string("rooms/R/FULL.0")}}};
    const HiResFrame frame(cels, p.pack);
    ASSERT_EQ(frame.scale, 2);
    for (std::int64_t y = 0; y < 400; ++y)
        for (std::int64_t x = 0; x < 640; ++x) {
            // Integer division maps each 2 × 2 block to one source pixel: frame pixel (5, 3) reads
            // 1 · 320 + 2 = 322.
            const std::size_t source = static_cast<std::size_t>((y / 2) * 320 + x / 2);
            ASSERT_EQ(pixelAt(frame, x, y), full.mask[source] ? full.pixels[source] : 0) << x << "," << y;
        }
    // The key is cached although the sprite's own pixels were shown, so a lookup that finds no art
    // is remembered too.
    EXPECT_TRUE(p.pack.isCached("rooms/R/FULL.0"));
}

TEST(HDCelTest, PackArtIsUsedOnlyAtExactlyTheScaleTimesTheSize) {
    const CAMFrame sprite = CAMWriter::solid(4, 3, 5, 1, 1); // hot spot not used once placed
    struct Case {
        const char* what;
        std::int64_t width, height;
        bool used;
    };
    for (const Case& c : std::vector<Case>{{"exact", 8, 6, true},
                                           {"too wide", 10, 6, false},
                                           {"too short", 8, 5, false},
                                           {"the 320×200 size", 4, 3, false}}) {
        SCOPED_TRACE(c.what);
        TempHiResPack p(2);
        CAMFrame art = CAMWriter::solid(c.width, c.height, 9, 3, 3);
        art.mask[0] = 0; // masked pixels of the art are not painted
        p.pack.remember("rooms/R/S.0", art);
        const std::vector<HDCel> cels{{HDCel::Sprite{&sprite, 10, 20, std::string("rooms/R/S.0")}}};
        const HiResFrame frame(cels, p.pack);
        // The sprite at (10, 20) starts at frame pixel (20, 40). This pixel is masked out in the
        // art but solid in the sprite, so 0 means the art was used and 5 the fallback; the two are
        // not blended.
        EXPECT_EQ(pixelAt(frame, 20, 40), c.used ? 0 : 5);
        EXPECT_EQ(pixelAt(frame, 21, 40), c.used ? 9 : 5);
        EXPECT_EQ(pixelAt(frame, 27, 45), c.used ? 9 : 5);
        // One past the last covered pixel, (27, 45), in each direction. Art that is too wide must
        // not spill over here either.
        EXPECT_EQ(pixelAt(frame, 28, 45), 0);
        EXPECT_EQ(pixelAt(frame, 27, 46), 0);
    }
    // A pack frame whose pixels fall short of its size is not used either.
    TempHiResPack p(2);
    CAMFrame cut = CAMWriter::solid(8, 6, 9);
    // The frame still claims 8 × 6, which needs 48 pixels, but holds 10. Going by width and height
    // alone would read past the end.
    cut.pixels.resize(10);
    p.pack.remember("rooms/R/S.0", cut);
    const std::vector<HDCel> cels{{HDCel::Sprite{&sprite, 0, 0, std::string("rooms/R/S.0")}}};
    EXPECT_EQ(pixelAt(HiResFrame(cels, p.pack), 0, 0), 5);
}

TEST(HDCelTest, TexturesComeFromThePackOnceAndScaleTheirCoordinates) {
    TempHiResPack p(2);
    // Two textures with the same bytes in different storage, and a third of other bytes.
    const Bytes first(16, 40), second(16, 40), other(16, 41);
    CAMFrame art = CAMWriter::solid(8, 8, 0);
    // Each texel has its own value, 100 + 8 · row + column, so a painted pixel names the texel it
    // came from. The largest, 163, still fits a byte.
    for (std::size_t i = 0; i < art.pixels.size(); ++i) art.pixels[i] = static_cast<std::uint8_t>(100 + i);
    art.mask.assign(64, 0); // the art's mask is not used
    p.pack.remember(HDArt::textureKey(first), art);
    const std::array<HDPoint, 3> points{{{0, 0}, {4, 0}, {0, 4}}}, uv{{{0, 0}, {4, 0}, {0, 4}}};
    const auto triangle = [&](const Bytes& pixels, float dx) {
        std::array<HDPoint, 3> moved = points;
        // The shift is in 320×200 pixels, so at scale 2 a dx of 10 moves the triangle 20 frame
        // pixels.
        for (HDPoint& q : moved) q[0] += dx;
        return HDCel{HDCel::Triangle{moved, uv, HDTexture{4, 4, pixels}, 7}};
    };
    const std::vector<HDCel> cels{triangle(first, 0), triangle(second, 10), triangle(other, 20)};
    const std::int64_t before = p.pack.lookups();
    const HiResFrame frame(cels, p.pack);
    EXPECT_EQ(p.pack.lookups() - before, 2); // the shared bytes once, the other texture once
    // The art at 8 × 8 under coordinates doubled: frame pixel (X, Y) shows art texel (X, Y).
    EXPECT_EQ(pixelAt(frame, 0, 0), 100);
    EXPECT_EQ(pixelAt(frame, 5, 1), 100 + 8 + 5);
    EXPECT_EQ(pixelAt(frame, 21, 1), 100 + 8 + 1);
    EXPECT_EQ(pixelAt(frame, 41, 1), 41); // no art: the texture itself
    // The triangle's width of 4 ends at frame x = 8, and that edge is not painted.
    EXPECT_EQ(pixelAt(frame, 8, 0), 0);

    // Art of the wrong size is not used; art shorter than its size leaves the missing texels' pixels alone.
    TempHiResPack q(2);
    q.pack.remember(HDArt::textureKey(first), CAMWriter::solid(6, 8, 50));
    CAMFrame cut = CAMWriter::solid(8, 8, 60);
    cut.pixels.resize(8);
    q.pack.remember(HDArt::textureKey(other), cut);
    const HiResFrame fallback(std::vector<HDCel>{triangle(first, 0), triangle(other, 20)}, q.pack);
    EXPECT_EQ(pixelAt(fallback, 0, 0), 40);
    EXPECT_EQ(pixelAt(fallback, 41, 0), 60); // texel row 0 is held
    EXPECT_EQ(pixelAt(fallback, 41, 1), 0);  // row 1 is not
}

// With no pack art, a scene of room sprites and flat pictures is the 320×200 composition enlarged.
TEST(HDCelTest, WithoutPackArtTheFrameIsTheCompositionEnlarged) {
    std::mt19937 rng(11);
    Compositor c;
    c.sprites.push_back({900, "BACK", {randomFrame(rng, 320, 200, 0, 0)}});
    // A negative hot spot moves the picture right and down. Frame 0 covers columns 250 to 289 and
    // rows 60 to 149; frame 1 starts at (10, 150) and would reach row 239, so it is clipped at the
    // bottom.
    c.sprites.push_back({700, "POST", {randomFrame(rng, 40, 90, -250, -60), randomFrame(rng, 40, 90, -10, -150)}});
    c.sprites.push_back({300, "LAMP", {randomFrame(rng, 30, 30, 15, 10)}}); // half off the top left
    // The first starts at (275, 185) and is cut at the right and bottom, the second is half off
    // the left edge, and the third lies wholly inside.
    const std::vector<FlatCel> flats{{800, randomFrame(rng, 50, 20, 25, 10), 300, 195},
                                     {500, randomFrame(rng, 16, 16, 0, 0), -8, 60},
                                     {100, randomFrame(rng, 16, 16, 8, 8), 160, 100}};
    for (const SpriteFrames& frames : {SpriteFrames{}, SpriteFrames{{"POST", 1}}}) {
        Framebuffer fb;
        c.render(std::nullopt, {}, frames, flats, fb);
        for (std::int64_t s : {1, 2, 4}) {
            TempHiResPack p(s);
            const HiResFrame frame(c.hdCels("ROOM", std::nullopt, {}, frames, flats), p.pack);
            EXPECT_EQ(frame, HiResFrame::upscaled(fb, s)) << s;
        }
    }
}

TEST(HDCelTest, PointsBeyondTheFloatRangeBecomeTheLargestFloat) {
    // A corner just in front of the camera plane projects far beyond any float.
    const std::vector<Vec3> world{{1, 1e-300, 0}, seenAt(60, 10, 100), seenAt(60, 60, 100)};
    const DrawFigure fig = figureOf({{0, 40, {0, 1, 2}, std::nullopt, std::nullopt}}, world);
    Compositor c;
    const std::vector<HDCel> cels = c.hdCels("ROOM", frontCamera(), {fig}, {}, {});
    ASSERT_EQ(cels.size(), 1u);
    EXPECT_EQ(triangleOf(cels[0]).points[0][0], std::numeric_limits<float>::max());
    TempHiResPack p(2);
    const HiResFrame frame(cels, p.pack); // painted without an undefined conversion
    EXPECT_EQ(frame.scale, 2);
}

} // namespace hd_cel_test
