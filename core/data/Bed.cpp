/*
 * Reads "KEY = PART+PART" text into a map from key to part list, splitting it into lines and
 * handing each non-empty one to a parser that either stores an entry or leaves the map untouched.
 */
#include "core/data/Bed.hpp"

#include "core/data/GameText.hpp"

namespace tarnveil {

namespace {

void parseLine(std::string_view line, Bed& bed) {
    std::size_t i = 0;
    auto skipSpace = [&] {
        while (i < line.size() && GameText::isSpace(line[i])) ++i;
    };
    skipSpace();
    const std::size_t keyStart = i;
    while (i < line.size() && GameText::isWordChar(line[i])) ++i;
    if (i == keyStart) return;
    std::string key(line.substr(keyStart, i - keyStart));
    skipSpace();
    if (i >= line.size() || line[i] != '=') return;
    ++i;
    skipSpace();
    // The value ends at the first space or semicolon, so "A + B" yields only "A".
    const std::size_t valueStart = i;
    while (i < line.size() && !GameText::isSpace(line[i]) && line[i] != ';') ++i;
    if (i == valueStart) return;
    const std::string_view value = line.substr(valueStart, i - valueStart);

    std::vector<std::string> parts;
    std::size_t start = 0;
    // Empty parts are dropped: "A++B" gives A and B, and a lone "+" gives an empty list.
    while (start <= value.size()) {
        std::size_t plus = value.find('+', start);
        if (plus == std::string_view::npos) plus = value.size();
        if (plus > start) parts.emplace_back(value.substr(start, plus - start));
        start = plus + 1;
    }
    // A repeated key replaces the earlier list.
    bed.entries[key] = std::move(parts);
}

} // namespace

Bed Bed::fromText(std::string_view text) {
    Bed bed;
    std::size_t start = 0;
    // Runs one step past the end so that a last line without a line break is parsed too.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !GameText::isLineBreak(text[i])) continue;
        if (i > start) parseLine(text.substr(start, i - start), bed);
        // A carriage return and line feed together are one break; the empty line between them is dropped anyway.
        start = i + 1;
    }
    return bed;
}

Bed Bed::fromData(ByteView data) { return fromText(decodeLatin1(data)); }

} // namespace tarnveil
