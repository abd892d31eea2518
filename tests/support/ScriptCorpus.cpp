/*
 * Generates symbol tables and script text from plain counters, so equal sizes give equal text and
 * benchmark runs can be compared. The numbered names in the text wrap around at the sizes of the
 * tables, which keeps each of them defined.
 */
#include "tests/support/ScriptCorpus.hpp"

namespace tarnveil::fixtures {

ScriptSymbols corpusSymbols() {
    ScriptSymbols s;
    for (int i = 0; i < 400; ++i) s.variables.push_back("_VAR" + std::to_string(i));
    for (int i = 0; i < 300; ++i) s.defines.push_back("_DEF" + std::to_string(i));
    for (int i = 0; i < 200; ++i) s.sounds.push_back("SND" + std::to_string(i));
    return s;
}

// Keys are in lower case here, while the symbols and the text spell the same names in upper case.
ScriptDefs corpusDefs() {
    ScriptDefs defs;
    for (int i = 0; i < 400; ++i) defs.vars["_var" + std::to_string(i)] = 0;
    for (int i = 0; i < 300; ++i) defs.consts["_def" + std::to_string(i)] = i;
    return defs;
}

// Adds whole blocks until the size is reached, so the text can run past it by up to one block with
// its timeline; a size of 0 gives an empty text.
std::string corpusText(std::size_t bytes) {
    std::string text;
    for (int block = 0; text.size() < bytes; ++block) {
        const std::string b = std::to_string(block);
        text += "{BLOCK" + b + "\n";
        text += "  LOCALVAR ~0 = 0\n";
        text += ":LOOP" + b + "\n";
        // The moduli must match the table sizes above: block 450 uses _VAR50 and _DEF150, and
        // SND50 below.
        text += "  IF _VAR" + std::to_string(block % 400) + " == _DEF" + std::to_string(block % 300) +
                " THEN SETFLAG CURFIG.~3 2\n";
        text += "  ~1 = RANDOM 10 + COORDX PLAYER // pick a place\n";
        text += "  SOUND SND" + std::to_string(block % 200) + " \"speech " + b + "\"\n";
        text += "  SWITCH ~1\n  {\n  CASE 1: MOTION WALK FAST\n  CASE 2\n    ~0 += 1\n  DEFAULT:\n    BREAK\n  }\n";
        text += "  IF ~0 < 5 AND (GETFLAG _VAR1 3) THEN JUMP LOOP" + b + "\n";
        text += "  ELSE\n  {\n    WAIT 2 SECONDS\n  }\n";
        text += "}\n";
        text += "[TIMELINE" + b + "\n0:15 CAPTION \"hello\"\n1:00 MUSIC 3\n]\n";
    }
    return text;
}

} // namespace tarnveil::fixtures
