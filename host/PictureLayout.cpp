/*
 * Fits the picture into the drawable area and converts between area coordinates and game pixels,
 * with each conversion working from the same scale and centred rectangle.
 */
#include "host/PictureLayout.hpp"

#include <algorithm>
#include <cmath>

namespace tarnveil {

// The tighter side decides: 1920 × 1080 with aspect 1.2 gives min(6, 4.5) = 4.5, a picture 1440
// wide with bars of 240.
double PictureLayout::scale() const { return std::min(width / 320.0, height / (200.0 * aspectY)); }

PictureLayout::Rect PictureLayout::rect() const {
    const double s = scale();
    const double w = 320.0 * s;
    const double h = 200.0 * aspectY * s;
    return {(width - w) * 0.5, (height - h) * 0.5, w, h};
}

std::optional<PictureLayout::GamePixel> PictureLayout::gamePoint(double px, double py) const {
    const double s = scale();
    if (!(s > 0) || !std::isfinite(s) || !std::isfinite(px) || !std::isfinite(py)) return std::nullopt;
    const Rect r = rect();
    const double rx = px - r.x;
    const double ry = py - r.y;
    // Written so that a NaN from an unusable area lands outside too.
    if (!(rx >= 0 && rx < r.w && ry >= 0 && ry < r.h)) return std::nullopt;
    const auto gx = static_cast<std::int64_t>(std::trunc(rx / s));
    const auto gy = static_cast<std::int64_t>(std::trunc(ry / (aspectY * s)));
    // Rounding in the division could reach 320 or 200 for a point just inside the far edge; the
    // clamp keeps the result a valid pixel.
    return GamePixel{std::clamp<std::int64_t>(gx, 0, 319), std::clamp<std::int64_t>(gy, 0, 199)};
}

// The pixel is not range-checked: one outside the picture gives a point outside its rectangle.
std::optional<PictureLayout::WindowPoint> PictureLayout::windowPoint(std::int64_t gx, std::int64_t gy) const {
    const double s = scale();
    if (!(s > 0) || !std::isfinite(s)) return std::nullopt;
    const Rect r = rect();
    const WindowPoint point{r.x + (static_cast<double>(gx) + 0.5) * s,
                            r.y + (static_cast<double>(gy) + 0.5) * aspectY * s};
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) return std::nullopt;
    return point;
}

} // namespace tarnveil
