#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/data/Bytes.hpp"
#include "core/save/ClassNames.hpp"
#include "core/save/DefFile.hpp"
#include "core/save/LevelIff.hpp"
#include "core/save/Lists.hpp"
#include "core/save/Misc.hpp"
#include "core/save/ScriptDat.hpp"

namespace tarnveil {

// The member files of one unpacked saved game (or of the game's own start state, which has the same form).
struct SaveState {
    Misc misc;
    ScriptDat script;
    Lists lists;
    DefFile vars;
    DefFile sounds;
    std::map<std::string, LevelIff> levels; // by file name without ".IFF", letter case as found

    static SaveState load(const std::filesystem::path& directory, const ClassNames* classNames = nullptr);

    std::map<std::string, Bytes> files() const;
    // Writes every file whole; files already there that the set does not name stay.
    void write(const std::filesystem::path& folder) const;

    // The objects of the current level's copy; empty when there is none.
    std::vector<LevelIff::Object> levelObjects() const;
    // "-" for 0, "<tag> <name>" for an object of the current level, else the number itself.
    std::string describeObj(std::int64_t index) const;

    bool operator==(const SaveState&) const = default;
};

} // namespace tarnveil
