#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/data/FormatError.hpp"

namespace tarnveil {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// Throws "read of <count> bytes at <offset> outside <size>-byte buffer" unless the read fits;
// gives the index just past the read.
std::int64_t checkRange(std::int64_t offset, std::int64_t count, ByteView buffer);
[[noreturn]] void throwRangeError(std::int64_t offset, std::uint64_t count, std::size_t size);

std::uint32_t readU32LE(std::int64_t offset, ByteView buffer);
std::uint32_t readU32BE(std::int64_t offset, ByteView buffer);
std::uint16_t readU16LE(std::int64_t offset, ByteView buffer);
std::uint16_t readU16BE(std::int64_t offset, ByteView buffer);
std::uint8_t readU8(std::int64_t offset, ByteView buffer);

// Two's-complement fields, through the same checks.
inline std::int16_t readI16LE(std::int64_t offset, ByteView buffer) {
    return static_cast<std::int16_t>(readU16LE(offset, buffer));
}
inline std::int32_t readI32LE(std::int64_t offset, ByteView buffer) {
    return static_cast<std::int32_t>(readU32LE(offset, buffer));
}

// Bytes from `from` up to the first zero byte or `to`, clamped to the buffer; never throws.
std::string cString(std::int64_t from, std::int64_t to, ByteView buffer);

// Offset of the first occurrence of `tag`; throws "tag <tag> not found".
std::int64_t findTag(const std::string& tag, ByteView buffer);

// One character per byte (ISO 8859-1).
std::string decodeLatin1(ByteView bytes);
std::string decodeLatin1Slice(ByteView bytes, std::int64_t start, std::int64_t end);

inline ByteView byteView(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

} // namespace tarnveil
