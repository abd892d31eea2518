#pragma once

#include <cstdint>
#include <vector>

#include "core/data/Bytes.hpp"

namespace tarnveil {

// A collision volume that follows one limb of a figure.
struct ColVolume {
    int limb = 0;
    int mode = 0;          // shape code
    std::int32_t half = 0; // half-size

    // The volumes of a ".COL" file: 6-byte records, those of half-size 0 left out.
    static std::vector<ColVolume> load(ByteView data);

    bool operator==(const ColVolume&) const = default;
};

} // namespace tarnveil
