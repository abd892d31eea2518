/*
 * Tests polygon painting into a 320 × 200 framebuffer of one-byte colours. The first tests compare
 * small polygons with hand-drawn pictures or texel values; the later ones compare random and
 * awkward triangles with referenceTriangle, a slow per-pixel statement of the same rule. Several
 * tests send a polygon down more than one route: straight through Compositor::fillPolygon, and
 * through paintAsCel, which builds the per-mesh records and paints with or without wide registers.
 * The routes must agree on each byte, so a change to the painting rule has to be made in the
 * reference and in the painters together. The helpers treat 0 as unpainted, so tests that count
 * pixels depend on what the framebuffer held beforehand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "core/render/CelList.hpp"
#include "core/render/Compositor.hpp"

using namespace tarnveil;

namespace polygon_rasteriser_test {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Must not be 0, because window and painted read 0 as an untouched pixel.
constexpr std::uint8_t kInk = 7;

// One picture test. The first row of expected sets the window's width, so there must be at least
// one row and the rows must be equally long.
struct FlatCase {
    const char* what;
    std::vector<Vec3> projected;
    std::vector<int> vi;
    int left, top;                     // the window the picture shows
    std::vector<std::string> expected; // '#' painted, '.' untouched
};

// Indexes the pixels without a bounds check, so the window has to lie wholly on the 320 × 200
// screen.
std::vector<std::string> window(const Framebuffer& fb, int left, int top, int width, int height) {
    std::vector<std::string> rows;
    for (int y = top; y < top + height; ++y) {
        std::string row;
        for (int x = left; x < left + width; ++x)
            row += fb.pixels[static_cast<std::size_t>(y * 320 + x)] ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

// Counts nonzero bytes, which equals the pixels painted only if the buffer began as zeros and the
// colour is not 0. After clear(3) it counts the background as well.
std::size_t painted(const Framebuffer& fb) {
    std::size_t n = 0;
    for (std::uint8_t p : fb.pixels) n += p != 0;
    return n;
}

std::size_t inkIn(const std::vector<std::string>& rows) {
    std::size_t n = 0;
    for (const std::string& r : rows) n += static_cast<std::size_t>(std::count(r.begin(), r.end(), '#'));
    return n;
}

// Passes no texture, no UV list, an empty mesh and no texture pixels, so the colour argument is
// the only source of ink.
void fillFlat(const std::vector<int>& vi, const std::vector<Vec3>& projected, Framebuffer& fb,
              int colour = kInk) {
    const EORMesh mesh;
    Compositor::fillPolygon(vi, std::nullopt, std::nullopt, mesh, colour, {}, projected, fb);
}

// A 4 × 4 texture whose texel at (x, y) is 10 + 4y + x, unless `pixels` says otherwise.
EORMesh textured(Bytes pixels = {}) {
    EORMesh mesh;
    // An empty argument selects the default texels, so this helper cannot build a texture that
    // holds no bytes. A shorter list, such as 8 bytes, is kept as it is under the 4 × 4 size.
    if (pixels.empty())
        for (int i = 0; i < 16; ++i) pixels.push_back(static_cast<std::uint8_t>(10 + i));
    mesh.textures.push_back({"T", 4, 4, std::move(pixels)});
    return mesh;
}

void fillTextured(const EORMesh& mesh, const std::vector<int>& uv, const std::vector<Vec3>& projected,
                  Framebuffer& fb, std::optional<int> tex = 0, std::vector<int> vi = {0, 1, 2}) {
    // The views look into the mesh's own textures, one per texture in the same order, so that a
    // texture index means the same in both. The flat colour 99 lies outside the default texels 10
    // to 25, so a fallback to flat paint shows up in the pixels.
    std::vector<ByteView> pixels;
    for (const EORTexture& t : mesh.textures) pixels.emplace_back(t.pixels);
    Compositor::fillPolygon(vi, tex, uv, mesh, 99, pixels, projected, fb);
}

// Paints the polygon as a frame's paint loop does: one polygon cel of a figure whose mesh holds only it.
// `plain`: as on a processor without wide vector registers.
void paintAsCel(const std::vector<int>& vi, std::optional<int> tex, std::optional<std::vector<int>> uv,
                const EORMesh& textures, int colour, std::span<const ByteView> pixels,
                const std::vector<Vec3>& projected, Framebuffer& fb, bool plain = false) {
    // The mesh is given the textures first and then a single polygon, since the records are worked
    // out from the mesh as a whole. The pixel views come from the caller separately, which lets a
    // test withhold them while the mesh still has the texture.
    EORMesh mesh;
    mesh.textures = textures.textures;
    mesh.polys.push_back({0, colour, vi, tex, std::move(uv)});
    std::vector<Compositor::ScreenPoint> points;
    Compositor::screenPoints(projected, points);
    std::vector<PolygonPaint> records;
    std::vector<CornerUV> uvs;
    std::vector<Compositor::TexturePaint> texturePaints;
    Compositor::paintRecords(mesh, std::span(&colour, 1), records, uvs);
    Compositor::paintTextures(mesh, pixels, texturePaints);
    // Takes raw pointers into records and uvs, so both must be filled before this line and stay
    // unchanged until painting ends; growing either vector could move its elements.
    const Compositor::PolygonSource source{records.data(), uvs.data(), texturePaints, points};
    const Cel cel{0, 1, 0, 0, 0, false};
    const auto cels = std::span(&cel, 1);
    const auto sources = std::span(&source, 1);
    // Exactly one of the two painters runs. The result is expected to be 1 even when no pixel
    // changes, as with a polygon of two corners, so it is no measure of painted pixels.
    EXPECT_EQ(plain ? detail::paintPolygons(cels, sources, fb, false)
                    : Compositor::paintPolygons(cels, sources, fb),
              1u);
}

// Covers 4 + 3 + 2 + 1 = 10 pixels. A centre is inside when (x + 0.5) + (y + 0.5) <= 4, that is x
// + y <= 3, so the last pixel of each row has its centre exactly on the long edge.
const std::vector<Vec3> kCorner{{0, 0, 1}, {4, 0, 1}, {0, 4, 1}}; // right angle at the top left

} // namespace

TEST(PolygonRasteriserTest, PaintsThePixelsWhoseCentresLieInside) {
    const std::vector<std::string> corner{"####..", "###...", "##....", "#.....", "......"};
    // A quad is painted as triangles 0, 1, 2 and 0, 2, 3, and each is dropped by itself if a
    // corner is unusable, hence the quad that keeps only its upper half. In the case clipped at
    // the right, the edge is x + y = 334: row 15 paints column 318, since 318.5 + 15.5 = 334, but
    // not column 319. Ink that ran past column 319 would land at the start of the next row,
    // outside the picture, and only the total count would notice it.
    const std::vector<FlatCase> cases{
        {"centres exactly on the long edge are inside", kCorner, {0, 1, 2}, 0, 0, corner},
        {"the other winding paints the same", {{0, 0, 1}, {0, 4, 1}, {4, 0, 1}}, {0, 1, 2}, 0, 0, corner},
        {"a quad is two triangles",
         {{1, 1, 1}, {5, 1, 1}, {5, 4, 1}, {1, 4, 1}},
         {0, 1, 2, 3},
         0,
         0,
         {".......", ".####..", ".####..", ".####..", "......."}},
        {"first triangle of a quad degenerate, the second still painted",
         {{0, 0, 1}, {2, 0, 1}, {4, 0, 1}, {0, 4, 1}},
         {0, 1, 2, 3},
         0,
         0,
         corner},
        {"corners after the fourth are never painted",
         {{0, 0, 1}, {4, 0, 1}, {4, 4, 1}, {0, 4, 1}, {2, 7, 1}},
         {0, 1, 2, 3, 4},
         0,
         0,
         {"####..", "####..", "####..", "####..", "......", "......", "......"}},
        {"a quad whose second triangle reaches behind the camera keeps its first",
         {{0, 0, 1}, {4, 0, 1}, {4, 4, 1}, {0, 4, -1}},
         {0, 1, 2, 3},
         0,
         0,
         {"####..", ".###..", "..##..", "...#..", "......"}},
        {"clipped at the top left", {{-2, -2, 1}, {3, -2, 1}, {-2, 3, 1}}, {0, 1, 2}, 0, 0, {"#.", ".."}},
        {"largest x between -1 and 0 samples column 0 and paints nothing",
         {{-5, 0, 1}, {-0.5, 0, 1}, {-5, 5, 1}},
         {0, 1, 2},
         0,
         0,
         {"..", ".."}},
        {"clipped at the right edge without running into the next row",
         {{318, 10, 1}, {324, 10, 1}, {318, 16, 1}},
         {0, 1, 2},
         316,
         9,
         {"....", "..##", "..##", "..##", "..##", "..##", "..#.", "....", "...."}},
        {"clipped at the bottom edge",
         {{0, 197, 1}, {5, 197, 1}, {0, 202, 1}},
         {0, 1, 2},
         0,
         196,
         {"......", "#####.", "####..", "###..."}},
        {"wholly right of the screen",
         {{320, 0, 1}, {330, 0, 1}, {320, 10, 1}},
         {0, 1, 2},
         310,
         0,
         {"..........", ".........."}},
        {"wholly below the screen",
         {{0, 200, 1}, {10, 200, 1}, {0, 210, 1}},
         {0, 1, 2},
         0,
         190,
         {"..........", ".........."}},
        {"zero area", {{0, 0, 1}, {2, 2, 1}, {4, 4, 1}}, {0, 1, 2}, 0, 0, {"......", "......", "......"}},
        {"a corner on the camera plane",
         {{0, 0, 1}, {4, 0, 1}, {0, 4, 0}},
         {0, 1, 2},
         0,
         0,
         {"....", "...."}},
        {"a corner behind the camera", {{0, 0, 1}, {4, 0, -3}, {0, 4, 1}}, {0, 1, 2}, 0, 0, {"....", "...."}},
        {"an infinite depth", {{0, 0, kInf}, {4, 0, 1}, {0, 4, 1}}, {0, 1, 2}, 0, 0, {"....", "...."}},
        {"a depth that is not a number",
         {{0, 0, 1}, {4, 0, kNaN}, {0, 4, 1}},
         {0, 1, 2},
         0,
         0,
         {"....", "...."}},
        {"an infinite x", {{0, 0, 1}, {kInf, 0, 1}, {0, 4, 1}}, {0, 1, 2}, 0, 0, {"....", "...."}},
        {"a y that is not a number", {{0, 0, 1}, {4, 0, 1}, {0, kNaN, 1}}, {0, 1, 2}, 0, 0, {"....", "...."}},
        {"a vertex index outside the projected vertices", kCorner, {0, 1, 3}, 0, 0, {"....", "...."}},
        {"fewer than three corners", kCorner, {0, 1}, 0, 0, {"....", "...."}},
    };
    for (const FlatCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh buffer per case, so that ink from an earlier case cannot satisfy or spoil this
        // one.
        Framebuffer fb;
        fillFlat(c.vi, c.projected, fb);
        const auto width = static_cast<int>(c.expected[0].size());
        EXPECT_EQ(window(fb, c.left, c.top, width, static_cast<int>(c.expected.size())), c.expected);
        EXPECT_EQ(painted(fb), inkIn(c.expected)); // nothing outside the window
    }
}

TEST(PolygonRasteriserTest, WritesTheLowEightBitsOfTheColour) {
    // 0x1FF keeps its low byte 0xFF, and -1 converted to eight bits is 255 too, so the three
    // colours give the same pixel.
    for (int colour : {255, 0x1FF, -1}) {
        Framebuffer fb;
        fillFlat({0, 1, 2}, kCorner, fb, colour);
        EXPECT_EQ(fb.pixels[0], 255) << colour;
    }
}

// A frame paints a polygon from a record made once per mesh; every decision taken there must match
// fillPolygon's, taken per polygon.
TEST(PolygonRasteriserTest, PaintsAPolygonCelAsFillPolygonPaintsIt) {
    const EORMesh mesh = textured();
    const std::vector<ByteView> pixels{mesh.textures[0].pixels};
    // An 8 × 8 square and a fifth corner below it.
    const std::vector<Vec3> corners{{0, 0, 1}, {8, 0, 1}, {8, 8, 1}, {0, 8, 1}, {4, 12, 1}};
    const std::vector<int> quadUV{0, 0, 4, 0, 4, 4, 0, 4};
    // The expected count and first pixel pin down fillPolygon itself; without them the routes
    // could agree on a wrong picture.
    struct Case {
        const char* what;
        std::vector<int> vi;
        std::optional<int> tex;
        std::optional<std::vector<int>> uv;
        std::span<const ByteView> pixels;
        std::size_t painted;
        int first; // the top left pixel
    };
    // The triangle 0, 1, 2 covers 8 + 7 + ... + 1 = 36 pixels, diagonal included, and the whole
    // square 64. The colour 0x163 is stored as 0x63. The last three cases differ on purpose: a
    // short UV list or an index beyond the mesh's textures falls back to the flat colour, whereas
    // a texture the mesh has but whose pixels are not supplied paints nothing.
    const std::vector<Case> cases{
        {"flat triangle", {0, 1, 2}, std::nullopt, std::nullopt, pixels, 36, 0x63},
        {"flat quad", {0, 1, 2, 3}, std::nullopt, std::nullopt, pixels, 64, 0x63},
        {"five corners paint the first four", {0, 1, 2, 3, 4}, std::nullopt, std::nullopt, pixels, 64, 0x63},
        {"two corners paint nothing", {0, 1}, std::nullopt, std::nullopt, pixels, 0, 0},
        {"a negative index leaves out its triangle", {0, 1, 2, -1}, std::nullopt, std::nullopt, pixels, 36, 0x63},
        {"an unknown vertex leaves out its triangle", {0, 9, 2, 3}, std::nullopt, std::nullopt, pixels, 36, 0x63},
        {"textured quad", {0, 1, 2, 3}, 0, quadUV, pixels, 64, 10},
        {"textured quad of five corners", {0, 1, 2, 3, 4}, 0, quadUV, pixels, 64, 10},
        {"textured triangle", {0, 1, 2}, 0, std::vector<int>{0, 0, 4, 0, 4, 4}, pixels, 36, 10},
        {"UV list too short for a quad", {0, 1, 2, 3}, 0, std::vector<int>{0, 0, 4, 0, 4, 4}, pixels, 64, 0x163},
        {"texture the mesh lacks", {0, 1, 2, 3}, 1, quadUV, pixels, 64, 0x163},
        {"texture without pixels this frame", {0, 1, 2, 3}, 0, quadUV, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each route gets its own buffer, and the buffers are compared whole, so stray pixels
        // outside the square count as differences as well.
        Framebuffer expected, wide, plain;
        Compositor::fillPolygon(c.vi, c.tex, c.uv, mesh, 0x163, c.pixels, corners, expected);
        paintAsCel(c.vi, c.tex, c.uv, mesh, 0x163, c.pixels, corners, wide);
        paintAsCel(c.vi, c.tex, c.uv, mesh, 0x163, c.pixels, corners, plain, true);
        EXPECT_EQ(painted(expected), c.painted);
        // The table may give the colour in nine bits, such as 0x163, while the buffer holds only
        // the low eight.
        EXPECT_EQ(expected.pixels[0], c.first & 0xFF);
        EXPECT_EQ(wide.pixels, expected.pixels);
        EXPECT_EQ(plain.pixels, expected.pixels);
    }
}

TEST(PolygonRasteriserTest, SamplesTheTexelUnderEachPixelCentre) {
    Framebuffer fb;
    // The UVs equal the corner positions, so u and v are the pixel centre itself. Pixel (2, 1)
    // samples u = 2.5, v = 1.5, which truncates to texel (2, 1) with value 10 + 4 + 2 = 16.
    fillTextured(textured(), {0, 0, 4, 0, 0, 4}, kCorner, fb);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const int expected = x + y <= 3 ? 10 + 4 * y + x : 0;
            EXPECT_EQ(fb.pixels[static_cast<std::size_t>(y * 320 + x)], expected) << x << "," << y;
        }
    EXPECT_EQ(painted(fb), 10u);
}

TEST(PolygonRasteriserTest, TexelTwoFiftyFiveLetsWhatIsUnderneathShowThrough) {
    Bytes checker;
    // Row i / 4 plus column i % 4 gives the parity: odd squares are 255, the transparent texel,
    // and even squares are 9.
    for (int i = 0; i < 16; ++i) checker.push_back((i / 4 + i % 4) % 2 ? 255 : 9);
    Framebuffer fb;
    // A nonzero background tells a pixel left alone, which stays 3, from one overwritten with 0 or
    // with the transparent value 255.
    fb.clear(3);
    fillTextured(textured(checker), {0, 0, 4, 0, 0, 4}, kCorner, fb);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // Inside the triangle the texel under (x, y) has the parity of x + y. Pixels on odd
            // squares and pixels outside the triangle both have to keep the background.
            const bool covered = x + y <= 3 && (x + y) % 2 == 0;
            EXPECT_EQ(fb.pixels[static_cast<std::size_t>(y * 320 + x)], covered ? 9 : 3) << x << "," << y;
        }
}

TEST(PolygonRasteriserTest, CoordinatesOutsideTheTextureRepeatItsBorderTexel) {
    EORMesh mesh;
    Bytes pixels(64 * 64, 1);
    pixels[63 * 64 + 0] = 42; // column 0, last row
    pixels[0 * 64 + 63] = 43; // last column, row 0
    mesh.textures.push_back({"BIG", 64, 64, pixels});

    Framebuffer fb;
    // With the same UV at the three corners the whole triangle samples one point. (-3, 500) is
    // held to column 0, row 63, at index 63 * 64 + 0, which holds 42.
    fillTextured(mesh, {-3, 500, -3, 500, -3, 500}, kCorner, fb);
    EXPECT_EQ(fb.pixels[0], 42);
    EXPECT_EQ(fb.pixels[2 * 320], 42);

    // Paints over the first result without clearing. (500, 0) is held to column 63, row 0, and its
    // 43 differs from both the 42 already there and the 1 of the other texels.
    fillTextured(mesh, {500, 0, 500, 0, 500, 0}, kCorner, fb);
    EXPECT_EQ(fb.pixels[0], 43);
    EXPECT_EQ(fb.pixels[320 + 1], 43);
}

TEST(PolygonRasteriserTest, PolygonsThatCannotBeTexturedArePaintedFlat) {
    const EORMesh mesh = textured();
    // Each case breaks one requirement of texturing and leaves the rest in order; a triangle needs
    // six UV numbers, and the last case has four.
    struct Case {
        const char* what;
        std::optional<int> tex;
        std::optional<std::vector<int>> uv;
    };
    const std::vector<Case> cases{
        {"texture index beyond the textures", 1, std::vector<int>{0, 0, 4, 0, 0, 4}},
        {"negative texture index", -1, std::vector<int>{0, 0, 4, 0, 0, 4}},
        {"no UV list", 0, std::nullopt},
        {"UV list too short for the corners", 0, std::vector<int>{0, 0, 4, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Framebuffer fb;
        // The texture's pixels are supplied here, so the flat paint comes from the index or the UV
        // list and not from missing pixels.
        std::vector<ByteView> pixels{mesh.textures[0].pixels};
        Compositor::fillPolygon(std::vector<int>{0, 1, 2}, c.tex, c.uv, mesh, 99, pixels, kCorner, fb);
        EXPECT_EQ(fb.pixels[0], 99);
        // Pixel (3, 0) has its centre on the long edge, so this also checks that the flat fallback
        // keeps the same edge rule.
        EXPECT_EQ(fb.pixels[3], 99);
        EXPECT_EQ(painted(fb), 10u);
    }
}

TEST(PolygonRasteriserTest, TexelsATextureDoesNotHoldLeaveThePixel) {
    Framebuffer fb;
    fb.clear(3);
    Bytes half;
    for (int i = 0; i < 8; ++i) half.push_back(static_cast<std::uint8_t>(10 + i)); // rows 0 and 1 only
    // The texture still claims to be 4 × 4. Pixel (2, 1) reads index 6 and gets 16, while (0, 2)
    // would read index 8 of 8 bytes and is left at the background.
    fillTextured(textured(half), {0, 0, 4, 0, 0, 4}, kCorner, fb);
    EXPECT_EQ(fb.pixels[0], 10);
    EXPECT_EQ(fb.pixels[320 + 2], 16);
    EXPECT_EQ(fb.pixels[2 * 320 + 0], 3);
    EXPECT_EQ(fb.pixels[3 * 320 + 0], 3);

    // With a width or height of 0 there is no border texel to fall back on, even though 16 bytes
    // are supplied. Such a texture must leave the pixels as they were and must not turn into flat
    // paint.
    for (auto [w, h] : {std::pair{0, 4}, std::pair{4, 0}}) {
        EORMesh empty;
        empty.textures.push_back({"E", w, h, Bytes(16, 5)});
        Framebuffer other;
        other.clear(3);
        fillTextured(empty, {0, 0, 4, 0, 0, 4}, kCorner, other);
        // Each of the 320 * 200 pixels starts at 3, so a count of 64000 says that none of them was
        // set to 0.
        EXPECT_EQ(painted(other), 64000u);
        EXPECT_EQ(other.pixels[0], 3);
    }
}

TEST(PolygonRasteriserTest, TexturedQuadUsesTheCornersOfEachTriangle) {
    // A 4 × 4 square mapped onto the whole texture: each pixel shows its own texel.
    const std::vector<Vec3> square{{0, 0, 1}, {4, 0, 1}, {4, 4, 1}, {0, 4, 1}};
    Framebuffer fb;
    // The second triangle takes corners 0, 2 and 3, so it needs the UV pairs at those places in
    // the list. Using the first three pairs for both triangles would show the wrong texels below
    // the diagonal.
    fillTextured(textured(), {0, 0, 4, 0, 4, 4, 0, 4}, square, fb, 0, {0, 1, 2, 3});
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(fb.pixels[static_cast<std::size_t>(y * 320 + x)], 10 + 4 * y + x) << x << "," << y;
    EXPECT_EQ(painted(fb), 16u);
}

namespace {

// The painting rule written out plainly, pixel by pixel, for comparison with the rasteriser.
void referenceTriangle(const Vec3& p0, const Vec3& p1, const Vec3& p2, const EORTexture* texture,
                       const std::array<double, 6>& uv, std::uint8_t colour, Framebuffer& fb) {
    // A corner that is not finite, or whose depth is not above 0, drops the whole triangle;
    // nothing is clipped against the camera plane. Depth plays no further part in the rule.
    for (const Vec3* p : {&p0, &p1, &p2})
        if (!std::isfinite((*p)[0]) || !std::isfinite((*p)[1]) || !std::isfinite((*p)[2]) || !((*p)[2] > 0))
            return;
    const double x0 = p0[0], y0 = p0[1], x1 = p1[0], y1 = p1[1], x2 = p2[0], y2 = p2[1];
    // Limits the value before converting it, because converting a double beyond the integer's
    // range is undefined. Anything from 1e9 up lands far past the screen and leaves an empty box.
    auto low = [](double v) -> std::int64_t { return v < 0 ? 0 : v >= 1e9 ? 1000000000 : std::int64_t(v); };
    // Conversion truncates toward zero, so a largest x of -0.5 gives column 0, which is then
    // tested and fails at its centre. A largest x of -3.2 gives -3, which is left of column 0 and
    // ends the function.
    auto high = [](double v, std::int64_t last) -> std::int64_t {
        return v >= double(last) ? last : v < -1e9 ? -1000000000 : std::int64_t(v);
    };
    const std::int64_t left = low(std::min({x0, x1, x2})), right = high(std::max({x0, x1, x2}), 319);
    const std::int64_t top = low(std::min({y0, y1, y2})), bottom = high(std::max({y0, y1, y2}), 199);
    if (right < left || bottom < top) return;
    // Twice the signed area. For kCorner it is 0 * -4 + -4 * -4 = 16, for an area of 8. The sign
    // follows the winding and cancels in the divisions below, which is why both windings paint.
    const double d = (x0 - x2) * (y1 - y2) + (x2 - x1) * (y0 - y2);
    // Also keeps the divisions below away from zero. The random shapes include triangles on both
    // sides of this limit, so the painters have to use the same one.
    if (std::fabs(d) < 1e-9) return;
    for (std::int64_t y = top; y <= bottom; ++y)
        for (std::int64_t x = left; x <= right; ++x) {
            const double px = double(x) + 0.5, py = double(y) + 0.5;
            // The weights of the three corners at this pixel centre. For kCorner at pixel (3, 0),
            // b0 = (3.5 * -4 + -3.5 * -4) / 16 = 0, b1 = 3.5 * 4 / 16 = 0.875 and b2 = 0.125, so
            // the centre lies on the edge opposite p0 and is inside.
            const double b0 = ((px - x2) * (y1 - y2) + (py - y2) * (x2 - x1)) / d;
            const double b1 = ((px - x2) * (y2 - y0) + (py - y2) * (x0 - x2)) / d;
            // Taken as the remainder and not from a formula of its own, so its rounding depends on
            // which corner comes last. Callers must therefore pass the corners in the polygon's
            // own order.
            const double b2 = 1 - b0 - b1;
            // Written as a negated test so that NaN weights fail it. Huge corners can make the
            // products overflow and yield such weights, and those pixels stay unpainted.
            if (!(b0 >= 0 && b1 >= 0 && b2 >= 0)) continue;
            std::uint8_t& pixel = fb.pixels[static_cast<std::size_t>(y * 320 + x)];
            if (!texture) {
                pixel = colour;
                continue;
            }
            // Plain linear mixing by the screen weights, with no division by depth.
            const double u = b0 * uv[0] + b1 * uv[2] + b2 * uv[4];
            const double v = b0 * uv[1] + b1 * uv[3] + b2 * uv[5];
            // Held to -1 to 1e9 before the conversion, for the same reason as the box, and then to
            // the texture's columns. Both -0.5 and -7 end in column 0.
            std::int64_t tx = std::int64_t(std::max(-1.0, std::min(u, 1e9)));
            std::int64_t ty = std::int64_t(std::max(-1.0, std::min(v, 1e9)));
            tx = std::min<std::int64_t>(std::max<std::int64_t>(tx, 0), texture->width - 1);
            ty = std::min<std::int64_t>(std::max<std::int64_t>(ty, 0), texture->height - 1);
            const auto at = static_cast<std::size_t>(ty * texture->width + tx);
            // A position past the stored bytes and the value 255 are treated alike: the pixel
            // keeps what it had.
            if (at < texture->pixels.size() && texture->pixels[at] != 255) pixel = texture->pixels[at];
        }
}

// Coordinates on quarter pixels, so that many pixel centres fall exactly on edges, or anywhere.
double coordinate(std::mt19937& rng, double lo, double hi) {
    // Half of the results are rounded down to a quarter, so 3.9 becomes 3.75. If lo is not itself
    // a multiple of a quarter, the result can fall slightly below it.
    std::uniform_real_distribution<double> any(lo, hi);
    return rng() % 2 ? std::floor(any(rng) * 4) / 4 : any(rng);
}

} // namespace

TEST(PolygonRasteriserTest, MatchesThePixelByPixelRuleOnRandomPolygons) {
    // A fixed seed repeats the same polygons from run to run, so the round number in a failure
    // message finds the polygon again. Adding or removing a draw changes everything drawn after
    // it.
    std::mt19937 rng(2024);
    EORMesh mesh = textured();
    // Makes the texels 12, 15, 18, 21 and 24 transparent, so that the random polygons also meet
    // pixels that must be left alone.
    for (std::uint8_t& p : mesh.textures[0].pixels) p = p % 3 ? p : 255;
    const std::vector<ByteView> pixels{mesh.textures[0].pixels};
    for (int round = 0; round < 300; ++round) {
        // Sizes from slivers to larger than the screen, partly off it.
        const double spread = round % 3 == 0 ? 6 : round % 3 == 1 ? 60 : 500;
        const double cx = coordinate(rng, -20, 340), cy = coordinate(rng, -20, 220);
        std::vector<Vec3> projected;
        // About one corner in 40 is put behind the camera, which drops the triangles that use it:
        // both if it is corner 0 or 2 of a quad, one if it is corner 1 or 3. The other depths, 1
        // to 5, must not affect the picture.
        for (int c = 0; c < 4; ++c)
            projected.push_back({cx + coordinate(rng, -spread, spread), cy + coordinate(rng, -spread, spread),
                                 rng() % 40 ? 1.0 + rng() % 5 : -1.0});
        const bool isQuad = rng() % 2;
        const std::vector<int> vi = isQuad ? std::vector<int>{0, 1, 2, 3} : std::vector<int>{0, 1, 2};
        const bool isTextured = rng() % 2;
        std::vector<int> uv;
        // Values from -2 to 6 reach past both sides of the 4 × 4 texture. Eight numbers are made
        // even for a triangle, which uses only the first six.
        for (int c = 0; c < 8; ++c) uv.push_back(static_cast<int>(rng() % 9) - 2);

        Framebuffer actual, expected;
        actual.clear(1);
        expected.clear(1);
        Compositor::fillPolygon(vi, isTextured ? std::optional<int>(0) : std::nullopt,
                                isTextured ? std::optional<std::vector<int>>(uv) : std::nullopt, mesh, 200,
                                pixels, projected, actual);
        Framebuffer asCel, asPlainCel;
        for (const bool plain : {false, true}) {
            Framebuffer& fb = plain ? asPlainCel : asCel;
            fb.clear(1);
            paintAsCel(vi, isTextured ? std::optional<int>(0) : std::nullopt,
                       isTextured ? std::optional<std::vector<int>>(uv) : std::nullopt, mesh, 200, pixels,
                       projected, fb, plain);
        }
        // The order matters. A random quad can fold over itself, and where its triangles overlap
        // the second must paint over the first, as the painters do.
        for (const auto& c : std::vector<std::array<int, 3>>{{0, 1, 2}, {0, 2, 3}}) {
            // A triangle has only the first entry, so the loop stops at the second one.
            if (!isQuad && c[0] == 0 && c[1] == 2) break;
            const std::array<double, 6> cornerUV{double(uv[2 * c[0]]), double(uv[2 * c[0] + 1]),
                                                 double(uv[2 * c[1]]), double(uv[2 * c[1] + 1]),
                                                 double(uv[2 * c[2]]), double(uv[2 * c[2] + 1])};
            referenceTriangle(projected[c[0]], projected[c[1]], projected[c[2]],
                              isTextured ? &mesh.textures[0] : nullptr, cornerUV, 200, expected);
        }
        // Ends the test at the first difference, before later rounds can bury it in output.
        ASSERT_EQ(actual.pixels, expected.pixels) << "round " << round;
        ASSERT_EQ(asCel.pixels, expected.pixels) << "round " << round;
        ASSERT_EQ(asPlainCel.pixels, expected.pixels) << "round " << round;
    }
}

namespace {

using Corners = std::array<Vec3, 3>;

// Spreads the results evenly over the powers of ten between lo and hi, so tiny sizes come up as
// often as large ones. Both limits must be above 0, as their logarithms are taken.
double logUniform(std::mt19937& rng, double lo, double hi) {
    return std::exp(std::uniform_real_distribution<double>(std::log(lo), std::log(hi))(rng));
}

double signed1(std::mt19937& rng) {
    return rng() % 2 ? 1.0 : -1.0;
}

// Reaches 10 pixels beyond each side of the screen, so that clipping is exercised as well.
Vec3 onScreen(std::mt19937& rng) {
    return {coordinate(rng, -10, 330), coordinate(rng, -10, 210), 1};
}

// Long and thin at any angle: the third corner lies within `width` of the line through the other two.
Corners sliver(std::mt19937& rng) {
    // Twice the area is length times width, so at least about 2 * 1e-6. That is well above the
    // cutoff of 1e-9, and the shapes have to be painted, however thin they are. The third corner
    // may lie up to a fifth of the length beyond either end.
    const Vec3 a = onScreen(rng);
    const double angle = std::uniform_real_distribution<double>(0, 6.283185307179586)(rng);
    const double length = logUniform(rng, 2, 400), width = logUniform(rng, 1e-6, 2) * signed1(rng);
    const double along = std::uniform_real_distribution<double>(-0.2, 1.2)(rng) * length;
    const double dx = std::cos(angle), dy = std::sin(angle);
    return {a, Vec3{a[0] + length * dx, a[1] + length * dy, 1},
            Vec3{a[0] + along * dx - width * dy, a[1] + along * dy + width * dx, 1}};
}

// One edge leans off the horizontal (or, swapped, the vertical) by a hair, down to a few units in the last
// place.
Corners nearlyLevel(std::mt19937& rng, bool vertical) {
    Vec3 a = onScreen(rng);
    const double length = logUniform(rng, 0.5, 400) * signed1(rng);
    // One in four edges starts exactly level; the others lean by 1e-15 to 1e-2 either way. At
    // larger coordinates the smallest leans vanish in the addition.
    const double lean = rng() % 4 == 0 ? 0 : logUniform(rng, 1e-15, 1e-2) * signed1(rng);
    Vec3 b{a[0] + length, a[1] + lean, 1};
    // Replaces the lean. The far target only sets the direction, so b ends up on the neighbouring
    // double just above or below a's y.
    if (rng() % 4 == 0) b[1] = std::nextafter(a[1], a[1] + signed1(rng) * 1e9); // one step away
    Vec3 c{a[0] + coordinate(rng, -50, 50), a[1] + coordinate(rng, -50, 50), 1};
    if (rng() % 2) c[1] = a[1] + logUniform(rng, 0.01, 3) * signed1(rng); // a flat triangle along the edge
    // Swapping x and y in the three corners turns the level edge into an upright one without a
    // second set of formulas.
    if (vertical)
        for (Vec3* p : {&a, &b, &c}) std::swap((*p)[0], (*p)[1]);
    return {a, b, c};
}

// Corners on half and quarter pixels, so that pixel centres fall exactly on edges and corners.
Corners onTheGrid(std::mt19937& rng) {
    const auto at = [&](double base) {
        // Steps of a quarter, from 10 pixels before the base to 10 after. The remainder is made an
        // int before 40 is taken off, because the generator's values are unsigned and would wrap
        // round.
        return base + static_cast<double>(static_cast<int>(rng() % 81) - 40) / 4;
    };
    const double x = std::floor(coordinate(rng, 0, 320)) + 0.5, y = std::floor(coordinate(rng, 0, 200)) + 0.5;
    return {Vec3{at(x), at(y), 1}, Vec3{at(x), at(y), 1}, Vec3{at(x), at(y), 1}};
}

// One or two corners far off the screen, from thousands of pixels to the largest doubles, and coordinates
// around 2^30.
Corners huge(std::mt19937& rng) {
    Corners c{onScreen(rng), onScreen(rng), onScreen(rng)};
    const int far = 1 + static_cast<int>(rng() % 2);
    // The corner and the axis are drawn anew each time, so two rounds may hit the same corner, or
    // even overwrite the same coordinate.
    for (int k = 0; k < far; ++k) {
        Vec3& p = c[rng() % 3];
        // One third lie within a thousandth of 2^30 on either side; the rest run from 1e3 to
        // 1e300, where products such as 1e200 * 1e200 overflow to infinity.
        const double size = rng() % 3 == 0
                                ? std::ldexp(1.0, 30) * (1 + logUniform(rng, 1e-12, 1e-3) * signed1(rng))
                                : std::pow(10.0, std::uniform_real_distribution<double>(3, 300)(rng));
        p[rng() % 2] = size * signed1(rng);
    }
    return c;
}

// Smaller than a pixel, near a pixel centre or near 0, down to subnormal coordinates.
Corners tiny(std::mt19937& rng) {
    const bool nearZero = rng() % 3 == 0;
    const double x = nearZero ? 0 : std::floor(coordinate(rng, 0, 320)) + 0.5;
    const double y = nearZero ? 0 : std::floor(coordinate(rng, 0, 200)) + 0.5;
    // Twice the area is roughly the square of this size, so it runs from about 1e-10 to 1e-2 and
    // falls on both sides of the 1e-9 cutoff.
    const double size = logUniform(rng, 1e-5, 0.1);
    const auto at = [&](double base) {
        const double off = std::uniform_real_distribution<double>(-size, size)(rng);
        // Scaling by 2^-1030 brings an offset of at most 0.1 below the smallest normal double,
        // about 2^-1022. It is done only where the base is 0, since any other base would swallow
        // it.
        return nearZero && rng() % 3 == 0 ? base + std::ldexp(off, -1030) : base + off;
    };
    Corners c{Vec3{at(x), at(y), 1}, Vec3{at(x), at(y), 1}, Vec3{at(x), at(y), 1}};
    if (nearZero) c[rng() % 3] = {logUniform(rng, 1e-4, 3), logUniform(rng, 1e-4, 3), 1}; // area above 1e-9
    return c;
}

// At most a few columns wide and a dozen rows tall, anywhere on the screen or across its borders, corners on
// quarter pixels or anywhere.
Corners narrow(std::mt19937& rng) {
    const double width = logUniform(rng, 0.05, 9), height = logUniform(rng, 0.05, 14);
    const double x = coordinate(rng, -4, 324), y = coordinate(rng, -4, 204);
    // Each corner is drawn from the same box, so the real extent is usually smaller than width and
    // height, and corners can coincide.
    const auto at = [&](double base, double span) { return base + coordinate(rng, 0, span); };
    Corners c{Vec3{at(x, width), at(y, height), 1}, Vec3{at(x, width), at(y, height), 1},
              Vec3{at(x, width), at(y, height), 1}};
    if (rng() % 4 == 0) std::swap(c[0][0], c[1][0]);
    return c;
}

// Corners a hair from pixel centres, so that the centres just beyond the corners' range in x and y are
// tested, up to a little beyond the extent where boxes are cut down to them; a third are slivers whose area
// lies around the least where they are cut.
Corners nearCentres(std::mt19937& rng) {
    // One corner coordinate in four sits exactly on a pixel centre; the others miss it by between
    // 1e-15 and 1/128 of a pixel, on either side.
    const auto hair = [&] { return rng() % 4 == 0 ? 0.0 : logUniform(rng, 1e-15, 0x1p-7) * signed1(rng); };
    const double x = std::floor(coordinate(rng, -3, 323)) + 0.5, y = std::floor(coordinate(rng, -3, 203)) + 0.5;
    const double span = logUniform(rng, 1, 140);
    const auto at = [&](double base) { return base + std::floor(coordinate(rng, 0, span)) + hair(); };
    Corners c{Vec3{at(x), at(y), 1}, Vec3{at(x), at(y), 1}, Vec3{at(x), at(y), 1}};
    const double dx = c[1][0] - c[0][0], dy = c[1][1] - c[0][1], length = std::hypot(dx, dy);
    // Without the length check, two corners that fall on the same point would lead to a division
    // by zero below.
    if (rng() % 3 == 0 && length > 0) {
        const double along = std::uniform_real_distribution<double>(0, 1)(rng);
        // Dividing by the squared length makes twice the area equal the drawn number, whatever the
        // length. With dx = 3, dy = 4 and a draw of 0.005, off is 0.0002, the third corner lies
        // 0.0002 * 5 = 0.001 from the line, and 5 * 0.001 = 0.005.
        const double off = logUniform(rng, 0x1p-13, 0x1p-7) * signed1(rng) / (length * length);
        c[2] = {c[0][0] + along * dx - off * dy, c[0][1] + along * dy + off * dx, 1};
    }
    return c;
}

Corners anySize(std::mt19937& rng) {
    const Vec3 a = onScreen(rng);
    const double spread = logUniform(rng, 0.3, 600);
    return {a, Vec3{a[0] + coordinate(rng, -spread, spread), a[1] + coordinate(rng, -spread, spread), 1},
            Vec3{a[0] + coordinate(rng, -spread, spread), a[1] + coordinate(rng, -spread, spread), 1}};
}

std::string describe(const Corners& c) {
    char text[200];
    // Seventeen significant digits are enough to read back the very same double, so a failing
    // triangle can be rebuilt from the message. Six numbers of at most 24 characters and the
    // punctuation fit in the 200 bytes.
    std::snprintf(text, sizeof text, "(%.17g, %.17g) (%.17g, %.17g) (%.17g, %.17g)", c[0][0], c[0][1],
                  c[1][0], c[1][1], c[2][0], c[2][1]);
    return text;
}

} // namespace

// Rows are narrowed to the columns near the triangle before the rule is applied, so shapes where rounding
// matters most must still paint exactly the rule's pixels: both windings, flat and textured, alone and as a
// frame's cel, with and without wide vector registers.
TEST(PolygonRasteriserTest, MatchesThePixelByPixelRuleOnAwkwardTriangles) {
    // The maker is a plain function pointer; the two lambdas in the table convert to it because
    // they capture nothing.
    struct Shape {
        const char* what;
        Corners (*make)(std::mt19937&);
        int count;
    };
    const std::vector<Shape> shapes{
        {"slivers", sliver, 3000},
        {"nearly horizontal edges", [](std::mt19937& rng) { return nearlyLevel(rng, false); }, 2000},
        {"nearly vertical edges", [](std::mt19937& rng) { return nearlyLevel(rng, true); }, 2000},
        {"corners on the pixel grid", onTheGrid, 2000},
        {"huge coordinates", huge, 300},
        {"tiny triangles and coordinates", tiny, 3000},
        {"any size", anySize, 1000},
        {"narrow boxes", narrow, 6000},
        {"corners near pixel centres", nearCentres, 6000},
    };
    std::mt19937 rng(6102);
    EORMesh mesh = textured();
    for (std::uint8_t& p : mesh.textures[0].pixels) p = p % 3 ? p : 255;
    // Wider than tall, so that the two texel axes cannot stand in for each other, and one cut short.
    Bytes wide, cut;
    for (int i = 0; i < 15; ++i) wide.push_back(static_cast<std::uint8_t>(40 + i));
    // A 6 × 4 texture needs 24 bytes and gets 13, so rows 0 and 1 are whole and row 2 breaks off
    // after its first texel. Every fourth byte is transparent as well.
    for (int i = 0; i < 13; ++i) cut.push_back(static_cast<std::uint8_t>(i % 4 ? 60 + i : 255));
    mesh.textures.push_back({"W", 5, 3, wide});
    mesh.textures.push_back({"C", 6, 4, cut});
    std::vector<ByteView> pixels;
    for (const EORTexture& t : mesh.textures) pixels.emplace_back(t.pixels);
    // Never cleared between triangles: the four buffers go through the same sequence of paints, so
    // they must stay equal from start to end. This also avoids wiping 64000 bytes four times for
    // each triangle.
    Framebuffer actual, expected, asCel, asPlainCel;
    int painted = 0;
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.what);
        for (int n = 0; n < shape.count; ++n) {
            const Corners corners = shape.make(rng);
            // Flat and textured take turns, and the textured ones go through the three textures: n
            // = 1, 3 and 5 use 0, 1 and 2, and n = 7 starts again at 0.
            const bool isTextured = n % 2;
            const int tex = (n / 2) % 3;
            std::vector<int> uv;
            // Values from -2 to 8 go beyond both borders even of the widest texture, which has 6
            // columns.
            for (int c = 0; c < 6; ++c) uv.push_back(static_cast<int>(rng() % 11) - 2);
            for (const std::vector<int>& vi : {std::vector<int>{0, 1, 2}, std::vector<int>{0, 2, 1}}) {
                // Runs through 1 to 250 and changes with each paint, so a pixel left over from the
                // triangle before cannot pass for one painted now.
                const auto colour = static_cast<std::uint8_t>(1 + (painted++ % 250));
                const std::vector<Vec3> projected(corners.begin(), corners.end());
                Compositor::fillPolygon(vi, isTextured ? std::optional<int>(tex) : std::nullopt,
                                        isTextured ? std::optional<std::vector<int>>(uv) : std::nullopt, mesh,
                                        colour, pixels, projected, actual);
                for (const bool plain : {false, true})
                    paintAsCel(vi, isTextured ? std::optional<int>(tex) : std::nullopt,
                               isTextured ? std::optional<std::vector<int>>(uv) : std::nullopt, mesh, colour,
                               pixels, projected, plain ? asPlainCel : asCel, plain);
                // Turns a position in the polygon into its vertex number. The reference must see
                // the corners in this order, because its third weight is a remainder and may round
                // differently when the corners change places.
                const auto k = [&](int i) {
                    return static_cast<std::size_t>(vi[static_cast<std::size_t>(i)]);
                };
                std::array<double, 6> cornerUV{}; // UVs go with the positions in vi
                std::copy(uv.begin(), uv.end(), cornerUV.begin());
                referenceTriangle(corners[k(0)], corners[k(1)], corners[k(2)],
                                  isTextured ? &mesh.textures[static_cast<std::size_t>(tex)] : nullptr,
                                  cornerUV, colour, expected);
                for (const Framebuffer* painter : {&actual, &asCel, &asPlainCel}) {
                    if (painter->pixels == expected.pixels) continue;
                    // The buffers are known to differ here, so the search stops at a mismatch
                    // before it can run off the end.
                    std::size_t at = 0;
                    while (painter->pixels[at] == expected.pixels[at]) ++at;
                    // Leaves the test at once, which matters because the buffers are not cleared:
                    // one wrong pixel would otherwise be reported again for later triangles. The
                    // index is turned back into x and y by 320 pixels to a row.
                    FAIL() << (painter == &actual  ? "fillPolygon: "
                               : painter == &asCel ? "as a cel: "
                                                   : "as a cel without wide registers: ")
                           << "pixel " << at % 320 << "," << at / 320 << " is " << int(painter->pixels[at])
                           << ", the rule gives " << int(expected.pixels[at]) << ", triangle "
                           << describe({corners[k(0)], corners[k(1)], corners[k(2)]})
                           << (isTextured ? " textured " + std::to_string(tex) : std::string(" flat"));
                }
            }
        }
    }
}

} // namespace polygon_rasteriser_test
