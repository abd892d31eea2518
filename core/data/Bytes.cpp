/*
 * Bounds-checked reads of integers, strings and tags from byte buffers. The integer readers pass
 * through checkRange before they index, so a bad offset ends in a FormatError; the string slices
 * clamp their bounds instead.
 */
#include "core/data/Bytes.hpp"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace tarnveil {

// Takes an unsigned count and throws without checking, for callers that have already found the
// read out of range.
void throwRangeError(std::int64_t offset, std::uint64_t count, std::size_t size) {
    char text[128];
    std::snprintf(text, sizeof text, "read of %" PRIu64 " bytes at %" PRId64 " outside %zu-byte buffer", count,
                  offset, size);
    throw FormatError(text);
}

std::int64_t checkRange(std::int64_t offset, std::int64_t count, ByteView buffer) {
    const auto size = static_cast<std::int64_t>(buffer.size());
    // Comparing count with size - offset avoids the overflow that offset + count could cause. An
    // empty read exactly at the end is allowed.
    if (offset < 0 || count < 0 || offset > size || count > size - offset) {
        char text[128];
        std::snprintf(text, sizeof text, "read of %" PRId64 " bytes at %" PRId64 " outside %zu-byte buffer", count,
                      offset, buffer.size());
        throw FormatError(text);
    }
    return offset + count;
}

std::uint32_t readU32LE(std::int64_t offset, ByteView b) {
    checkRange(offset, 4, b);
    auto o = static_cast<std::size_t>(offset);
    // Each byte is widened to unsigned before the shift, so a top byte of 0x80 or more does not
    // overflow a signed int. 78 56 34 12 reads as 0x12345678.
    return std::uint32_t(b[o]) | std::uint32_t(b[o + 1]) << 8 | std::uint32_t(b[o + 2]) << 16 |
           std::uint32_t(b[o + 3]) << 24;
}

std::uint32_t readU32BE(std::int64_t offset, ByteView b) {
    checkRange(offset, 4, b);
    auto o = static_cast<std::size_t>(offset);
    return std::uint32_t(b[o]) << 24 | std::uint32_t(b[o + 1]) << 16 | std::uint32_t(b[o + 2]) << 8 |
           std::uint32_t(b[o + 3]);
}

std::uint16_t readU16LE(std::int64_t offset, ByteView b) {
    checkRange(offset, 2, b);
    auto o = static_cast<std::size_t>(offset);
    return static_cast<std::uint16_t>(b[o] | b[o + 1] << 8);
}

std::uint16_t readU16BE(std::int64_t offset, ByteView b) {
    checkRange(offset, 2, b);
    auto o = static_cast<std::size_t>(offset);
    return static_cast<std::uint16_t>(b[o] << 8 | b[o + 1]);
}

std::uint8_t readU8(std::int64_t offset, ByteView b) {
    checkRange(offset, 1, b);
    return b[static_cast<std::size_t>(offset)];
}

std::string cString(std::int64_t from, std::int64_t to, ByteView buffer) {
    const auto size = static_cast<std::int64_t>(buffer.size());
    const std::int64_t lo = std::clamp<std::int64_t>(from, 0, size);
    // Using lo as the lower bound makes a reversed range empty.
    const std::int64_t hi = std::clamp<std::int64_t>(to, lo, size);
    std::string out;
    for (std::int64_t i = lo; i < hi && buffer[static_cast<std::size_t>(i)] != 0; ++i)
        out.push_back(static_cast<char>(buffer[static_cast<std::size_t>(i)]));
    return out;
}

std::int64_t findTag(const std::string& tag, ByteView buffer) {
    const ByteView needle = byteView(tag);
    // An empty tag is treated as not found instead of matching at offset 0.
    if (!needle.empty() && buffer.size() >= needle.size()) {
        auto it = std::search(buffer.begin(), buffer.end(), needle.begin(), needle.end());
        if (it != buffer.end()) return it - buffer.begin();
    }
    throw FormatError("tag " + tag + " not found");
}

std::string decodeLatin1(ByteView bytes) { return std::string(bytes.begin(), bytes.end()); }

// Both ends are clamped to the buffer, so a range outside it gives a shorter or empty string.
// Unlike cString, zero bytes are kept.
std::string decodeLatin1Slice(ByteView bytes, std::int64_t start, std::int64_t end) {
    const auto size = static_cast<std::int64_t>(bytes.size());
    const std::int64_t lo = std::clamp<std::int64_t>(start, 0, size);
    const std::int64_t hi = std::clamp<std::int64_t>(end, lo, size);
    return std::string(bytes.begin() + lo, bytes.begin() + hi);
}

} // namespace tarnveil
