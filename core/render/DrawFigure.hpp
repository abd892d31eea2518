#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/render/EORMesh.hpp"

namespace tarnveil {

// Frame number per texture, keyed by the texture's upper-case name cut to 8 characters.
using TextureFrames = std::map<std::string, std::int64_t>;

// One posed mesh ready to draw: a figure, an item or an explosion fragment.
struct DrawFigure {
    std::string name;
    // Shared rather than copied: the same mesh is drawn every frame and may hold large textures.
    std::shared_ptr<const EORMesh> mesh;
    std::vector<Vec3> world; // posed vertices in world coordinates, one per mesh vertex
    TextureFrames anim;
};

} // namespace tarnveil
