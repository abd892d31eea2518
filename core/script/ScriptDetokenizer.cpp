/*
 * Turns a tokenised script back into text line by line, keeping a map from decoded columns to file
 * bytes. A first pass over the whole file collects block and label names, because a reference is
 * just a number into that list and may stand before the definition. Each line then goes through
 * one reused decoder that appends to the shared result: indentation, time prefix, statement code,
 * then the rest token by token. The decoder remembers where its last two pieces of output began,
 * which the rule for numbers after BREAK depends on. Tokens without a known name are copied raw
 * and listed.
 */
#include "core/script/ScriptDetokenizer.hpp"

#include <array>
#include <cstdio>
#include <cstring>

#include "core/script/ScriptLexer.hpp"

namespace tarnveil {

namespace {

bool isHigh(std::uint8_t b) { return b >= 0x80; }
using ScriptLexer::isDigit;
bool isNameByte(std::uint8_t b) {
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || isDigit(b) || b == '_';
}
// Seven bits come from the first byte and six from the second, so the result lies in 0 to 8191.
// The bytes 0x81 0x85 give 1 * 64 + 5 = 69.
int pairValue(std::uint8_t b1, std::uint8_t b2) { return ((b1 & 0x7F) << 6) | (b2 & 0x3F); }

// The names of blocks and labels in order of definition; "#" references index it.
std::vector<std::string> blockNameTable(ByteView b) {
    std::vector<std::string> table;
    const std::size_t n = b.size();
    std::size_t i = 0;
    while (i < n) {
        const std::uint8_t c = b[i];
        if (c == '"') {
            const void* close = i + 1 < n ? std::memchr(b.data() + i + 1, '"', n - i - 1) : nullptr;
            // An unclosed quote skips just itself, so the scan still finds the names after it.
            i = close ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(close) - b.data()) + 1 : i + 1;
        } else if (c == '/' && i + 1 < n && b[i + 1] == '/') {
            const void* lf = std::memchr(b.data() + i + 2, '\n', n - i - 2);
            // A comment without a line feed runs to the end of the file, so no name can follow.
            if (!lf) break;
            i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(lf) - b.data());
        } else if (c == '[' || c == '{' ||
                   (c == ':' && !(i > 0 && isDigit(b[i - 1])) && !(i + 1 < n && isDigit(b[i + 1])))) {
            // A colon next to a digit does not get here, so a time such as 12:30 is not taken for
            // a label.
            std::size_t j = i + 1;
            while (j < n && (b[j] == ' ' || b[j] == '\t')) ++j;
            const std::size_t runStart = j;
            while (j < n && isNameByte(b[j])) ++j;
            if (j > runStart) {
                table.emplace_back(reinterpret_cast<const char*>(b.data() + runStart), j - runStart);
            } else if (c != '{') {
                // A nameless "[" or ":" still takes a slot, or every later reference would be off
                // by one. As the third entry it becomes "#2". A nameless "{" takes no slot.
                std::string placeholder = "#";
                placeholder += std::to_string(table.size());
                table.push_back(std::move(placeholder));
            }
            i = j;
        } else {
            ++i;
        }
    }
    return table;
}

// Indexed by the first number of a "." token. Entry 0 is a filler, as decode accepts 1 to 4.
const char* const kObjectWords[] = {"", "CURITEM", "CURFIG", "PLAYER", "ENEMY"};

class LineDecoder {
public:
    // Keeps pointers into the symbols and references to the block names and the result, so all
    // three must outlive the decoder.
    LineDecoder(const ScriptSymbols& symbols, const std::vector<std::string>& blockNames, DecodedScript& out)
        : blockNames_(blockNames), out_(out) {
        statements_.fill(nullptr);
        // A statement code is one byte, so the names go into a table indexed by that byte. Codes
        // outside 0 to 255 could not match and are left out.
        for (const auto& [code, name] : symbols.statements)
            if (code >= 0 && code < 256) statements_[static_cast<std::size_t>(code)] = &name;
        functions_ = &symbols.functions;
        variables_ = &symbols.variables;
        defines_ = &symbols.defines;
        sounds_ = &symbols.sounds;
    }

