#pragma once

// Character classes of the text inside saved-game members (DEF files, log lists, names).
namespace tarnveil::SaveText {

// Space, TAB, LF, VT, FF, CR.
bool isSpace(char c);
bool isDigit(char c);
// A to Z, a to z, 0 to 9 and "_".
bool isAsciiWordChar(char c);

} // namespace tarnveil::SaveText
