#pragma once

#include <cstdint>

#include "core/data/CAMFile.hpp"

namespace tarnveil {

// A flat picture placed in the scene: drawn like a room layer, but at a depth of its own.
struct FlatCel {
    double depth = 0; // on the scale of polygon depths
    CAMFrame frame;
    std::int64_t x = 0; // where the frame's hot spot goes
    std::int64_t y = 0;
};

} // namespace tarnveil
