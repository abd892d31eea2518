#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/data/CAMFile.hpp"
#include "core/data/Framebuffer.hpp"
#include "core/render/Camera.hpp"
#include "core/render/CelList.hpp"
#include "core/render/DrawFigure.hpp"
#include "core/render/EORMesh.hpp"
#include "core/render/FlatCel.hpp"

namespace tarnveil {

struct HDCel;

// Frame number per room sprite name.
using SpriteFrames = std::map<std::string, std::int64_t>;

// A room picture cut into layers at depths, so that figures can pass in front of or behind each layer. There
// is no depth buffer: every frame is painted far to near.
struct Compositor {
    static constexpr std::int64_t defaultDepth = 99999; // a layer without a stored depth lies behind everything

    struct Sprite {
        std::int64_t depth = defaultDepth;
        std::string name;             // upper case
        std::vector<CAMFrame> frames; // never empty in a compositor read from a room picture

        bool operator==(const Sprite&) const = default;
    };

    std::vector<Sprite> sprites;
    std::array<std::uint8_t, 768> palette{};

    Compositor() = default;
    // Decodes every image of the room picture once. Throws the frame decoder's FormatError.
    explicit Compositor(const CAMFile& room);

    std::vector<std::string> spriteNames() const;
    // The frames of the first sprite of exactly that name, or none.
    const std::vector<CAMFrame>* framesOfSprite(std::string_view name) const;

    // The sprites, the flats and, with a camera, every polygon of every figure, sorted far to near.
    CelList buildCels(const std::optional<Camera>& camera, const std::vector<DrawFigure>& figures,
                      const std::vector<FlatCel>& flats) const;
    // The same into a list kept from an earlier frame, whose buffers are reused.
    void buildCels(const std::optional<Camera>& camera, const std::vector<DrawFigure>& figures,
                   const std::vector<FlatCel>& flats, CelList& into) const;

    // Clears the framebuffer, installs the room's palette and paints the frame's cels.
    void render(const std::optional<Camera>& camera, const std::vector<DrawFigure>& figures,
                const SpriteFrames& spriteFrames, const std::vector<FlatCel>& flats, Framebuffer& into) const;

    // The cels of buildCels for a high-resolution frame, in the same order: room sprites with the pack key of
    // their frame in `room`, flat pictures by their hot spot, figure polygons as triangles (drawn as
    // fillPolygon draws them, those with a corner not in front of the camera left out).
    std::vector<HDCel> hdCels(const std::string& room, const std::optional<Camera>& camera,
                              const std::vector<DrawFigure>& figures, const SpriteFrames& spriteFrames,
                              const std::vector<FlatCel>& flats) const;

    // The pixels of each texture of the mesh for this frame: an animated texture's frame chosen by `anim`.
    static std::vector<ByteView> texturePixels(const EORMesh& mesh, const TextureFrames& anim);

    // Which frame of the sprite to draw: its entry in `spriteFrames` (0 when absent), clamped to the last
    // frame, counted from the end when negative. None for a sprite without frames.
    static std::optional<std::size_t> spriteFrame(const Sprite& sprite, const SpriteFrames& spriteFrames);

    // A projected vertex as polygons are painted from it: screen x and y, x not a number where the vertex is
    // not in front of the camera plane (x, y or depth not finite, or depth not above 0).
    using ScreenPoint = std::array<double, 2>;
    static void screenPoints(std::span<const Vec3> projected, std::vector<ScreenPoint>& into);

    // A texture of a figure as its polygons are painted in a frame.
    struct TexturePaint {
        std::int64_t width = 0;
        std::int64_t height = 0;
        ByteView pixels; // of the frame shown
    };

    // What one figure's polygons are painted from in a frame.
    struct PolygonSource {
        const PolygonPaint* polys = nullptr;    // per polygon of its mesh
        const CornerUV* uvs = nullptr;          // where the records' uvAt point
        std::span<const TexturePaint> textures; // per texture of its mesh
        std::span<const ScreenPoint> points;    // per projected vertex
    };

    // Appends the paint records of the mesh's polygons, in the colours given per polygon, to `into`, and
    // their corners' texture coordinates to `uvs`.
    static void paintRecords(const EORMesh& mesh, std::span<const int> colors, std::vector<PolygonPaint>& into,
                             std::vector<CornerUV>& uvs);
    // The mesh's textures with the pixels given per texture.
    static void paintTextures(const EORMesh& mesh, std::span<const ByteView> pixels,
                              std::vector<TexturePaint>& into);

    // Paints the figure polygons at the front of `cels`, each as fillPolygon paints it, up to the first cel
    // that is not a polygon. Returns how many it painted.
    static std::size_t paintPolygons(std::span<const Cel> cels, std::span<const PolygonSource> sources,
                                     Framebuffer& into);

    // Paints one polygon of a figure: a triangle, or the triangles (0, 1, 2) and (0, 2, 3) of anything
    // longer, each pixel whose centre lies inside taking the flat colour or a texel. Triangles with a corner
    // on or behind the camera plane are dropped whole.
    static void fillPolygon(std::span<const int> vi, const std::optional<int>& tex,
                            const std::optional<std::vector<int>>& uv, const EORMesh& mesh, int colour,
                            std::span<const ByteView> texturePixels, std::span<const Vec3> projected,
                            Framebuffer& into);
};

namespace detail {
// Compositor::paintPolygons with the processor's vector registers given rather than detected: false paints as
// on a processor without them, true needs them.
std::size_t paintPolygons(std::span<const Cel> cels, std::span<const Compositor::PolygonSource> sources,
                          Framebuffer& into, bool wideRegisters);
} // namespace detail

} // namespace tarnveil
