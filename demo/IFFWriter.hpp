#pragma once

#include <string>
#include <vector>

#include "core/data/Bytes.hpp"

namespace tarnveil::fixtures {

// One IFF chunk or container, written with big-endian sizes and a pad byte after odd sizes.
struct IFFChunk {
    std::string id;           // four characters
    std::string type;         // containers ("FORM", "CAT ", "LIST") only
    Bytes data;               // plain chunks only
    std::vector<IFFChunk> children;

    static IFFChunk plain(std::string id, Bytes data);
    static IFFChunk form(std::string type, std::vector<IFFChunk> children);
    static IFFChunk container(std::string id, std::string type, std::vector<IFFChunk> children);

    Bytes build() const;
};

} // namespace tarnveil::fixtures
