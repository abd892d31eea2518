#pragma once

#include <cstdint>
#include <optional>

namespace tarnveil {

// Where the 320 × 200 picture sits in a drawable area of any size: centred, scaled without distortion and, with
// aspect correction, stretched vertically by 1.2 as on a 4:3 screen.
struct PictureLayout {
    struct Rect {
        double x = 0, y = 0, w = 0, h = 0;
        bool operator==(const Rect&) const = default;
    };
    struct GamePixel {
        std::int64_t x = 0, y = 0;
        bool operator==(const GamePixel&) const = default;
    };
    struct WindowPoint {
        double x = 0, y = 0;
        bool operator==(const WindowPoint&) const = default;
    };

    double width = 0;
    double height = 0;
    double aspectY = 1.2;

    PictureLayout(double width, double height, bool correctAspect)
        : width(width), height(height), aspectY(correctAspect ? 1.2 : 1.0) {}

    double scale() const;
    Rect rect() const;
    // None on the bars, outside the area, for an empty or unusable area and for a point that is not finite.
    std::optional<GamePixel> gamePoint(double x, double y) const;
    // The centre of a game pixel in the area; none for an empty or unusable area.
    std::optional<WindowPoint> windowPoint(std::int64_t gx, std::int64_t gy) const;

    bool operator==(const PictureLayout&) const = default;
};

} // namespace tarnveil
