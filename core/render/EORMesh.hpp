#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/data/Bytes.hpp"
#include "core/render/Mat3.hpp"

namespace tarnveil {

struct EORTexture {
    std::string name;
    int width = 0;
    int height = 0;
    Bytes pixels; // row by row; fewer than width × height when the file was cut short

    bool operator==(const EORTexture&) const = default;
};

struct EORPoly {
    int kind = 0;
    int color = 0;
    std::vector<int> vi;                // 3 or 4 vertex indices
    std::optional<int> tex;             // texture index of a textured polygon
    std::optional<std::vector<int>> uv; // (u, v) per corner; present exactly with `tex`

    bool operator==(const EORPoly&) const = default;
};

// A 3D model: figure bodies, items and explosion pieces.
struct EORMesh {
    std::vector<Vec3> verts;
    std::vector<EORPoly> polys;
    std::vector<std::array<int, 4>> lines;
    std::vector<EORTexture> textures;
    std::map<int, std::vector<Bytes>> frames; // animation frames by texture index
    std::vector<int> lvl0;
    Bytes attr;

    EORMesh() = default;
    // Reads an EOR mesh file. Throws FormatError.
    explicit EORMesh(ByteView data);

    // The source mesh with other vertices and polygons; everything else is kept.
    static EORMesh piecesOf(const EORMesh& source, std::vector<EORPoly> polys, std::vector<Vec3> verts);

    bool operator==(const EORMesh&) const = default;
};

} // namespace tarnveil
