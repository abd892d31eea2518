/*
 * Turns the text of a decoded script into logical lines, and a line into tokens, for the parser to
 * work on. splitLines goes over the whole text once: it cuts comments, joins strings that span
 * file lines and numbers the definitions. tokenize is called later on single lines, because
 * headers and tables are read as plain text instead. The character table is filled at start-up and
 * the name sets on first use, from the ScriptSymbols tables. No function here raises an error of
 * its own: odd input comes back as an empty optional, a plain operator token or the unclosed
 * field.
 */
#include "core/script/ScriptLexer.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "core/data/GameText.hpp"
#include "core/script/ScriptSymbols.hpp"

namespace tarnveil::ScriptLexer {

// Filled during static initialisation, so a global in another source file must not lex text in its
// own initialiser: it could run first and find the table still all false.
const CharClasses kCharClasses = [] {
    CharClasses classes{};
    for (int b = 0; b < 256; ++b) {
        classes.space[b] = GameText::isSpace(static_cast<char>(b));
        classes.word[b] = GameText::isWordChar(static_cast<char>(b));
    }
    return classes;
}();

std::optional<std::int64_t> parseDecimal(std::string_view text) {
    std::int64_t value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be consumed: "12a" stops at the "a" and gives nothing, as does a value
    // that does not fit 64 bits. from_chars takes a leading "-" but no "+" and no white space.
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

namespace {

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Definitions of a trimmed line. Closed strings count nothing; blanking them to two quotes would leave
// every look-ahead below seeing the same quote byte, so they are simply stepped over.
std::int64_t countDefinitions(std::string_view text) {
    std::int64_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            const std::size_t close = text.find('"', i + 1);
            if (close != std::string_view::npos) i = close;
        } else if (c == ':') {
            // A colon before a digit belongs to a time such as "1:30" and is not counted; ":start"
            // and the colon ending "CASE 3:" are.
            if (i + 1 == text.size() || !isDigit(text[i + 1])) ++count;
        } else if (c == '{') {
            // A brace counts when a name follows it, as in "{ main"; a lone "{" that opens a
            // statement body does not. A "[" counts whatever follows.
            std::size_t j = i + 1;
            while (j < text.size() && isSpace(text[j])) ++j;
            if (j < text.size() && (isAsciiLetter(text[j]) || text[j] == '_')) ++count;
        } else if (c == '[') {
            ++count;
        }
    }
    return count;
}

const char* const kTwoCharOps[] = {"++", "--", "+=", "-=", "*=", "/=", "==", "!=", "<=", ">=", "=<", "=>", "&&", "||"};

bool isTwoCharOp(char a, char b) {
    for (const char* op : kTwoCharOps)
        if (op[0] == a && op[1] == b) return true;
    return false;
}

} // namespace

