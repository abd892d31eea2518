/*
 * Compares a game folder with a table of known files and reports which rows are absent and which
 * differ. For each row, check finds the file through a listing of folder names that lasts for that
 * one check, then compares its full size and the MD5 of its first bytes. A row that passes leaves
 * no trace in the report, so two empty lists mean a match once at least one row was checked.
 */
#include "core/data/GameData.hpp"

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "core/data/Digest.hpp"
#include "core/data/GameText.hpp"

namespace fs = std::filesystem;

namespace tarnveil {

namespace {

// Only worded into the summary; the table rows alone decide whether a folder counts as this
// release.
const char* const kRelease = "GOG 2.1.0.14 (English)";

// Upper-case entry name -> name on disk, the first listed winning; listed once per check.
class ListingCache {
public:
    // A folder that cannot be listed keeps an empty or partial listing and is not tried again, so
    // files absent from it are reported missing.
    const std::map<std::string, std::string>& of(const fs::path& folder) {
        auto [it, fresh] = listings_.try_emplace(folder.string());
        if (fresh) {
            std::error_code ec;
            for (fs::directory_iterator entry(folder, ec), end; !ec && entry != end; entry.increment(ec))
                it->second.emplace(GameText::upper(entry->path().filename().string()), entry->path().filename().string());
        }
        return it->second;
    }

private:
    std::map<std::string, std::map<std::string, std::string>> listings_;
};

// Looks up each path component in the listing of the folder reached so far. The search is exact
// against upper-case keys, so a lower-case letter in path finds nothing, while the returned path
// carries the names as they are on disk.
std::optional<fs::path> locate(const fs::path& root, const std::string& path, ListingCache& cache) {
    fs::path current = root;
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        const auto& listing = cache.of(current);
        auto hit = listing.find(path.substr(start, slash - start));
        if (hit == listing.end()) return std::nullopt;
        current /= hit->second;
        start = slash + 1;
    }
    return current;
}

// True when the file has the row's size and prefix digest; false when it differs or cannot be read.
bool matches(const fs::path& file, const ReleaseRow& row) {
    std::error_code ec;
    if (fs::is_directory(file, ec)) return false;
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    const std::uintmax_t size = fs::file_size(file, ec);
    if (ec) return false;
    // A file shorter than prefixLength is digested whole: 1234 bytes give a 1234-byte prefix, 9000
    // bytes give 5000.
    Bytes prefix(static_cast<std::size_t>(std::min<std::uintmax_t>(size, GameData::prefixLength)));
    in.read(reinterpret_cast<char*>(prefix.data()), static_cast<std::streamsize>(prefix.size()));
    if (in.gcount() != static_cast<std::streamsize>(prefix.size())) return false;
    return std::int64_t(size) == row.size && MD5::hex(prefix) == row.digest;
}

// Names five paths at most: seven missing files give "7 missing (", the first five, then ", ...)".
std::string part(const std::vector<std::string>& paths, const char* word) {
    std::string text = std::to_string(paths.size()) + " " + word + " (";
    for (std::size_t i = 0; i < paths.size() && i < 5; ++i) text += (i ? ", " : "") + paths[i];
    if (paths.size() >= 6) text += ", ...";
    return text + ")";
}

} // namespace

std::string GameDataReport::summary() const {
    // Has to come first: with no rows checked both lists are empty as well, and the next test
    // would report a match.
    if (rowsChecked == 0) return std::string("game data: not ") + kRelease + ": no release table";
    if (missing.empty() && unknown.empty()) return std::string("game data: recognised as ") + kRelease;
    std::string text = std::string("game data: not ") + kRelease + ": ";
    if (!missing.empty()) text += part(missing, "missing");
    if (!missing.empty() && !unknown.empty()) text += ", ";
    if (!unknown.empty()) text += part(unknown, "unknown");
    return text;
}

std::vector<std::string> GameDataReport::lines() const {
    std::vector<std::string> out{summary()};
    for (const std::string& p : missing) out.push_back("  missing: " + p);
    for (const std::string& p : unknown) out.push_back("  unknown: " + p);
    return out;
}

namespace GameData {

GameDataReport check(const GameFolder& folder) { return check(folder, releaseTable()); }

GameDataReport check(const GameFolder& folder, std::span<const ReleaseRow> table) {
    GameDataReport report;
    ListingCache cache;
    for (const ReleaseRow& row : table) {
        ++report.rowsChecked;
        const auto file = locate(folder.url(), row.path, cache);
        if (!file)
            report.missing.emplace_back(row.path);
        else if (!matches(*file, row))
            report.unknown.emplace_back(row.path);
    }
    return report;
}

} // namespace GameData
} // namespace tarnveil
