#include <algorithm>
#include <array>
#include <cmath>

#include "core/render/Compositor.hpp"
#include "core/render/Shading.hpp"

namespace tarnveil {

namespace {

constexpr std::int64_t kFarBound = 1000000000;
constexpr double kDegenerateArea = 1e-9;

bool inFront(const Vec3& p) {
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]) && p[2] > 0;
}

// Box bounds truncate toward zero; the range tests come first so no out-of-range double is converted.
std::int64_t lowBound(double v) {
    if (v < 0) return 0;
    if (v >= static_cast<double>(kFarBound)) return kFarBound;
    return static_cast<std::int64_t>(v);
}

std::int64_t highBound(double v, std::int64_t last) {
    if (v >= static_cast<double>(last)) return last;
    if (v < -static_cast<double>(kFarBound)) return -kFarBound;
    return static_cast<std::int64_t>(v);
}

struct Texture {
    std::int64_t width = 0;
    std::int64_t height = 0;
    ByteView pixels;
};

struct CornerUV {
    double u = 0;
    double v = 0;
};

// Texture coordinates outside the texture repeat its border texel. `size` is above 0.
std::int64_t texelAxis(double t, std::int64_t size) {
    if (t >= static_cast<double>(size)) return size - 1;
    if (t < 0) return 0;
    return static_cast<std::int64_t>(t);
}

// Every pixel of the clipped box whose centre has all three barycentric weights at or above 0 is painted, so
// an edge shared by two triangles is painted by both. Only the weights are computed per pixel; the row terms
// once a row.
template <bool Textured>
void paintTriangle(const Vec3& p0, const Vec3& p1, const Vec3& p2, const std::array<CornerUV, 3>& uv,
                   const Texture& texture, std::uint8_t colour, std::uint8_t* pixels) {
    if (!inFront(p0) || !inFront(p1) || !inFront(p2)) return;
    const double x0 = p0[0], y0 = p0[1], x1 = p1[0], y1 = p1[1], x2 = p2[0], y2 = p2[1];
    const std::int64_t left = lowBound(std::min({x0, x1, x2}));
    const std::int64_t right = highBound(std::max({x0, x1, x2}), Framebuffer::width - 1);
    const std::int64_t top = lowBound(std::min({y0, y1, y2}));
    const std::int64_t bottom = highBound(std::max({y0, y1, y2}), Framebuffer::height - 1);
    if (right < left || bottom < top) return;
    const double area = (x0 - x2) * (y1 - y2) + (x2 - x1) * (y0 - y2);
    if (std::fabs(area) < kDegenerateArea) return;

    const double ax0 = y1 - y2, ay0 = x2 - x1; // weight 0 per unit of x and of y, times the area
    const double ax1 = y2 - y0, ay1 = x0 - x2; // weight 1
    for (std::int64_t y = top; y <= bottom; ++y) {
        const double dy = (static_cast<double>(y) + 0.5) - y2;
        const double row0 = dy * ay0, row1 = dy * ay1;
        std::uint8_t* row = pixels + y * Framebuffer::width;
        // 32-bit columns convert to doubles in vector registers; the box lies inside the screen.
        for (int x = static_cast<int>(left); x <= static_cast<int>(right); ++x) {
            const double dx = (static_cast<double>(x) + 0.5) - x2;
            const double b0 = (dx * ax0 + row0) / area;
            const double b1 = (dx * ax1 + row1) / area;
            const double b2 = 1.0 - b0 - b1;
            const bool inside = (b0 >= 0) & (b1 >= 0) & (b2 >= 0);
            if constexpr (!Textured) {
                row[x] = inside ? colour : row[x]; // no branch, so the row vectorises
            } else {
                if (!inside) continue;
                const double u = b0 * uv[0].u + b1 * uv[1].u + b2 * uv[2].u;
                const double v = b0 * uv[0].v + b1 * uv[1].v + b2 * uv[2].v;
                const std::int64_t at =
                    texelAxis(v, texture.height) * texture.width + texelAxis(u, texture.width);
                // A texture cut short in its file has no texel there: the pixel stays as it is.
                if (static_cast<std::size_t>(at) >= texture.pixels.size()) continue;
                const std::uint8_t texel = texture.pixels[static_cast<std::size_t>(at)];
                if (texel != 255) row[x] = texel;
            }
        }
    }
}

} // namespace

void Compositor::fillPolygon(std::span<const int> vi, const std::optional<int>& tex,
                             const std::optional<std::vector<int>>& uv, const EORMesh& mesh, int colour,
                             std::span<const ByteView> texturePixels, std::span<const Vec3> projected,
                             Framebuffer& into) {
    if (vi.size() < 3) return;
    const std::size_t corners = vi.size() == 3 ? 3 : 4;
    // A UV list too short for the painted corners counts as missing: the polygon is painted flat.
    const bool textured = Shading::isTextured(tex, uv, mesh.textures.size()) && uv->size() >= 2 * corners;
    Texture texture;
    std::array<CornerUV, 4> cornerUV{};
    if (textured) {
        const auto t = static_cast<std::size_t>(*tex);
        texture.width = mesh.textures[t].width;
        texture.height = mesh.textures[t].height;
        if (t < texturePixels.size()) texture.pixels = texturePixels[t];
        if (texture.width <= 0 || texture.height <= 0) return; // no texel anywhere
        for (std::size_t c = 0; c < corners; ++c)
            cornerUV[c] = {static_cast<double>((*uv)[2 * c]), static_cast<double>((*uv)[2 * c + 1])};
    }
    const auto flat = static_cast<std::uint8_t>(colour & 0xFF);

    static constexpr std::array<std::array<std::size_t, 3>, 2> kTriangles{{{0, 1, 2}, {0, 2, 3}}};
    for (std::size_t t = 0; t < (corners == 3 ? 1u : 2u); ++t) {
        const auto& c = kTriangles[t];
        std::array<const Vec3*, 3> p{};
        bool known = true;
        for (std::size_t k = 0; k < 3; ++k) {
            const int v = vi[c[k]];
            if (v < 0 || static_cast<std::size_t>(v) >= projected.size()) {
                known = false;
                break;
            }
            p[k] = &projected[static_cast<std::size_t>(v)];
        }
        if (!known) continue;
        if (textured)
            paintTriangle<true>(*p[0], *p[1], *p[2], {cornerUV[c[0]], cornerUV[c[1]], cornerUV[c[2]]},
                                texture, flat, into.pixels.data());
        else
            paintTriangle<false>(*p[0], *p[1], *p[2], {}, texture, flat, into.pixels.data());
    }
}

} // namespace tarnveil