Lines splitLines(std::string_view text) {
    Lines out;
    // Room for every file line at once: a script has tens of thousands, and growing by doubling moves them all.
    out.lines.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    std::string joined; // the text of a string that runs over several file lines
    bool joining = false;
    // Index in the joined text from which the quote and comment scan goes on; 0 for a fresh line.
    std::size_t scanFrom = 0;
    std::string_view firstPiece;
    std::int64_t no = 0;
    std::int64_t pieceNo = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t lf = text.find('\n', start);
        const std::string_view piece = text.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
        ++pieceNo;
        std::string_view current = piece;
        if (joining) {
            joined.push_back('\n');
            joined.append(piece);
            // Taken again after the append, which may have moved the buffer of the joined text.
            current = joined;
        } else {
            // A joined line keeps the number of the file line on which its string opened, so the
            // number is set just when a new line begins.
            no = pieceNo;
            scanFrom = 0;
        }
        // The scan resumes where the joined text left off, with the string still open: a file with an
        // unclosed quote is read in one linear pass.
        bool inString = joining;
        std::size_t cut = std::string_view::npos;
        for (std::size_t j = scanFrom; j < current.size(); ++j) {
            const char c = current[j];
            if (c == '"') {
                inString = !inString;
            } else if (!inString && c == '/' && j + 1 < current.size() && current[j + 1] == '/') {
                cut = j;
                break;
            }
        }
        if (cut == std::string_view::npos && inString) {
            if (!joining) {
                joined.assign(piece);
                firstPiece = piece;
            }
            joining = true;
            scanFrom = joined.size();
        } else {
            joining = false;
            if (cut != std::string_view::npos) current = current.substr(0, cut);
            // The comment is gone by now, so "WAIT 5 ;; // x" loses its space, then the
            // semicolons, then the space before them, and leaves "WAIT 5".
            std::size_t end = current.size();
            while (end > 0 && isSpace(current[end - 1])) --end;
            while (end > 0 && current[end - 1] == ';') --end;
            while (end > 0 && isSpace(current[end - 1])) --end;
            std::size_t begin = 0;
            while (begin < end && isSpace(current[begin])) ++begin;
            // Blank and comment-only lines are dropped here, though pieceNo has counted them, so
            // file line numbers stay right.
            if (begin < end) {
                Line line;
                line.no = no;
                line.col0 = static_cast<std::int64_t>(begin);
                line.text.assign(current.substr(begin, end - begin));
                const std::int64_t defs = countDefinitions(line.text);
                // Set before the count is raised, so the line gets the number of its first
                // definition. Three lines with 1, 0 and 2 definitions get 0, none and 1, and
                // defCount ends at 3.
                if (defs > 0) line.defid = out.defCount;
                out.defCount += defs;
                out.lines.push_back(std::move(line));
            }
        }
        if (lf == std::string_view::npos) break;
        start = lf + 1;
    }
    // The open text was not added to the lines, and definitions in it were not counted; its first
    // file line is all that is kept for the message.
    if (joining) {
        while (!firstPiece.empty() && isSpace(firstPiece.front())) firstPiece.remove_prefix(1);
        while (!firstPiece.empty() && isSpace(firstPiece.back())) firstPiece.remove_suffix(1);
        out.unclosed = std::make_pair(no, std::string(firstPiece));
    }
    return out;
}

// Splits text into tokens, trying strings, words, "!IN" and "~" names in that order before falling
// back to an operator. The base is where the text starts within its line, so that pos is an offset
// in the line even when a time stamp was cut off first.
std::vector<Tok> tokenize(std::string_view text, std::int64_t base) {
    std::vector<Tok> toks;
    // Most statements have a handful of tokens: one allocation rather than one per doubling.
    toks.reserve(8);
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (true) {
        const std::size_t start = i;
        while (i < n && isSpace(text[i])) ++i;
        if (i >= n) break;
        Tok tok;
        tok.pos = base + static_cast<std::int64_t>(i);
        tok.sp = i > start;
        const char c = text[i];
        if (c == '"') {
            const std::size_t close = text.find('"', i + 1);
            // A quote without a partner falls through to the checks below instead of taking the
            // rest of the text.
            if (close != std::string_view::npos) {
                tok.kind = Tok::Kind::str;
                tok.s.assign(text.substr(i + 1, close - i - 1));
                toks.push_back(std::move(tok));
                i = close + 1;
                continue;
            }
        }
        if (isWordChar(c)) {
            std::size_t end = i;
            while (end < n && isWordChar(text[end])) ++end;
            // A word, ".~" and a single digit form one identifier: "door.~3" is one token, and
            // further digits would start another.
            if (end + 2 < n && text[end] == '.' && text[end + 1] == '~' && isDigit(text[end + 2])) {
                tok.kind = Tok::Kind::ident;
                tok.s.assign(text.substr(i, end + 3 - i));
                i = end + 3;
            } else {
                const std::string_view word = text.substr(i, end - i);
                // Digits alone make a number. The text stays in s as well, so a number too large
                // for n, which then reads 0, can still be shown.
                if (std::all_of(word.begin(), word.end(), isDigit)) {
                    tok.kind = Tok::Kind::num;
                    tok.n = parseDecimal(word).value_or(0);
                } else {
                    tok.kind = Tok::Kind::ident;
                }
                tok.s.assign(word);
                i = end;
            }
            toks.push_back(std::move(tok));
            continue;
        }
        // Upper case is required here, and the word must end after "IN": "!INDEX" stays a "!"
        // followed by INDEX.
        if (c == '!' && i + 2 < n && text[i + 1] == 'I' && text[i + 2] == 'N' && (i + 3 >= n || !isWordChar(text[i + 3]))) {
            tok.kind = Tok::Kind::ident;
            tok.s = "NOTIN";
            toks.push_back(std::move(tok));
            i += 3;
            continue;
        }
        if (c == '~' && i + 1 < n && isDigit(text[i + 1])) {
            tok.kind = Tok::Kind::ident;
            tok.s = std::string{c, text[i + 1]};
            toks.push_back(std::move(tok));
            i += 2;
            continue;
        }
        // Whatever is left becomes an operator, control bytes included; the parser relies on that
        // to recognise one-byte statement codes. Two-character operators are tried first, so "<="
        // is one token while "=-" is "=" and then "-".
        tok.kind = Tok::Kind::op;
        const std::size_t len = (i + 1 < n && isTwoCharOp(c, text[i + 1])) ? 2 : 1;
        tok.s.assign(text.substr(i, len));
        toks.push_back(std::move(tok));
        i += len;
    }
    return toks;
}

