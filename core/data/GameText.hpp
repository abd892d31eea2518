#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

// Game text is single-byte ISO 8859-1. Letters fold within Latin-1: à-þ ↔ À-Þ (not ÷/×);
// ß, ÿ and µ have no single-byte upper case and stay as they are.
namespace tarnveil::GameText {

char upper(char c);
char lower(char c);
std::string upper(std::string_view s);
std::string lower(std::string_view s);
bool equalsIgnoringCase(std::string_view a, std::string_view b);
// Whether `text` upper-cased is exactly `wanted`, without making the upper-cased copy.
bool upperIs(std::string_view text, std::string_view wanted);

// File names on disk are compared folding ASCII letters only: the bytes may be UTF-8.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

// Character classes of the game's text readers, as Python 3 classifies Latin-1 characters.
bool isSpace(char c);     // str.isspace
bool isWordChar(char c);  // regular-expression \w: isalnum or "_"
bool isLineBreak(char c); // str.splitlines breaks within Latin-1 that the readers honour
// ASCII only, for names in tables and saves: A to Z, a to z, 0 to 9 and "_".
bool isAsciiWordChar(char c);
// The first index from `at` that holds no space or TAB (the text's size when there is none).
std::size_t skipBlanks(std::string_view text, std::size_t at);
// The parts one after the other. g++ 12 warns falsely (-Wrestrict) on a literal added to a temporary string.
std::string concat(std::initializer_list<std::string_view> parts);

std::string latin1ToUtf8(std::string_view s);
// Characters outside Latin-1 become "?".
std::string utf8ToLatin1(std::string_view s);
// The next character of UTF-8 text from `at`, which moves past it. Overlong forms, surrogates, values above
// U+10FFFF and cut sequences are not characters: none, and `at` moves past their first byte alone.
std::optional<char32_t> nextUtf8(std::string_view text, std::size_t& at);
// Well-formed UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view text);

} // namespace tarnveil::GameText
