/*
 * Converts numbers and text to bytes and writes them into existing buffers. The writers come in
 * two kinds that differ in how they treat a field outside the buffer: the patch functions return
 * false, while the put functions go through checkRange first. Both kinds leave the buffer's size
 * as it is.
 */
#include "core/save/SaveBytes.hpp"

#include <algorithm>

namespace tarnveil {

Bytes leBytes(std::int64_t value, std::int64_t width) {
    Bytes out(static_cast<std::size_t>(std::max<std::int64_t>(width, 0)));
    const auto bits = static_cast<std::uint64_t>(value);
    // From the ninth byte on the shift would reach 64 bits, which C++ leaves undefined, so the
    // sign is filled in instead. For 300 in two bytes the result is 2C 01.
    for (std::size_t k = 0; k < out.size(); ++k)
        out[k] = k < 8 ? static_cast<std::uint8_t>(bits >> (8 * k)) : (value < 0 ? 0xFF : 0x00);
    return out;
}

Bytes beBytes32(std::int64_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    return {static_cast<std::uint8_t>(bits >> 24), static_cast<std::uint8_t>(bits >> 16),
            static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits)};
}

Bytes latin1Bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes zeroPadded(ByteView bytes, std::int64_t length) {
    Bytes out(static_cast<std::size_t>(std::max<std::int64_t>(length, 0)), 0);
    std::copy_n(bytes.begin(), std::min(bytes.size(), out.size()), out.begin());
    return out;
}

std::uint64_t readLEOrZero(ByteView buffer, std::int64_t offset, int width) {
    // Subtracting the width from the size avoids the overflow that offset + width could cause with
    // a huge offset.
    if (offset < 0 || width < 0 || offset > static_cast<std::int64_t>(buffer.size()) - width) return 0;
    std::uint64_t v = 0;
    for (int k = width - 1; k >= 0; --k) v = v << 8 | buffer[static_cast<std::size_t>(offset + k)];
    return v;
}

bool patchBytes(Bytes& buffer, std::int64_t offset, ByteView bytes) {
    const auto size = static_cast<std::int64_t>(buffer.size());
    const auto count = static_cast<std::int64_t>(bytes.size());
    // An offset equal to the size passes only when there are no bytes to write.
    if (offset < 0 || offset > size || count > size - offset) return false;
    std::copy(bytes.begin(), bytes.end(), buffer.begin() + offset);
    return true;
}

bool patchLE(Bytes& buffer, std::int64_t offset, std::int64_t value, std::int64_t width) {
    return patchBytes(buffer, offset, leBytes(value, width));
}

void putBytes(Bytes& buffer, std::int64_t offset, ByteView bytes) {
    checkRange(offset, std::int64_t(bytes.size()), buffer);
    std::copy(bytes.begin(), bytes.end(), buffer.begin() + offset);
}

void putLE(Bytes& buffer, std::int64_t offset, std::int64_t value, std::int64_t width) {
    checkRange(offset, width, buffer);
    const Bytes bytes = leBytes(value, width);
    std::copy(bytes.begin(), bytes.end(), buffer.begin() + offset);
}

} // namespace tarnveil
