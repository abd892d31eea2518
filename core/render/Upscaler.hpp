#pragma once

#include <cstdint>
#include <vector>

#include "core/data/Bytes.hpp"

namespace tarnveil {

// An outside enlarging engine the pack builder hands its RGB art to; the engine has none of its own.
class Upscaler {
public:
    virtual ~Upscaler() = default;
    // The image (three bytes per pixel, row-major) enlarged four times each way: (4w) × (4h) × 3 values on the
    // input's 0-255 scale. May throw.
    virtual std::vector<float> upscale(ByteView rgb, std::int64_t width, std::int64_t height) = 0;
};

} // namespace tarnveil