std::optional<std::pair<char, std::string>> blockHeader(std::string_view text) {
    if (text.size() < 2 || (text[0] != '{' && text[0] != '[')) return std::nullopt;
    std::size_t i = 1;
    while (i < text.size() && isSpace(text[i])) ++i;
    if (i >= text.size()) return std::nullopt;
    const std::string_view rest = text.substr(i);
    // A line break can only come from a joined string, and such a line is no header.
    if (rest.find('\n') != std::string_view::npos) return std::nullopt;
    return std::make_pair(text[0], std::string(rest));
}

// Tells two opening brackets in a row, such as "{ {", from a header. The parser needs this because
// blockHeader accepts that line too, with "{" as the rest.
bool isBracketPair(std::string_view text) {
    if (text.size() < 2 || (text[0] != '{' && text[0] != '[')) return false;
    std::size_t i = 1;
    while (i < text.size() && isSpace(text[i])) ++i;
    return i < text.size() && (text[i] == '{' || text[i] == '[');
}

const std::unordered_set<std::string>& statementNames() {
    static const std::unordered_set<std::string> names = [] {
        std::unordered_set<std::string> set;
        for (const auto& entry : ScriptSymbols::statementTable()) set.insert(entry.name);
        return set;
    }();
    return names;
}

const std::unordered_set<std::string>& functionNames() {
    static const std::unordered_set<std::string> names = [] {
        std::unordered_set<std::string> set;
        for (const auto& entry : ScriptSymbols::functionTable()) set.insert(entry.name);
        return set;
    }();
    return names;
}

const std::unordered_map<std::string, std::string>& statementCodes() {
    static const std::unordered_map<std::string, std::string> codes = [] {
        std::unordered_map<std::string, std::string> map;
        for (const auto& entry : ScriptSymbols::statementTable())
            map.emplace(std::string(1, static_cast<char>(entry.code)), entry.name);
        return map;
    }();
    return codes;
}

bool isKeyword(std::string_view text) {
    if (text.size() < 2 || text.size() > 5) return false;
    for (const char* word : {"AND", "OR", "THEN", "IN", "NOTIN", "ELSE"})
        if (GameText::equalsIgnoringCase(text, word)) return true;
    return false;
}

// "=" is in this set and in the assignment set; which one is meant depends on where the parser
// meets it.
bool isComparisonOp(std::string_view op) {
    return op == "=" || op == "==" || op == "!=" || op == "<" || op == ">" || op == "<=" || op == ">=" || op == "=<" ||
           op == "=>";
}

bool isAssignOp(std::string_view op) {
    return op == "=" || op == "+=" || op == "-=" || op == "*=" || op == "/=" || op == "++" || op == "--";
}

// Compares exactly, so the caller must pass the name in upper case.
bool isMotionStatement(std::string_view upper) { return upper == "MOTION"; }

} // namespace tarnveil::ScriptLexer
