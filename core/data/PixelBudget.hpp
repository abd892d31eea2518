#pragma once

#include <algorithm>
#include <cstdint>

namespace tarnveil {

// How many pixels the pictures of one file may decode to in all. Many table slots may point at one frame or
// glyph, so without a limit a file of a few hundred KB could ask for hundreds of GB. No byte of row data moves a
// row further than `maxPixelsPerByte` columns, so pictures with rows of their own stay within that many pixels per
// byte of the file; the floor lies above anything a single picture can reach.
class PixelBudget {
public:
    static constexpr std::int64_t maxPixelsPerByte = 255;

    explicit PixelBudget(std::int64_t fileBytes)
        : left_(std::max(maxPixelsPerByte * fileBytes, std::int64_t(1) << 25)) {}

    // False, and nothing taken, when fewer than `pixels` are left.
    bool take(std::int64_t pixels) {
        if (pixels > left_) return false;
        left_ -= pixels;
        return true;
    }

private:
    std::int64_t left_;
};

} // namespace tarnveil
