#pragma once

#include <cstddef>
#include <string>

#include "core/script/ScriptDefs.hpp"
#include "core/script/ScriptSymbols.hpp"

namespace tarnveil::fixtures {

// A synthetic script corpus for the script benchmarks: 400 variables, 300 defines, 200 sounds, and text in the
// game's shapes (headers, labels, conditions, switches, calls, strings, comments, timelines).
ScriptSymbols corpusSymbols();
ScriptDefs corpusDefs();
std::string corpusText(std::size_t bytes);

} // namespace tarnveil::fixtures
