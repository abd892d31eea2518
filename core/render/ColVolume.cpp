/*
 * Cuts collision data into 6-byte records of limb, mode and signed half-size; trailing bytes short
 * of a record are ignored, and negative half-sizes are kept.
 */
#include "core/render/ColVolume.hpp"

namespace tarnveil {

std::vector<ColVolume> ColVolume::load(ByteView data) {
    std::vector<ColVolume> volumes;
    const auto count = static_cast<std::int64_t>(data.size() / 6);
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t at = 6 * i;
        const std::int32_t half = readI32LE(at + 2, data);
        if (half == 0) continue;
        volumes.push_back({readU8(at, data), readU8(at + 1, data), half});
    }
    return volumes;
}

} // namespace tarnveil
