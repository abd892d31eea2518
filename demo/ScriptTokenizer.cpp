/*
 * Encodes script text line by line. tokenizeScript() splits the text and hands each line to a
 * LineTokenizer, which appends to the shared output: first the indentation and time prefix, then a
 * possible statement code, then a scan that replaces known words and copies the rest.
 * decodeScriptText() feeds the result to the detokenizer, and writeScript() stores it in a game
 * folder.
 */
#include "demo/ScriptTokenizer.hpp"

#include <algorithm>
#include <optional>

#include "core/data/GameText.hpp"
#include "demo/TempGameFolder.hpp"

namespace tarnveil::fixtures {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isWord(char c) { return GameText::isWordChar(c); }

// The position in the list is the index that gets encoded; with duplicate names the first one
// counts.
std::optional<int> indexIn(const std::vector<std::string>& list, std::string_view word) {
    const auto it = std::find(list.begin(), list.end(), word);
    if (it == list.end()) return std::nullopt;
    return static_cast<int>(it - list.begin());
}

// The map is keyed by code, so finding a name means walking it; the lowest code wins if two share
// a name.
std::optional<int> codeIn(const std::map<int, std::string>& map, std::string_view word) {
    for (const auto& [code, name] : map)
        if (name == word) return code;
    return std::nullopt;
}

// Holds references to the symbols and the output, which must outlive it. The helpers work on s_,
// which line() sets first and which is a view of the caller's text.
class LineTokenizer {
public:
    LineTokenizer(const ScriptSymbols& symbols, Bytes& out) : symbols_(symbols), out_(out) {}

    void line(std::string_view s) {
        s_ = s;
        std::size_t i = 0;
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        i = timePrefix(i);
        copy(0, i);
        i = statement(i);
        // The string state starts afresh on each line, so an unclosed quote does not reach into
        // the next one.
        bool inString = false;
        while (i < s.size()) {
            const char c = s[i];
            // Strings are tested first, so that // and ~ inside quotes are copied as they are.
            if (inString || c == '"') {
                if (c == '"') inString = !inString;
                copy(i, i + 1);
                ++i;
            } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
                copy(i, s.size());
                i = s.size();
            } else if (c == '~' && i + 1 < s.size() && isDigit(s[i + 1])) {
                // Just one digit belongs to a local, so the scan moves on by two characters.
                marker('~', s[i + 1] - '0');
                i += 2;
            } else if (isWord(c)) {
                i = word(i);
            } else {
                copy(i, i + 1);
                ++i;
            }
        }
    }

private:
    std::size_t timePrefix(std::size_t i) const {
        std::size_t j = i;
        while (j < s_.size() && isDigit(s_[j])) ++j;
        // A prefix needs digits, a colon, digits and then a blank; otherwise the start is returned
        // unchanged and nothing is skipped. For "0:15 PLAY" the result is 5, the index of the P.
        if (j == i || j >= s_.size() || s_[j] != ':') return i;
        const std::size_t colon = j++;
        while (j < s_.size() && isDigit(s_[j])) ++j;
        if (j == colon + 1 || j >= s_.size() || (s_[j] != ' ' && s_[j] != '\t')) return i;
        while (j < s_.size() && (s_[j] == ' ' || s_[j] == '\t')) ++j;
        return j;
    }

    std::size_t wordEnd(std::size_t i) const {
        while (i < s_.size() && isWord(s_[i])) ++i;
        return i;
    }

    // A statement name followed by a space or the end becomes its code byte.
    std::size_t statement(std::size_t i) {
        const std::size_t end = wordEnd(i);
        if (end == i || (end < s_.size() && s_[end] != ' ')) return i;
        const auto code = codeIn(symbols_.statements, s_.substr(i, end - i));
        // Returning the start unchanged leaves the word to the scan in line(), where it can still
        // match a function, variable, define or sound.
        if (!code) return i;
        out_.push_back(static_cast<std::uint8_t>(*code));
        return end;
    }

