#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "core/data/Bytes.hpp"
#include "core/data/GameFolder.hpp"

namespace tarnveil {

// Everything needed to turn the codes and indices of a tokenised script back into names:
// the fixed statement and function tables and the name lists of the definition files.
struct ScriptSymbols {
    struct CodeName {
        int code;
        const char* name;
    };

    std::vector<std::string> variables; // "SCRIPT/VARS.DEF", index = position
    std::vector<std::string> defines;   // "SCRIPT/DEFINES.DEF"
    std::vector<std::string> sounds;    // "SCRIPT/SOUNDS.DEF" then "SCRIPT/SOUNDS2.DEF"
    std::map<int, std::string> functions;
    std::map<int, std::string> statements;

    // The code tables alone, with empty name lists.
    ScriptSymbols();
    // Reads the four definition files; throws FormatError "SCRIPT/<file> not found in <folder>".
    explicit ScriptSymbols(const GameFolder& game);

    static std::span<const CodeName> statementTable(); // 145 entries
    static std::span<const CodeName> functionTable();  // 80 entries

    // The names of a definition file, one per line that starts with a letter or "_", in line order.
    static std::vector<std::string> readNames(ByteView bytes);
};

// Reads "SCRIPT/<file>" of the game folder; a missing file gives FormatError "SCRIPT/<file> not found in <folder>".
Bytes readScriptFile(const GameFolder& game, const std::string& file);

} // namespace tarnveil
