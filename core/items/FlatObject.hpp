#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/data/CAMFile.hpp"

namespace tarnveil {

// A flat picture sequence from a room picture shown in the scene, at a world point or a fixed screen place.
class FlatObject {
public:
    struct ScreenPlace {
        std::int64_t x = 0;
        std::int64_t y = 0;
        std::int64_t depth = 0;
    };

    FlatObject() = default;
    // A sequence of two or more pictures starts at picture 1 (picture 0 is never shown then) and is centred on
    // the largest of the pictures it shows.
    FlatObject(std::string cam, std::vector<CAMFrame> frames, std::optional<std::array<std::int64_t, 3>> point,
               std::optional<ScreenPlace> screen);

    std::string cam;
    std::vector<CAMFrame> frames;
    std::optional<std::array<std::int64_t, 3>> point;
    std::optional<ScreenPlace> screen;
    std::int64_t frame = 0;
    std::int64_t w = 0;
    std::int64_t h = 0;
};

} // namespace tarnveil
