#include "core/audio/MasterVolume.hpp"

#include <algorithm>

namespace tarnveil::MasterVolume {

std::vector<int> table(std::int64_t level) {
    std::vector<int> t(256, 0);
    if (level < 1) return t;
    // Every level from 100 up gives 255; clamping first keeps the product small.
    const int m =
        static_cast<int>(std::min<std::int64_t>(std::min<std::int64_t>(level, 100) * 255 / 100, 255));
    for (int i = 0; i < 256; ++i) t[static_cast<std::size_t>(i)] = (i * m) >> 8;
    return t;
}

} // namespace tarnveil::MasterVolume
