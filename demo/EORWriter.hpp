#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/data/Bytes.hpp"
#include "demo/IFFWriter.hpp"

namespace tarnveil::fixtures {

// Builds EOR mesh files as FORM REAL { FORM APPR { FORM POLY {...} } FORM DETA { LVL0 } ATTR }.
// Textures go under POLY/TRIS/TXMS when there are VTRI triangles, else under POLY/TXMS.
struct EORWriter {
    struct Triangle { // VTRI record
        int kind = 0;
        std::array<int, 3> vi{};
        int color = 0;
    };
    struct TriangleMap { // UVXY record
        int triangle = 0;
        int tex = 0;
        std::array<int, 6> uv{};
    };
    struct Face { // FACE record of TRIS or QUAD
        int kind = 0;
        int color = 0;
        std::vector<int> vi;
    };
    struct FaceMap { // MAPS record
        int face = 0;
        int tex = 0;
        std::vector<int> uv;
    };
    struct Texture { // TXMP, or TXMA when `animated`
        std::string name;
        int width = 0;
        int height = 0;
        std::vector<Bytes> frames; // one for a still texture
        bool animated = false;
    };

    std::vector<std::array<std::int32_t, 3>> verts;
    std::vector<Triangle> triangles;
    std::vector<TriangleMap> triangleMaps;
    std::vector<Face> tris, quads;
    std::vector<FaceMap> trisMaps, quadMaps;
    std::vector<std::array<int, 4>> lines;
    std::vector<Texture> textures;
    std::vector<int> lvl0;
    Bytes attr;

    static Bytes vertData(const std::vector<std::array<std::int32_t, 3>>& verts);
    static Bytes textureData(const Texture& t);

    IFFChunk form() const;
    Bytes build() const { return form().build(); }
};

} // namespace tarnveil::fixtures
