#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "core/render/EORMesh.hpp"

// The colour rule of untextured polygons: the palette holds shade ramps, and a flat polygon is painted in the
// first colour of its ramp.
namespace tarnveil::Shading {

struct Ramp {
    int start;
    int span; // the ramp covers start ... start + span
};

inline constexpr std::array<Ramp, 8> ramps{
    {{112, 9}, {122, 5}, {128, 31}, {160, 31}, {192, 15}, {208, 15}, {224, 15}, {240, 14}}};

// Textured needs a UV list and a texture index naming one of the mesh's textures.
inline bool isTextured(const std::optional<int>& tex, const std::optional<std::vector<int>>& uv,
                       std::size_t textureCount) {
    return uv && tex && *tex >= 0 && static_cast<std::size_t>(*tex) < textureCount;
}

// The start of the first ramp holding `color`; a colour in no ramp is kept.
int rampStart(int color);

// One palette index per polygon, in polygon order.
std::vector<int> colors(const EORMesh& mesh);

} // namespace tarnveil::Shading
