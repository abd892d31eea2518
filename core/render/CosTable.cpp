/*
 * Integer trigonometry on a quarter-wave cosine table, and the matrix rotations built from it. An
 * angle is first folded to one of 1440 quarter degrees, then mirrored into the table's 0 to 90
 * degrees with the sign of its quadrant. Products are scaled back by 256 and wrapped to 32 bits.
 */
#include "core/render/CosTable.hpp"

namespace tarnveil {

CosTable readCosTable(ByteView exe) {
    if (static_cast<std::int64_t>(exe.size()) < kCosTableEnd)
        throw FormatError("TARNVEIL.EXE too short for the cosine table");
    CosTable table{};
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = exe[static_cast<std::size_t>(kCosTableOffset) + i];
    return table;
}

namespace {

// The quarter degree of an angle in 1/256 degree, folded into one turn.
std::int64_t quarterDegree(std::int64_t angle) {
    // Division truncates toward zero, so negative remainders need one step down: -1 gives 0, then
    // -1, and folds to 1439.
    std::int64_t q = angle / 64;
    if (angle % 64 != 0 && angle < 0) --q;
    q %= 1440;
    return q < 0 ? q + 1440 : q;
}

} // namespace

std::int32_t tableCos(const CosTable& t, std::int64_t angle) {
    const std::int64_t q = quarterDegree(angle);
    // A table byte holds at most 255, so the peaks of 256 at 0 and 180 degrees are returned
    // directly.
    if (q < 360) return q == 0 ? 256 : t[q];
    if (q < 720) return -t[720 - q];
    if (q < 1080) return q == 720 ? -256 : -t[q - 720];
    return t[1440 - q];
}

std::int32_t tableSin(const CosTable& t, std::int64_t angle) {
    const std::int64_t q = quarterDegree(angle);
    if (q < 360) return t[360 - q];
    if (q < 720) return q == 360 ? 256 : t[q - 360];
    if (q < 1080) return -t[1080 - q];
    return q == 1080 ? -256 : -t[q - 1080];
}

std::int32_t wrap32(std::int64_t x) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(x));
}

std::int32_t fixedProduct(std::int64_t x) {
    return wrap32(x >> 8);
}

void rotateRows(const CosTable& table, IMat3& m, std::int64_t angle, int a, int b, int sign) {
    if (angle > -56 && angle < 56) return;
    const std::int64_t c = tableCos(table, angle);
    const std::int64_t s = tableSin(table, angle);
    // Both rows are copied first, since row b must be computed from the old row a. Each product is
    // floored before the sum; flooring the sum instead could change the last digit.
    const IVec3 oldA = m[a];
    const IVec3 oldB = m[b];
    for (int j = 0; j < 3; ++j) {
        m[a][j] =
            wrap32(std::int64_t{fixedProduct(oldA[j] * c)} + sign * std::int64_t{fixedProduct(oldB[j] * s)});
        m[b][j] =
            wrap32(std::int64_t{fixedProduct(oldB[j] * c)} - sign * std::int64_t{fixedProduct(oldA[j] * s)});
    }
}

void rotateLimbRows(const CosTable& table, IMat3& m, const IVec3& angles) {
    const auto degrees = [](std::int32_t angle) {
        // 45/32 degree is one 1/256 turn. The mask drops the fraction, rounding down: 1 gives 45,
        // 32, then 256 (1 degree), while -1 gives -64, then -512 (-2 degrees).
        return ((std::int64_t{angle} * 45) & ~std::int64_t{31}) * 8;
    };
    rotateRows(table, m, degrees(angles[2]), 0, 1, +1);
    rotateRows(table, m, degrees(angles[0]), 1, 2, +1);
    rotateRows(table, m, degrees(angles[1]), 0, 2, -1);
}

} // namespace tarnveil