    void decode(const std::uint8_t* line, std::size_t len, std::int64_t lineNo) {
        line_ = line;
        len_ = len;
        lineNo_ = lineNo;
        base_ = out_.text.size();
        // Forgets the pieces of the previous line, so a BREAK there cannot turn bytes of this line
        // into a number.
        lastPiece_ = prevPiece_ = std::string::npos;

        std::size_t i = 0;
        while (i < len && (line[i] == ' ' || line[i] == '\t')) ++i;
        emit(line, i);

        i = timePrefix(i);
        // Set after the time prefix, so that this mark points at the statement itself.
        mark(i);
        i = statementCode(i, true);

        bool inString = false;
        while (i < len) {
            mark(i);
            const std::uint8_t c = line[i];
            // Quoted bytes pass unchanged, so a "@" or "#" in a string is not read as a token. An
            // unclosed string ends with its line.
            if (inString) {
                emit(line + i, 1);
                if (c == '"') inString = false;
                ++i;
                continue;
            }
            if (c == '"') {
                emit(line + i, 1);
                inString = true;
                ++i;
                continue;
            }
            if (c == '/' && i + 1 < len && line[i + 1] == '/') {
                emit(line + i, len - i);
                i = len;
                break;
            }
            // A marker counts only with two high bytes behind it. Otherwise the character is plain
            // text and falls through to the single-byte copy below.
            const bool pairFollows = i + 2 < len && isHigh(line[i + 1]) && isHigh(line[i + 2]);
            if (pairFollows && (c == '@' || c == '^' || c == '$' || c == '`' || c == '~')) {
                i = marker(i, c, pairValue(line[i + 1], line[i + 2]));
                continue;
            }
            if (pairFollows && c == '#') {
                const int n = pairValue(line[i + 1], line[i + 2]);
                if (static_cast<std::size_t>(n) < blockNames_.size()) {
                    emit(blockNames_[static_cast<std::size_t>(n)]);
                } else {
                    unresolved("#", i);
                    emit(line + i, 3);
                }
                i += 3;
                continue;
            }
            if (c == '.' && i + 4 < len && isHigh(line[i + 1]) && isHigh(line[i + 2]) && isHigh(line[i + 3]) &&
                isHigh(line[i + 4])) {
                const int m = pairValue(line[i + 1], line[i + 2]);
                const int n = pairValue(line[i + 3], line[i + 4]);
                // The pairs 0x80 0x83 and 0x80 0x82 after the dot give m = 3 and n = 2, written as
                // "PLAYER.~2".
                if (m >= 1 && m <= 4 && n <= 9) {
                    emit(std::string(kObjectWords[m]) + ".~" + std::to_string(n));
                    i += 5;
                } else {
                    unresolved(".", i);
                    // Only the dot is consumed here; the next rounds copy the four high bytes raw.
                    emit(line + i, 1);
                    ++i;
                }
                continue;
            }
            // A pair without a marker is a number only right after BREAK; elsewhere the bytes are
            // copied as they are.
            if (isHigh(c) && i + 1 < len && isHigh(line[i + 1]) && afterBreak()) {
                emit(std::to_string(pairValue(c, line[i + 1])));
                i += 2;
                continue;
            }
            emit(line + i, 1);
            ++i;
            // THEN stands in the file as plain text and may be followed by another statement code.
            // The look back is at raw bytes, and i >= 5 keeps it inside the line. The spaces here
            // are all kept, unlike those after a statement name.
            if (c == ' ' && i >= 5 && std::memcmp(line + i - 5, "THEN ", 5) == 0) {
                while (i < len && line[i] == ' ') {
                    emit(line + i, 1);
                    ++i;
                }
                mark(i);
                i = statementCode(i, false);
            }
        }

        // Stops at base_, so a blank line cannot eat the line feed before it. Marks are not moved
        // and may lie past the trimmed end.
        std::size_t end = out_.text.size();
        while (end > base_ && out_.text[end - 1] == ' ') --end;
        out_.text.resize(end);
        // Closes this line's row of marks even for an empty line, so row r belongs to file line r
        // + 1.
        out_.markRows.push_back(out_.marks.size());
    }

private:
    void mark(std::size_t raw) {
        out_.marks.push_back({static_cast<std::int32_t>(raw), static_cast<std::int32_t>(out_.text.size() - base_)});
    }

    void emit(const std::uint8_t* p, std::size_t n) {
        if (n == 0) return;
        prevPiece_ = lastPiece_;
        lastPiece_ = out_.text.size();
        out_.text.append(reinterpret_cast<const char*>(p), n);
    }
    void emit(const std::string& s) { emit(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()); }

    // The last two pieces are the statement name BREAK and the single space after it.
    bool afterBreak() const {
        // Plain text spelling BREAK arrives as one-byte pieces and fails this test; a name written
        // as one piece passes.
        if (prevPiece_ == std::string::npos || lastPiece_ - prevPiece_ != 5) return false;
        if (out_.text.size() - lastPiece_ != 1 || out_.text.back() != ' ') return false;
        return out_.text.compare(prevPiece_, 5, "BREAK") == 0;
    }

    std::size_t skipSpaces(std::size_t i) const {
        while (i < len_ && line_[i] == ' ') ++i;
        return i;
    }

