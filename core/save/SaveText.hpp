#pragma once

// Character classes of the text inside saved-game members (DEF files, log lists, names).
namespace tarnveil::SaveText {

// Space, TAB, LF, VT, FF, CR.
bool isSpace(char c);
bool isDigit(char c);

} // namespace tarnveil::SaveText
