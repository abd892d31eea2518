/*
 * Turns the compositor's cel list into painting steps for a high-resolution frame, in the order of
 * that list. Flat pictures and room sprites become one step each, and polygons become triangles
 * with projected corners and, where textured, texel coordinates. The steps hold pointers and views
 * instead of pixel copies, so the sprites, figures and flats passed in must outlive the result.
 */
#include "core/render/HDCel.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/render/Compositor.hpp"
#include "core/render/HDArt.hpp"
#include "core/render/Shading.hpp"
#include "core/script/ScriptMath.hpp"

namespace tarnveil {

namespace {

// Converted as the nearest float; beyond the float range the largest one, so the conversion stays defined.
float toFloat(double v) { return static_cast<float>(std::clamp(v, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX))); }

void appendTriangles(const EORPoly& poly, const EORMesh& mesh, const CelList& list, std::size_t f, std::size_t p,
                     std::vector<HDCel>& out) {
    const std::vector<int>& vi = poly.vi;
    // Anything but three indices is read as a quad, so a polygon must have three or four.
    const std::size_t corners = vi.size() == 3 ? 3 : 4;
    // A UV list too short for the painted corners counts as missing, as in the 320×200 pass.
    const bool textured = Shading::isTextured(poly.tex, poly.uv, mesh.textures.size()) && poly.uv->size() >= 2 * corners;
    std::optional<HDTexture> texture;
    if (textured) {
        const auto t = static_cast<std::size_t>(*poly.tex);
        const std::vector<ByteView>& pixels = list.texturePixels[f];
        // A texture without an entry in the list keeps its size but gets an empty pixel view.
        texture = HDTexture{mesh.textures[t].width, mesh.textures[t].height, t < pixels.size() ? pixels[t] : ByteView()};
    }
    const auto color = static_cast<std::uint8_t>(list.colors[f][p] & 0xFF);
    const std::vector<Vec3>& projected = list.projected[f];

    // A quad is split along the diagonal from corner 0 to corner 2; a triangle uses the first row
    // only.
    static constexpr std::array<std::array<std::size_t, 3>, 2> kTriangles{{{0, 1, 2}, {0, 2, 3}}};
    for (std::size_t t = 0; t < (corners == 3 ? 1u : 2u); ++t) {
        HDCel::Triangle triangle{{}, std::nullopt, texture, color};
        std::array<HDPoint, 3> uv{};
        bool inFront = true;
        for (std::size_t k = 0; k < 3 && inFront; ++k) {
            const std::size_t c = kTriangles[t][k];
            const Vec3& at = projected[static_cast<std::size_t>(vi[c])];
            // One corner that is not finite or not in front drops the whole triangle, without
            // clipping. The other half of a quad is tested on its own and may still be painted.
            inFront = std::isfinite(at[0]) && std::isfinite(at[1]) && std::isfinite(at[2]) && at[2] > 0;
            triangle.points[k] = {toFloat(at[0]), toFloat(at[1])};
            // Corner 3 reads entries 6 and 7, which is why a quad counts as textured only with at
            // least eight values.
            if (textured)
                uv[k] = {static_cast<float>((*poly.uv)[2 * c]), static_cast<float>((*poly.uv)[2 * c + 1])};
        }
        if (!inFront) continue;
        if (textured) triangle.uv = uv;
        out.push_back({std::move(triangle)});
    }
}

} // namespace

std::vector<HDCel> Compositor::hdCels(const std::string& room, const std::optional<Camera>& camera,
                                      const std::vector<DrawFigure>& figures, const SpriteFrames& spriteFrames,
                                      const std::vector<FlatCel>& flats) const {
    const CelList list = buildCels(camera, figures, flats);
    std::vector<HDCel> out;
    // Only an estimate, as a polygon adds between zero and two triangles.
    out.reserve(list.cels.size());
    for (const Cel& cel : list.cels) {
        // The index refers to a different table for each sort of cel: flats, the figure's polygons
        // or the room's sprites.
        const auto k = static_cast<std::size_t>(cel.poly);
        if (cel.flat) {
            const FlatCel& flat = flats[k];
            // A flat at x 100 whose hot spot is at 12 starts at 88. Without a pack key it has no
            // high-resolution art.
            out.push_back({HDCel::Sprite{&flat.frame, ScriptMath::sub(flat.x, flat.frame.hotX),
                                         ScriptMath::sub(flat.y, flat.frame.hotY), std::nullopt}});
        } else if (cel.kind == 1) {
            const auto f = static_cast<std::size_t>(cel.fig);
            const EORMesh& mesh = *figures[f].mesh;
            appendTriangles(mesh.polys[k], mesh, list, f, k, out);
        } else if (const auto n = spriteFrame(sprites[k], spriteFrames)) {
            // A sprite without frames has nothing to paint, in either pass.
            const CAMFrame& frame = sprites[k].frames[*n];
            // Room sprites have no position of their own; the negated hot spot alone places them,
            // so a hotX of -40 puts the left edge at 40.
            out.push_back(
                {HDCel::Sprite{&frame, ScriptMath::sub(0, frame.hotX), ScriptMath::sub(0, frame.hotY),
                               HDArt::roomKey(room, sprites[k].name, static_cast<std::int64_t>(*n))}});
        }
    }
    return out;
}

} // namespace tarnveil
