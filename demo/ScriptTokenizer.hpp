#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/data/Bytes.hpp"
#include "core/script/ScriptDetokenizer.hpp"
#include "core/script/ScriptSymbols.hpp"

namespace tarnveil::fixtures {

class TempGameFolder;

// Script text in, the game's token bytes out: statement names at the start of a line (and after "THEN ")
// become their code byte, function names, variables, defines and sounds their marker and index pair,
// ~n locals and CURITEM/CURFIG/PLAYER/ENEMY.~n object locals their encoded forms. Strings and comments
// stay as written. Decoding the result gives the text back, except that runs of spaces after a coded
// name shrink to one and trailing spaces go. A line whose first word is a single character with a
// statement code followed by a space (such as "a = 1") reads back as that statement, as in the game.
Bytes tokenizeScript(std::string_view text, const ScriptSymbols& symbols);

// The index pair of a marker: two high bytes holding n (0-8191).
Bytes tokenPair(int n);

// The text as the game would store it and the detokenizer give it back: ready for ScriptVM::load.
std::shared_ptr<const DecodedScript> decodeScriptText(std::string_view text, const ScriptSymbols& symbols,
                                                      const std::string& name = "TEST.scr");

// Writes "SCRIPT/<file>" holding the tokenised text.
void writeScript(TempGameFolder& folder, const std::string& file, std::string_view text, const ScriptSymbols& symbols);

} // namespace tarnveil::fixtures
