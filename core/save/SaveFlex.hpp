#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/data/Bytes.hpp"

namespace tarnveil {

struct SaveFlexEntry {
    Bytes data;
    Bytes tail; // the index record's bytes after offset and size; the archive's user gives them meaning

    bool operator==(const SaveFlexEntry&) const = default;
};

// A saved-game Flex archive held whole in memory, so that what we do not interpret is written back as read.
struct SaveFlex {
    static constexpr std::array<std::uint8_t, 4> magic{0x00, 0x1A, 0xA1, 0xA1};
    // Header comment of archives that carry no picture.
    static const std::string plainComment;

    Bytes hdr;                                     // the 128 header bytes
    std::vector<SaveFlexEntry> entries;            // index order
    std::int64_t esz = 8;                          // index record size, at least 8 when there are entries
    std::optional<std::vector<std::int64_t>> order; // data order in the file when it is not index order

    // Sum of the 16-bit words at 0, 4, …, 124 except the one at 100, modulo 65536.
    static std::uint16_t checksum(ByteView header);
    static SaveFlex parse(ByteView bytes);
    // A fresh archive with the comment (at most 80 bytes) in its header.
    static SaveFlex create(ByteView comment, std::int64_t esz, std::vector<SaveFlexEntry> entries);

    Bytes encode() const;

    bool operator==(const SaveFlex&) const = default;
};

} // namespace tarnveil
