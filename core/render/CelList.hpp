#pragma once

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

// A frame's cels in painting order, and per figure what painting its polygons needs.
struct CelList {
    std::vector<Cel> cels;
    std::vector<std::vector<Vec3>> projected; // screen x, screen y, depth of every world vertex
    std::vector<std::vector<int>> colors;     // per polygon
    // Per texture; the views point into the figures' meshes, so they live as long as the figures do.
    std::vector<std::vector<ByteView>> texturePixels;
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
