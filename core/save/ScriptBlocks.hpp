#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/data/GameFolder.hpp"

namespace tarnveil {

// One block opener found in script source text.
struct ScriptOpener {
    std::size_t start = 0; // offset of the "[", "{" or ":"
    char opener = 0;
    std::string name;      // the word after it, or "#<position>" when there is none

    bool operator==(const ScriptOpener&) const = default;
};

// The block openers of a script source, left to right. Strings and "//" comments are stepped over;
// a ":" with a digit on either side (a time such as 10:30) opens nothing.
std::vector<ScriptOpener> scanBlockOpeners(std::string_view text);

// The block names of the script source "SCRIPT/<name>"; empty when it is missing or unreadable.
std::vector<std::string> scriptBlocks(const std::string& name, const GameFolder& game);

} // namespace tarnveil
