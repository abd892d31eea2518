// The files of the known release, one row each: {path, size, MD5 of the first min(5000, size) bytes}, with
// game-relative upper-case paths at most one folder deep, in ascending order, for example
//     {"BODY/GUARD.BED", 1234, "0123456789abcdef0123456789abcdef"},
// The rows can only come from the release files themselves, which are not at hand, so the table is empty and a
// check against it recognises nothing.

#include <vector>

#include "core/data/GameData.hpp"

namespace tarnveil::GameData {

std::span<const ReleaseRow> releaseTable() {
    static const std::vector<ReleaseRow> rows = {};
    return rows;
}

} // namespace tarnveil::GameData
