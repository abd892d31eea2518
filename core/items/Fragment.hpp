#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/render/EORMesh.hpp"
#include "core/render/Mat3.hpp"

namespace tarnveil {

// One piece of an exploded figure, flying and spinning until it expires.
class Fragment {
public:
    EORMesh mesh;
    std::vector<Vec3> rel; // vertices around the centre
    std::array<std::int64_t, 3> pos{};
    std::array<std::int64_t, 3> vel{};
    std::int64_t end = 0; // doubled game ticks; 0 marks it for removal
    std::int64_t angle = 0;
    std::optional<std::int64_t> area;
};

} // namespace tarnveil
