#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/script/ScriptSymbols.hpp"

namespace tarnveil::fixtures {

class TempGameFolder;

// The definition files of a game's "SCRIPT" folder.
struct ScriptDefsWriter {
    std::vector<std::pair<std::string, std::string>> defines; // "_NAME value" lines of DEFINES.DEF
    std::vector<std::pair<std::string, std::string>> vars;    // "_NAME = value" lines of VARS.DEF
    std::vector<std::string> sounds;                          // SOUNDS.DEF
    std::vector<std::string> sounds2;                         // SOUNDS2.DEF

    ScriptDefsWriter& define(std::string name, std::string value);
    ScriptDefsWriter& var(std::string name, std::string value);

    // Writes the four files, each opened by a comment line as the game's are.
    void write(TempGameFolder& folder) const;
    // The name lists a game folder with these files gives (the code tables included).
    ScriptSymbols symbols() const;
};

// Writes "SCRIPT/<LEVEL>.LVL" naming the scripts, one per line.
void writeLevelList(TempGameFolder& folder, const std::string& level, const std::vector<std::string>& scripts);

} // namespace tarnveil::fixtures