    // Accepts digits, a colon, digits and blanks, and writes the blanks as one space: "12:30" with
    // two tabs becomes "12:30 ". Anything else, even a time that ends the line, writes nothing and
    // returns i, so the caller decodes the same bytes again.
    std::size_t timePrefix(std::size_t i) {
        std::size_t j = i;
        while (j < len_ && isDigit(line_[j])) ++j;
        if (j == i || j >= len_ || line_[j] != ':') return i;
        const std::size_t colon = j++;
        while (j < len_ && isDigit(line_[j])) ++j;
        if (j == colon + 1 || j >= len_ || (line_[j] != ' ' && line_[j] != '\t')) return i;
        emit(line_ + i, j - i);
        while (j < len_ && (line_[j] == ' ' || line_[j] == '\t')) ++j;
        emit(reinterpret_cast<const std::uint8_t*>(" "), 1);
        return j;
    }

    std::size_t statementCode(std::size_t i, bool report) {
        if (i >= len_) return i;
        const std::string* name = statements_[line_[i]];
        // The code must stand alone, before a space or the line end; otherwise the byte is left
        // for the caller to decode.
        if (name && (i + 1 == len_ || line_[i + 1] == ' ')) {
            emit(*name);
            ++i;
            if (i < len_ && line_[i] == ' ') {
                emit(line_ + i, 1);
                // A run of spaces shrinks to the one just written, so raw and decoded columns
                // drift apart and only the marks connect them.
                i = skipSpaces(i);
            }
        } else if (report && isHigh(line_[i])) {
            unresolved("stmt", i);
        }
        return i;
    }

    std::size_t marker(std::size_t i, std::uint8_t c, int n) {
        const std::string* name = nullptr;
        // Declared outside the switch because name may point at it until it is written below.
        std::string tilde;
        const auto entry = [n](const std::vector<std::string>* list) -> const std::string* {
            return static_cast<std::size_t>(n) < list->size() ? &(*list)[static_cast<std::size_t>(n)] : nullptr;
        };
        switch (c) {
        case '@': {
            const auto it = functions_->find(n);
            if (it != functions_->end()) name = &it->second;
            break;
        }
        case '^': name = entry(variables_); break;
        case '$': name = entry(defines_); break;
        case '`': name = entry(sounds_); break;
        default:
            if (n <= 9) {
                tilde = "~";
                tilde += std::to_string(n);
                name = &tilde;
            }
            break;
        }
        if (!name) {
            unresolved(std::string(1, static_cast<char>(c)), i);
            emit(line_ + i, 3);
            return i + 3;
        }
        emit(*name);
        i += 3;
        if (i < len_ && line_[i] == ' ') {
            emit(line_ + i, 1);
            i = skipSpaces(i);
        }
        return i;
    }

    void unresolved(const std::string& kind, std::size_t at) {
        std::string entry = out_.name + " " + kind + ":" + std::to_string(lineNo_) + " ";
        for (std::size_t k = at; k < len_ && k < at + 3; ++k) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", line_[k]);
            entry += hex;
        }
        out_.unresolved.push_back(std::move(entry));
    }

    std::array<const std::string*, 256> statements_{};
    const std::map<int, std::string>* functions_;
    const std::vector<std::string>* variables_;
    const std::vector<std::string>* defines_;
    const std::vector<std::string>* sounds_;
    const std::vector<std::string>& blockNames_;
    DecodedScript& out_;

    const std::uint8_t* line_ = nullptr;
    std::size_t len_ = 0;
    std::int64_t lineNo_ = 0;
    std::size_t base_ = 0;
    std::size_t lastPiece_ = std::string::npos;
    std::size_t prevPiece_ = std::string::npos;
};

} // namespace

DecodedScript ScriptDetokenizer::decode(ByteView file, const std::string& name) const {
    DecodedScript out;
    out.name = name;
    out.text.reserve(file.size() + file.size() / 4);
    out.marks.reserve(file.size() + 16);
    const std::vector<std::string> blockNames = blockNameTable(file);
    LineDecoder decoder(symbols, blockNames, out);

    std::size_t start = 0;
    std::int64_t lineNo = 1;
    out.lineStarts.push_back(0);
    while (true) {
        const void* lf = start < file.size() ? std::memchr(file.data() + start, '\n', file.size() - start) : nullptr;
        const std::size_t end = lf ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(lf) - file.data())
                                   : file.size();
        // Trailing carriage returns leave the decoded line but not the offsets, since the next
        // start is counted from the line feed.
        std::size_t len = end - start;
        while (len > 0 && file[start + len - 1] == 0x0D) --len;
        decoder.decode(file.data() + start, len, lineNo);
        // A file that ends in a line feed gets a last empty line, and an empty file gets one line,
        // so text, lineStarts and mark rows stay in step.
        if (!lf) break;
        out.text.push_back('\n');
        start = end + 1;
        out.lineStarts.push_back(static_cast<std::int64_t>(start));
        ++lineNo;
    }
    return out;
}

} // namespace tarnveil
