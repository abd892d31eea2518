/*
 * Loads the script's named constants and the starting values of its variables from two definition
 * files. Both are read line by line with the same rule for names, and a line that does not fit the
 * expected form is skipped without an error. Names are stored in lower case, which is how the
 * expression parser looks them up.
 */
#include "core/script/ScriptDefs.hpp"

#include <algorithm>
#include <optional>

#include "core/data/GameText.hpp"
#include "core/script/ScriptLexer.hpp"
#include "core/script/ScriptSymbols.hpp"

namespace tarnveil {

namespace {

bool isSpace(std::uint8_t b) { return ScriptLexer::isSpace(static_cast<char>(b)); }
bool isWord(std::uint8_t b) { return ScriptLexer::isWordChar(static_cast<char>(b)); }
using ScriptLexer::isDigit;

// The `<=` also visits what follows the last newline, even if empty: "a\nb" gives two lines, "a\n"
// gives "a" and an empty one.
template <typename Fn> void forEachLine(ByteView bytes, Fn fn) {
    std::size_t start = 0;
    while (start <= bytes.size()) {
        std::size_t end = start;
        while (end < bytes.size() && bytes[end] != '\n') ++end;
        fn(bytes.subspan(start, end - start));
        start = end + 1;
    }
}

// The lower-case "_name" at the start of a line and the index after it.
std::optional<std::pair<std::string, std::size_t>> leadingName(ByteView line) {
    std::size_t i = 0;
    while (i < line.size() && isSpace(line[i])) ++i;
    // A lone underscore is not a name; at least one word character must follow it.
    if (i + 1 >= line.size() || line[i] != '_' || !isWord(line[i + 1])) return std::nullopt;
    std::size_t end = i + 1;
    while (end < line.size() && isWord(line[end])) ++end;
    return std::make_pair(GameText::lower(decodeLatin1Slice(line, static_cast<std::int64_t>(i), static_cast<std::int64_t>(end))),
                          end);
}

} // namespace

ScriptDefs::ScriptDefs(const GameFolder& game) {
    readDefines(readScriptFile(game, "DEFINES.DEF"));
    // Must come second, since a variable may start from a constant read above.
    readVars(readScriptFile(game, "VARS.DEF"));
}

// The form is "_name number" with white space between. Reading stops at the first non-digit, so
// "_MAX 12abc" defines 12.
void ScriptDefs::readDefines(ByteView bytes) {
    forEachLine(bytes, [this](ByteView line) {
        const auto name = leadingName(line);
        if (!name) return;
        std::size_t i = name->second;
        if (i >= line.size() || !isSpace(line[i])) return;
        while (i < line.size() && isSpace(line[i])) ++i;
        const std::size_t numberStart = i;
        if (i < line.size() && line[i] == '-') ++i;
        const std::size_t digits = i;
        while (i < line.size() && isDigit(line[i])) ++i;
        // Without digits the line is ignored and an earlier value stays.
        if (i == digits) return;
        const auto value = ScriptLexer::parseDecimal(
            std::string_view(reinterpret_cast<const char*>(line.data()) + numberStart, i - numberStart));
        // A later line replaces an earlier one; if its digits cannot be converted, the name is
        // removed altogether.
        if (value)
            consts[name->first] = *value;
        else
            consts.erase(name->first);
    });
}

// The form is "_name = value", the spaces around "=" being optional. The value ends at the next
// white space and the rest of the line is ignored.
void ScriptDefs::readVars(ByteView bytes) {
    forEachLine(bytes, [this](ByteView line) {
        const auto name = leadingName(line);
        if (!name) return;
        std::size_t i = name->second;
        while (i < line.size() && isSpace(line[i])) ++i;
        if (i >= line.size() || line[i] != '=') return;
        ++i;
        while (i < line.size() && isSpace(line[i])) ++i;
        const std::size_t tokenStart = i;
        while (i < line.size() && !isSpace(line[i])) ++i;
        if (i == tokenStart) return;
        const std::string token = decodeLatin1Slice(line, static_cast<std::int64_t>(tokenStart), static_cast<std::int64_t>(i));
        const std::string_view digits = token.front() == '-' ? std::string_view(token).substr(1) : std::string_view(token);
        std::optional<std::int64_t> value;
        // Here the whole token must be a number, unlike in readDefines. The test for emptiness
        // matters because all_of accepts an empty range, which a lone "-" would leave.
        if (!digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            value = ScriptLexer::parseDecimal(token);
        // Anything else is taken as the name of a constant, and an unknown one gives 0.
        if (!value) {
            const auto it = consts.find(GameText::lower(token));
            value = it == consts.end() ? 0 : it->second;
        }
        vars[name->first] = *value;
    });
}

} // namespace tarnveil
