/*
 * Reads a Flex archive's directory and hands out the bytes of its entries. The constructor takes
 * over the file's bytes and checks that the directory fits before reserving room for it. Entry
 * ranges are not checked there; view() clamps them at each access, and bytes() copies what view()
 * returns. A view points into the archive's own data and must not outlive it.
 */
#include "core/data/Flex.hpp"

#include <algorithm>

namespace tarnveil {

namespace {
constexpr std::int64_t kDirectoryStart = 128;
}

Flex::Flex(Bytes data) : data_(std::move(data)) {
    const ByteView d(data_);
    const std::uint32_t count = readU32LE(84, d);
    const std::uint32_t mark = readU32LE(88, d);
    const std::uint32_t esz = mark == 6 ? readU32LE(96, d) : 8;

    // A lying count must not make us walk billions of overlapping entries: the whole directory has to fit first.
    const std::uint64_t stride = std::max<std::uint32_t>(esz, 8);
    const std::uint64_t need = std::uint64_t(count) * stride;
    // The size is compared with the start first, because the unsigned subtraction would wrap for a
    // shorter file.
    if (need > 0 && (d.size() < std::uint64_t(kDirectoryStart) || need > d.size() - kDirectoryStart))
        throwRangeError(kDirectoryStart, need, d.size());

    entries_.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::int64_t base = kDirectoryStart + std::int64_t(i) * esz;
        FlexEntry entry;
        entry.index = i;
        if (esz == 21) {
            const std::uint32_t word = readU32LE(base + 17, d);
            entry.depth = word == 0 ? 99999 : std::int64_t(std::int32_t(word));
        }
        entry.offset = readU32LE(base, d);
        entry.size = readU32LE(base + 4, d);
        if (esz >= 9) entry.name = cString(base + 8, base + esz, d);
        entries_.push_back(std::move(entry));
    }
}

ByteView Flex::view(const FlexEntry& entry) const {
    const auto size = static_cast<std::int64_t>(data_.size());
    const std::int64_t lo = std::clamp<std::int64_t>(entry.offset, 0, size);
    // In a 100-byte file, offset 90 with size 20 yields 10 bytes, and offset 150 yields none.
    const std::int64_t hi = std::clamp<std::int64_t>(entry.offset + entry.size, lo, size);
    return ByteView(data_).subspan(static_cast<std::size_t>(lo), static_cast<std::size_t>(hi - lo));
}

Bytes Flex::bytes(const FlexEntry& entry) const {
    const ByteView v = view(entry);
    return Bytes(v.begin(), v.end());
}

} // namespace tarnveil
