#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/data/Bytes.hpp"

namespace tarnveil {

struct FlexEntry {
    std::int64_t index = 0;
    std::int64_t offset = 0;
    std::int64_t size = 0;
    std::string name;                 // empty for entries of 8 bytes or fewer
    std::optional<std::int64_t> depth; // only for 21-byte entries; a stored 0 reads as 99999

    bool operator==(const FlexEntry&) const = default;
};

// A Flex archive: a 128-byte header, then a directory of (offset, size[, name[, depth]]) entries.
class Flex {
public:
    Flex() = default;
    // Parses the header and the directory; throws FormatError with the range text.
    explicit Flex(Bytes data);

    const Bytes& data() const { return data_; }
    const std::vector<FlexEntry>& entries() const { return entries_; }

    // The entry's bytes clamped to the file; never throws.
    Bytes bytes(const FlexEntry& entry) const;
    ByteView view(const FlexEntry& entry) const;

private:
    Bytes data_;
    std::vector<FlexEntry> entries_;
};

} // namespace tarnveil