    std::size_t word(std::size_t i) {
        const std::size_t end = wordEnd(i);
        const std::string_view w = s_.substr(i, end - i);
        static const char* const objects[] = {"CURITEM", "CURFIG", "PLAYER", "ENEMY"};
        // The object's number is its place in the list plus 1, so CURFIG.~3 becomes a dot, the
        // pair for 2 (0x80 0x82) and the pair for 3 (0x80 0x83). With another word before the dot,
        // the word goes to the tables below and ~3 is coded as a plain local.
        if (end + 2 < s_.size() && s_[end] == '.' && s_[end + 1] == '~' && isDigit(s_[end + 2])) {
            for (int m = 0; m < 4; ++m) {
                if (w != objects[m]) continue;
                out_.push_back('.');
                append(tokenPair(m + 1));
                append(tokenPair(s_[end + 2] - '0'));
                return end + 3;
            }
        }
        // The order of the tables decides for a name found in several: functions, variables,
        // defines, then sounds.
        if (const auto code = codeIn(symbols_.functions, w)) {
            marker('@', *code);
        } else if (const auto v = indexIn(symbols_.variables, w)) {
            marker('^', *v);
        } else if (const auto d = indexIn(symbols_.defines, w)) {
            marker('$', *d);
        } else if (const auto snd = indexIn(symbols_.sounds, w)) {
            marker('`', *snd);
        } else {
            copy(i, end);
            // A statement may follow THEN. The spaces are copied first because statement() expects
            // to start on the name itself.
            if (w == "THEN" && end < s_.size() && s_[end] == ' ') {
                std::size_t j = end;
                while (j < s_.size() && s_[j] == ' ') ++j;
                copy(end, j);
                return statement(j);
            }
        }
        return end;
    }

    void marker(char c, int n) {
        out_.push_back(static_cast<std::uint8_t>(c));
        append(tokenPair(n));
    }
    void append(const Bytes& b) { out_.insert(out_.end(), b.begin(), b.end()); }
    void copy(std::size_t from, std::size_t to) { out_.insert(out_.end(), s_.begin() + from, s_.begin() + to); }

    const ScriptSymbols& symbols_;
    Bytes& out_;
    std::string_view s_;
};

} // namespace

Bytes tokenPair(int n) {
    // The first byte carries the upper 7 bits and the second the lower 6, so 300 becomes 0x84 0xAC
    // (4 * 64 + 44). Values above 8191 lose their top bits: 8192 encodes like 0. Both bytes have
    // the high bit set, so neither can look like a line feed.
    return {static_cast<std::uint8_t>(0x80 | ((n >> 6) & 0x7F)), static_cast<std::uint8_t>(0x80 | (n & 0x3F))};
}

Bytes tokenizeScript(std::string_view text, const ScriptSymbols& symbols) {
    Bytes out;
    LineTokenizer tokenizer(symbols, out);
    std::size_t start = 0;
    while (true) {
        // The last piece is handled even without a line feed, and line feeds are added only where
        // the text has them. A carriage return stays part of its line, so a statement name
        // directly before it is not coded.
        const std::size_t lf = text.find('\n', start);
        tokenizer.line(text.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start));
        if (lf == std::string_view::npos) break;
        out.push_back('\n');
        start = lf + 1;
    }
    return out;
}

std::shared_ptr<const DecodedScript> decodeScriptText(std::string_view text, const ScriptSymbols& symbols,
                                                      const std::string& name) {
    // Encoding and decoding use the same symbols, so the indexes resolve to the names they came
    // from.
    return std::make_shared<const DecodedScript>(ScriptDetokenizer(symbols).decode(tokenizeScript(text, symbols), name));
}

void writeScript(TempGameFolder& folder, const std::string& file, std::string_view text, const ScriptSymbols& symbols) {
    folder.write("SCRIPT/" + file, tokenizeScript(text, symbols));
}

} // namespace tarnveil::fixtures
