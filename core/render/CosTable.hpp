#pragma once

#include <array>
#include <cstdint>

#include "core/data/Bytes.hpp"
#include "core/render/Mat3.hpp"

namespace tarnveil {

// The game's cosine table: entry i is cos(i quarter degrees) × 256 for 0°...90°; entry 0 stands in for 256.
using CosTable = std::array<std::int32_t, 361>;

// File offsets of the table inside the game's executable.
constexpr std::int64_t kCosTableOffset = 1075060;
constexpr std::int64_t kCosTableEnd = kCosTableOffset + 361;

// Throws "TARNVEIL.EXE too short for the cosine table".
CosTable readCosTable(ByteView exe);

// Angles in 1/256 degree (92160 a full turn); results scaled by 256.
std::int32_t tableCos(const CosTable& table, std::int64_t angle);
std::int32_t tableSin(const CosTable& table, std::int64_t angle);

// floor(x / 256) wrapped to a signed 32-bit value.
std::int32_t fixedProduct(std::int64_t x);
// Two's complement wrap of a sum of 32-bit values.
std::int32_t wrap32(std::int64_t x);

// Rotates rows a and b of an integer matrix by `angle` (1/256 degree); |angle| < 56 changes nothing.
void rotateRows(const CosTable& table, IMat3& m, std::int64_t angle, int a, int b, int sign);
// Applies a limb's angles (1/256 turn, x y z) in whole degrees: z on rows 0/1, x on 1/2, y on 0/2.
void rotateLimbRows(const CosTable& table, IMat3& m, const IVec3& angles);

constexpr IMat3 kIntegerIdentity{{{256, 0, 0}, {0, 256, 0}, {0, 0, 256}}};

} // namespace tarnveil
