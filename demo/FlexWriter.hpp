#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/data/Bytes.hpp"

namespace tarnveil::fixtures {

// Builds Flex archives: 128-byte header, directory, then the entries' data in order.
struct FlexWriter {
    struct Entry {
        Bytes data;
        std::string name;
        std::optional<std::int32_t> depth; // written only with 21-byte entries
        bool empty = false;                // an unused slot: offset 0, size 0
    };

    std::vector<Entry> entries;
    std::uint32_t entrySize = 8; // 8 writes the plain layout; anything else sets mark 6 and stores the size at 96
    std::string comment = "Tarnveil fixture archive";

    FlexWriter& add(Bytes data, std::string name = {}, std::optional<std::int32_t> depth = std::nullopt);
    FlexWriter& addEmpty();
    Bytes build() const;
};

} // namespace tarnveil::fixtures
