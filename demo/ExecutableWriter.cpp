/*
 * Computes a quarter-degree cosine table and places it in a filler executable marked with the
 * letters MZ.
 */
#include "demo/ExecutableWriter.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tarnveil::fixtures {

CosTable computedCosTable() {
    CosTable t{};
    for (std::size_t i = 0; i < t.size(); ++i) {
        const double v = std::nearbyint(256.0 * std::cos(static_cast<double>(i) * std::numbers::pi / 720.0));
        // Entries 0 to 14 round to 256, which the byte cast in executableWithCosTable would turn
        // into 0.
        t[i] = std::min(255, static_cast<int>(v));
    }
    return t;
}

Bytes executableWithCosTable(const CosTable& table) {
    Bytes exe(static_cast<std::size_t>(kCosTableEnd), 0x90);
    exe[0] = 'M';
    exe[1] = 'Z';
    for (std::size_t i = 0; i < table.size(); ++i)
        exe[static_cast<std::size_t>(kCosTableOffset) + i] = static_cast<std::uint8_t>(table[i]);
    return exe;
}

} // namespace tarnveil::fixtures
