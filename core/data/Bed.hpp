#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/data/Bytes.hpp"

namespace tarnveil {

// A figure description file: "KEY = PART+PART ; comment" lines. Malformed lines are skipped silently.
struct Bed {
    std::map<std::string, std::vector<std::string>> entries;

    static Bed fromText(std::string_view text);
    static Bed fromData(ByteView data);
};

} // namespace tarnveil
