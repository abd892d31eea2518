#include "core/render/Shading.hpp"

namespace tarnveil::Shading {

bool isTextured(const std::optional<int>& tex, const std::optional<std::vector<int>>& uv,
                std::size_t textureCount) {
    return uv && tex && *tex >= 0 && static_cast<std::size_t>(*tex) < textureCount;
}

int rampStart(int color) {
    for (const Ramp& r : ramps)
        if (r.start <= color && color <= r.start + r.span) return r.start;
    return color;
}

std::vector<int> colors(const EORMesh& mesh) {
    std::vector<int> out;
    out.reserve(mesh.polys.size());
    for (const EORPoly& p : mesh.polys)
        out.push_back(isTextured(p.tex, p.uv, mesh.textures.size()) ? p.color : rampStart(p.color));
    return out;
}

} // namespace tarnveil::Shading
