#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/data/Bytes.hpp"
#include "core/save/ObjRec.hpp"

namespace tarnveil {

// A saved game's copy of a level's object file: an IFF FORM of one chunk per object plus "VERS",
// kept chunk by chunk so that it is written back byte for byte.
struct LevelIff {
    struct Chunk {
        std::string id;
        Bytes data;
        Bytes pad; // the pad byte behind odd-sized data as read, or empty

        bool operator==(const Chunk&) const = default;
    };

    // Every chunk but "VERS".
    struct Object {
        std::string tag;
        std::string name; // the first 9 bytes up to a NUL
        Bytes raw;

        bool operator==(const Object&) const = default;
    };

    Bytes formType;
    std::vector<Chunk> chunks;
    Bytes trailer;         // bytes after the FORM's end
    bool shortPad = false; // the FORM size counts the last chunk's pad byte, which the file lacks

    static LevelIff parse(ByteView bytes);
    Bytes encode() const;

    std::vector<Object> objects() const;
    // Each object with its decoded record when its tag is one ObjRec decodes; a decoding failure passes on.
    std::vector<std::pair<Object, std::optional<ObjRec>>> records() const;

    bool operator==(const LevelIff&) const = default;
};

} // namespace tarnveil
