#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/data/Bytes.hpp"
#include "core/data/GameFolder.hpp"

namespace tarnveil {

struct DefItem {
    std::string name;
    std::int64_t value = 0;

    bool operator==(const DefItem&) const = default;
};

// A saved ".DEF" member ("VARS.DEF", "SOUNDS.DEF"): one named block of named numbers, with whatever
// stood in front of it kept as it was.
struct DefFile {
    Bytes head;
    std::string kind;
    std::vector<DefItem> items; // file order; a name may repeat

    static DefFile parse(ByteView bytes);
    Bytes encode() const;
    // For a repeated name the later value wins.
    std::map<std::string, std::int64_t> values() const;

    bool operator==(const DefFile&) const = default;
};

// The script variables with their starting values, from the game's "SCRIPT/VARS.DEF", names in upper case.
std::vector<DefItem> defaultVars(const GameFolder& game);

} // namespace tarnveil
