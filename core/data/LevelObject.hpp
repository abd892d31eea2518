#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/data/Bytes.hpp"

namespace tarnveil {

// One object record of a level file: the chunk id and the fields every reader of levels shares.
struct LevelObject {
    std::string tag;
    std::string name;                                    // bytes 0-8 up to the first zero byte
    std::array<std::int64_t, 3> pos{};                   // signed 32-bit x, y, z at 9
    Bytes raw;                                           // the whole record
    std::optional<std::array<std::int64_t, 3>> pos2;     // at 33; not for cameras, nor records under 45 bytes
    std::optional<std::int64_t> flag;                    // cameras only, from here on
    std::optional<std::vector<std::int64_t>> rotation;   // three rows of three, 256 = 1.0
    std::optional<std::vector<std::int64_t>> vec;
    std::optional<std::vector<std::int64_t>> extra;      // four 32-bit values, then two 16-bit ones

    bool operator==(const LevelObject&) const = default;
};

namespace LevelObjects {

// The objects of a level file in file order; "VERS" chunks are skipped. Throws "not an IFF FORM" and the
// range text for a record too short for its fields.
std::vector<LevelObject> load(ByteView data);

} // namespace LevelObjects
} // namespace tarnveil
