#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/data/GameFolder.hpp"

namespace tarnveil {

// One file of the known release: game-relative upper-case path, full size, MD5 of the first bytes.
struct ReleaseRow {
    const char* path;
    std::int64_t size;
    const char* digest;
};

struct GameDataReport {
    std::vector<std::string> missing; // table order
    std::vector<std::string> unknown; // table order
    std::size_t rowsChecked = 0;      // a check against no rows recognises nothing

    bool isKnownRelease() const { return rowsChecked > 0 && missing.empty() && unknown.empty(); }
    std::string summary() const;
    // The summary, then one line per problem file.
    std::vector<std::string> lines() const;

    bool operator==(const GameDataReport&) const = default;
};

namespace GameData {

constexpr std::int64_t prefixLength = 5000;

// The release table, in ascending path order.
std::span<const ReleaseRow> releaseTable();

// Checks the folder against the release table (or the given rows); never fails.
GameDataReport check(const GameFolder& folder);
GameDataReport check(const GameFolder& folder, std::span<const ReleaseRow> table);

} // namespace GameData
} // namespace tarnveil
