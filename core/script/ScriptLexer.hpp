#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/data/GameText.hpp"

namespace tarnveil {

// One logical line of a decoded script: comment gone, trimmed, strings joined across file lines.
struct Line {
    std::int64_t no = 0;                // file line (from 1) on which it begins
    std::string text;                   // never empty
    std::optional<std::int64_t> defid;  // definitions in all earlier lines, when this line holds one
    std::int64_t col0 = 0;              // white-space bytes removed from its start
};

struct Tok {
    enum class Kind { num, str, ident, op, end };
    Kind kind = Kind::end;
    std::string s;      // for str: the bytes between the quotes
    std::int64_t n = 0; // for num: the value (0 when it does not fit)
    bool sp = false;    // white space skipped just before it
    std::int64_t pos = 0;

    bool isOp(std::string_view text) const { return kind == Kind::op && s == text; }
    // An identifier whose upper-case text is `upper`.
    bool isIdent(std::string_view upper) const { return kind == Kind::ident && GameText::equalsIgnoringCase(s, upper); }
};

namespace ScriptLexer {

struct Lines {
    std::vector<Line> lines;
    std::int64_t defCount = 0;
    // A string left open at the end of the file swallows the lines after it: where it opened.
    std::optional<std::pair<std::int64_t, std::string>> unclosed;
};

Lines splitLines(std::string_view text);
std::vector<Tok> tokenize(std::string_view text, std::int64_t base);
// The opening byte ("{" or "[") and the rest of a block header line.
std::optional<std::pair<char, std::string>> blockHeader(std::string_view text);
bool isBracketPair(std::string_view text);

// Character classes of the parser, looked up in one table because the lexer asks for every byte.
struct CharClasses {
    bool space[256];
    bool word[256];
};
extern const CharClasses kCharClasses;
inline bool isSpace(char c) { return kCharClasses.space[static_cast<unsigned char>(c)]; }
inline bool isWordChar(char c) { return kCharClasses.word[static_cast<unsigned char>(c)]; }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
// A decimal integer with an optional "-" that fits 64 bits, and nothing else.
std::optional<std::int64_t> parseDecimal(std::string_view text);

// The fixed name sets, built once and only read afterwards.
const std::unordered_set<std::string>& statementNames();
const std::unordered_set<std::string>& functionNames();
const std::unordered_map<std::string, std::string>& statementCodes(); // one-character code text → name
bool isKeyword(std::string_view text); // AND OR THEN IN NOTIN ELSE, in any letter case
bool isComparisonOp(std::string_view op);
bool isAssignOp(std::string_view op);
bool isMotionStatement(std::string_view upper);

} // namespace ScriptLexer

} // namespace tarnveil
