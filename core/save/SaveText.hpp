#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Character classes and numbers of the text inside saved-game members (DEF files, log lists, names).
namespace tarnveil::SaveText {

// Space, TAB, LF, VT, FF, CR.
bool isSpace(char c);
bool isDigit(char c);
// A to Z, a to z, 0 to 9 and "_".
bool isAsciiWordChar(char c);
// A run of decimal digits with its sign applied; none when empty, not all digits or beyond 64 bits.
std::optional<std::int64_t> signedDecimal(std::string_view digits, bool negative);

} // namespace tarnveil::SaveText
