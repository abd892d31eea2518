#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/data/Bytes.hpp"
#include "core/render/Mat3.hpp"

namespace tarnveil {

// One thing to paint in a frame: a room sprite, a flat picture or one figure polygon.
struct Cel {
    double depth = 0;       // larger is farther and painted earlier
    int kind = 0;           // 0 room sprite or flat picture, 1 figure polygon
    std::int64_t order = 0; // tie-break at equal depth and kind
    int fig = 0;            // the figure of a polygon
    int poly = 0;           // the room sprite, the flat picture, or the polygon in the figure's mesh
    bool flat = false;

    bool operator==(const Cel&) const = default;
};

// Texture coordinates of a polygon corner.
struct CornerUV {
    double u = 0;
    double v = 0;
};

// One polygon of a mesh as a frame paints it, read instead of the mesh's own lists: what can be decided
// without the figure's vertices is decided once, when the record is made.
struct PolygonPaint {
    static constexpr std::size_t kFlat = SIZE_MAX;

    std::uint32_t corner[4] = {}; // vertex indices, a negative one converted beyond any list
    std::size_t uvAt = kFlat;     // where its corners' texture coordinates start, or kFlat: painted flat
    std::int32_t texture = 0;     // the mesh's texture, where not flat
    std::uint8_t colour = 0;      // as painted
    std::uint8_t sides = 0;       // corners, up to 4; 5 stands for more
};

// A frame's cels in painting order, and per figure what painting its polygons needs.
struct CelList {
    std::vector<Cel> cels;
    std::vector<std::vector<Vec3>> projected; // screen x, screen y, depth of every world vertex
    std::vector<std::vector<int>> colors;     // per polygon
    // Per texture; the views point into the figures' meshes, so they live as long as the figures do.
    std::vector<std::vector<ByteView>> texturePixels;
    // The paint records of each mesh drawn, made afresh every frame: figures sharing a mesh share its
    // records, which start at paintsFrom[figure].
    std::vector<PolygonPaint> paints;
    std::vector<CornerUV> paintUVs; // of the textured records
    std::vector<std::size_t> paintsFrom;
};

// Whether `a` is painted before `b`: farther first, then sprites and flats under polygons, then by order.
inline bool paintedBefore(const Cel& a, const Cel& b) {
    if (a.depth != b.depth) return a.depth > b.depth;
    if (a.kind != b.kind) return a.kind < b.kind;
    return a.order < b.order;
}

// Sorts stably by paintedBefore. Any depths, even NaN from a caller's flat picture, give one defined order.
void sortCels(std::vector<Cel>& cels);

} // namespace tarnveil
