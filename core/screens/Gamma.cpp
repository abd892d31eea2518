/*
 * Shifts palette bytes through a 256-entry table built once per call of apply.
 */
#include "core/screens/Gamma.hpp"

#include <algorithm>

namespace tarnveil::Gamma {

// Division truncates toward zero: 0 gives -9, 30 gives 0, 100 gives 22.
std::int64_t offset(std::int64_t gamma) { return (32 * std::clamp<std::int64_t>(gamma, 0, 100) - 960) / 100; }

std::array<std::uint8_t, 256> lut(std::int64_t gamma) {
    const std::int64_t off = offset(gamma);
    std::array<std::uint8_t, 256> table{};
    for (std::int64_t v = 0; v < 256; ++v) {
        // At setting 100, 128 becomes level 32, then 54, then 218; at 30 it becomes 129.
        const std::int64_t level = std::clamp<std::int64_t>((63 * v + 254) / 255 + off, 0, 63);
        table[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(level * 255 / 63);
    }
    return table;
}

std::vector<std::uint8_t> apply(std::span<const std::uint8_t> palette, std::int64_t gamma) {
    const auto table = lut(gamma);
    std::vector<std::uint8_t> out(palette.size());
    std::transform(palette.begin(), palette.end(), out.begin(), [&](std::uint8_t v) { return table[v]; });
    return out;
}

} // namespace tarnveil::Gamma
