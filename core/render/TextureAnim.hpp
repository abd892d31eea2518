#pragma once

#include <cstdint>

namespace tarnveil {

// The state of one animated texture of a figure's or item's mesh (statement ANIMATE).
struct TextureAnim {
    std::int64_t frame = 0;
    std::int64_t mode = 0; // bit set of the ANIMATE words; 0 stops it
    std::int64_t period = 0;
    std::int64_t next = 0;
    std::int64_t n = 0;

    bool operator==(const TextureAnim&) const = default;
};

} // namespace tarnveil
