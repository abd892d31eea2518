#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "core/data/Bytes.hpp"

namespace tarnveil {

struct CAMFrame;

// One mesh texture (or one animation frame of it) as a high-resolution triangle paints it; 255 is transparent.
struct HDTexture {
    std::int64_t width = 0;
    std::int64_t height = 0;
    ByteView pixels; // row-major; points into the mesh or the pack frame it was taken from
};

using HDPoint = std::array<float, 2>;

// One painting step of a high-resolution frame, in 320×200 units: the pack's scale is applied when painting.
struct HDCel {
    struct Sprite {
        // The room's or the flat picture's own frame: cels are painted while the scene they came from lives.
        const CAMFrame* frame = nullptr;
        std::int64_t x = 0; // the frame's top-left corner, its hot spot already subtracted
        std::int64_t y = 0;
        std::optional<std::string> pack; // the key of its high-resolution art; none for flat pictures
    };
    struct Triangle {
        std::array<HDPoint, 3> points{};
        std::optional<std::array<HDPoint, 3>> uv; // texels of the 320×200 texture; none when untextured
        std::optional<HDTexture> texture;
        std::uint8_t color = 0; // the palette index of an untextured triangle
    };

    std::variant<Sprite, Triangle> step;
};

} // namespace tarnveil
