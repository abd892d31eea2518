#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "core/data/GameFolder.hpp"

namespace tarnveil {

// The game's named script constants ("DEFINES.DEF") and the initial values of its globals ("VARS.DEF"),
// keyed by lower-case name with the leading "_". Shared by the parser and the interpreter.
class ScriptDefs {
public:
    ScriptDefs() = default;
    // Throws FormatError "SCRIPT/DEFINES.DEF not found in <folder>" (or VARS.DEF), or the read error.
    explicit ScriptDefs(const GameFolder& game);

    std::map<std::string, std::int64_t, std::less<>> consts;
    std::map<std::string, std::int64_t, std::less<>> vars;
    // The last call-site number handed out; the expression parser draws from it.
    std::int64_t nextCallID = 0;

private:
    void readDefines(ByteView bytes);
    void readVars(ByteView bytes);
};

} // namespace tarnveil
