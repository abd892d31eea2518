#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/data/Bytes.hpp"
#include "core/script/ScriptSymbols.hpp"

namespace tarnveil {

// Where a token begins: its byte offset in the file line and its offset in the decoded line.
// Kept in 32 bits: a script has one mark per byte, and no line comes near 2 GiB.
struct ColumnMark {
    std::int32_t raw = 0;
    std::int32_t decoded = 0;
    friend bool operator==(const ColumnMark&, const ColumnMark&) = default;
};

// A tokenised script turned back into text, line for line, with the map back to file offsets.
struct DecodedScript {
    std::string name;
    std::string text;                     // decoded lines joined by single line feeds
    std::vector<std::int64_t> lineStarts; // file offset of each file line
    std::vector<std::string> unresolved;  // "<name> <kind>:<line> <hex bytes>"

    // Position marks of every line, stored one line after another: row r owns
    // marks[markRows[r]] up to marks[markRows[r + 1]].
    std::vector<ColumnMark> marks;
    std::vector<std::size_t> markRows{0};

    std::size_t columnRows() const { return markRows.size() - 1; }
    std::span<const ColumnMark> columns(std::size_t row) const {
        return {marks.data() + markRows[row], markRows[row + 1] - markRows[row]};
    }
    void addColumnRow(std::span<const ColumnMark> row) {
        marks.insert(marks.end(), row.begin(), row.end());
        markRows.push_back(marks.size());
    }
};

// Turns the token bytes of a ".SCP" file back into script text. Never fails: whatever it cannot
// resolve stays as raw bytes and is listed in `unresolved`.
struct ScriptDetokenizer {
    ScriptSymbols symbols;

    explicit ScriptDetokenizer(ScriptSymbols s) : symbols(std::move(s)) {}

    DecodedScript decode(ByteView file, const std::string& name) const;
};

} // namespace tarnveil
