#pragma once

#include <string>
#include <string_view>

#include "core/script/ScriptValue.hpp"

namespace tarnveil {

class World;

// The canonical text of the game state that World::stateDigest hashes, and its pieces.
namespace StateText {

// The whole text, one line per record, each ended by a line feed (game text still single-byte).
std::string of(const World& world);

// The shortest text that reads back as the same double, always with a decimal point: 0.0, -0.0, 12.0, 100.5.
// Outside 0.0001 ... 2^53 the exponent form 1e-05, 1e+16; "inf", "-inf" and "nan" for the rest.
std::string number(double value);
// In double quotes; backslash before ", ' and \, tab, line feed and carriage return as \t, \n, \r, other
// control characters as \u{hex}.
std::string quoted(std::string_view text);
// int(3), str("AB"), list([TarnveilCore.ScriptValue.int(1)]).
std::string plain(const ScriptValue& value);

} // namespace StateText

} // namespace tarnveil
