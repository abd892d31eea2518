/*
 * Picks one palette index per polygon: a textured one keeps its own colour, a flat one takes its
 * ramp's start, so 130 becomes 128.
 */
#include "core/render/Shading.hpp"

namespace tarnveil::Shading {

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
