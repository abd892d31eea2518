#pragma once

#include <cstdint>

#include "core/data/Bytes.hpp"

// Signed little-endian fields of the figure files, read through the bounded unsigned readers.
namespace tarnveil::FigureBytes {

inline std::int32_t s16(std::int64_t at, ByteView b) {
    return static_cast<std::int16_t>(readU16LE(at, b));
}
inline std::int32_t s32(std::int64_t at, ByteView b) {
    return static_cast<std::int32_t>(readU32LE(at, b));
}

} // namespace tarnveil::FigureBytes
