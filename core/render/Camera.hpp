#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/data/LevelObject.hpp"
#include "core/render/Mat3.hpp"

namespace tarnveil {

// A fixed level camera; the room picture was drawn through it.
struct Camera {
    std::string name;
    Vec3 pos{};
    std::array<Vec3, 3> rows{}; // screen right, viewing direction, screen up, in world coordinates
    std::vector<std::int64_t> extra;

    // Only "CAMR" objects with a nine-value rotation make a camera.
    static std::optional<Camera> fromObject(const LevelObject& object);

    bool operator==(const Camera&) const = default;
};

} // namespace tarnveil
