#pragma once

#include <cstdint>
#include <string>

#include "core/data/Bytes.hpp"

// Byte helpers every saved-game writer shares.
namespace tarnveil {

// The `width` low bytes of `value`, least significant first; bytes past the eighth repeat the sign.
Bytes leBytes(std::int64_t value, std::int64_t width);
// The four low bytes of `value`, most significant first (IFF chunk sizes).
Bytes beBytes32(std::int64_t value);
// One byte per character: game text is already one Latin-1 byte per char.
Bytes latin1Bytes(const std::string& text);
// The bytes cut to `length` or extended with zero bytes.
Bytes zeroPadded(ByteView bytes, std::int64_t length);

// The unsigned little-endian field of `width` (at most 8) bytes at `offset`; 0 when it does not lie inside the buffer.
std::uint64_t readLEOrZero(ByteView buffer, std::int64_t offset, int width);

// Overwrites `width` bytes at `offset` with leBytes(value, width); false, with nothing written,
// when the field does not lie inside the buffer.
bool patchLE(Bytes& buffer, std::int64_t offset, std::int64_t value, std::int64_t width);
// Overwrites bytes at `offset` with `bytes`; false, with nothing written, when they do not fit.
bool patchBytes(Bytes& buffer, std::int64_t offset, ByteView bytes);

// As patchBytes and patchLE where the record must hold the field: a short one gives the byte reader's error.
void putBytes(Bytes& buffer, std::int64_t offset, ByteView bytes);
void putLE(Bytes& buffer, std::int64_t offset, std::int64_t value, std::int64_t width);

} // namespace tarnveil
