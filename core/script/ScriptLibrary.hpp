#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/data/GameFolder.hpp"
#include "core/script/ScriptDetokenizer.hpp"

namespace tarnveil {

// Every script of a game folder, detokenised once, and the script lists of the levels.
class ScriptLibrary {
public:
    // Throws FormatError for a missing definition file or script, or the read error of a file.
    explicit ScriptLibrary(GameFolder game);

    const GameFolder& game() const { return game_; }
    // In the order of the folder listing.
    const std::vector<std::shared_ptr<const DecodedScript>>& scripts() const { return scripts_; }
    // Keyed by lower-case name; of two scripts with one key the later wins.
    const std::map<std::string, std::shared_ptr<const DecodedScript>>& byName() const { return byName_; }

    // The script of that name, letter case ignored; null when there is none.
    std::shared_ptr<const DecodedScript> script(const std::string& name) const;
    // The ".scr" names of "SCRIPT/<LEVEL>.LVL" in file order; throws FormatError when the list is missing.
    std::vector<std::string> levelScripts(const std::string& level) const;

private:
    GameFolder game_;
    std::vector<std::shared_ptr<const DecodedScript>> scripts_;
    std::map<std::string, std::shared_ptr<const DecodedScript>> byName_;
};

} // namespace tarnveil
