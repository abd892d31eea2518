/*
 * Reads the fixed 449-byte layout into fields and writes the fields back over a copy of the
 * original bytes. The constructor keeps those bytes in raw, and encode starts from them, so
 * offsets used in one have to match the other.
 */
#include "core/save/Misc.hpp"

#include <algorithm>

#include "core/save/SaveBytes.hpp"

namespace tarnveil {

namespace {

struct NameField {
    std::int64_t offset, width;
};
constexpr NameField kSaveName{0, 13}, kLevel{13, 13}, kCamera{26, 9};
// 100 handles of 4 bytes fill offsets 45 to 444, right up to objA at 445.
constexpr std::int64_t kSerials = 45;

std::string readName(ByteView raw, NameField f) { return cString(f.offset, f.offset + f.width, raw); }

void writeName(Bytes& out, NameField f, const std::string& value) {
    // An unchanged name leaves its field untouched; rewriting it would zero the bytes behind the
    // NUL.
    if (readName(out, f) == value) return;
    // One byte is kept for the NUL, so the 9-byte camera field takes at most 8 characters.
    Bytes field = latin1Bytes(value.substr(0, static_cast<std::size_t>(f.width - 1)));
    patchBytes(out, f.offset, zeroPadded(field, f.width));
}

} // namespace

Misc::Misc(ByteView bytes) {
    if (static_cast<std::int64_t>(bytes.size()) != size) throw FormatError("MISC.DAT must be 449 bytes");
    const ByteView raw = bytes;
    Misc& m = *this;
    m.raw.assign(raw.begin(), raw.end());
    m.saveName = readName(raw, kSaveName);
    m.level = readName(raw, kLevel);
    m.camera = readName(raw, kCamera);
    m.flag50bd = readU8(35, raw);
    m.autoCamera = readU8(36, raw);
    m.zero1 = readU16LE(37, raw);
    m.zero2 = readU16LE(39, raw);
    m.nextSerial = readU32LE(41, raw);
    m.serials.reserve(serialCount);
    for (std::int64_t i = 0; i < serialCount; ++i) m.serials.push_back(readU32LE(kSerials + 4 * i, raw));
    m.objA = readU16LE(445, raw);
    m.objB = readU16LE(447, raw);
}

Misc Misc::create(const std::string& saveName, const std::string& level, const std::string& camera) {
    Misc m{Bytes(size, 0)};
    m.saveName = saveName;
    m.level = level;
    m.camera = camera;
    return m;
}

Bytes Misc::encode() const {
    Bytes out = zeroPadded(raw, size);
    writeName(out, kSaveName, saveName);
    writeName(out, kLevel, level);
    writeName(out, kCamera, camera);
    patchLE(out, 35, flag50bd, 1);
    patchLE(out, 36, autoCamera, 1);
    patchLE(out, 37, zero1, 2);
    patchLE(out, 39, zero2, 2);
    patchLE(out, 41, nextSerial, 4);
    // Surplus serials are dropped; with fewer than 100, the remaining slots keep their bytes from
    // raw.
    const auto kept = std::min<std::int64_t>(static_cast<std::int64_t>(serials.size()), serialCount);
    for (std::int64_t i = 0; i < kept; ++i) patchLE(out, kSerials + 4 * i, serials[static_cast<std::size_t>(i)], 4);
    patchLE(out, 445, objA, 2);
    patchLE(out, 447, objB, 2);
    return out;
}

} // namespace tarnveil
