#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/data/Bytes.hpp"

namespace tarnveil {

// The player's copy of the game data folder, reached by game-relative paths whatever the letter case on disk.
class GameFolder {
public:
    explicit GameFolder(std::filesystem::path url) : url_(std::move(url)) {}

    const std::filesystem::path& url() const { return url_; }

    // Case-insensitive lookup, the first match in listing order at each level; only "/" separates.
    std::optional<std::filesystem::path> resolve(const std::string& path) const;
    // Throws FormatError "<path> not found in <folder>"; read failures of a found file pass on as they are.
    Bytes read(const std::string& path) const;
    // Entry names whose extension (after the last ".") matches, sorted by character code.
    std::vector<std::string> list(const std::string& dir, const std::optional<std::string>& ext = std::nullopt) const;

    bool isValid() const;
    std::optional<std::filesystem::path> gamedat() const;
    std::optional<std::filesystem::path> initgame() const;

    static std::optional<GameFolder> fromEnvironment();
    // The game folder at or below `start`, breadth first, at most two levels down; hidden entries below the start
    // are skipped. The first match in listing order wins.
    static std::optional<GameFolder> find(const std::filesystem::path& start);

private:
    std::filesystem::path url_;
};

// Reads a whole file; throws std::filesystem::filesystem_error when it cannot.
Bytes readWholeFile(const std::filesystem::path& path);
// Writes a whole file through a temporary in the same folder renamed over the old one.
void writeFileAtomically(const std::filesystem::path& path, ByteView bytes);

// A new empty folder beside `place`, named after it, that no one else uses.
std::filesystem::path freshFolderBeside(const std::filesystem::path& place);

// A folder that is removed with all it holds when this goes, however the work on it ends, unless released first.
class ScopedFolder {
public:
    explicit ScopedFolder(std::filesystem::path path) : path_(std::move(path)) {}
    ScopedFolder(const ScopedFolder&) = delete;
    ScopedFolder& operator=(const ScopedFolder&) = delete;
    ~ScopedFolder();

    const std::filesystem::path& path() const { return path_; }
    // The folder stays (or has been moved away).
    void release() { path_.clear(); }

private:
    std::filesystem::path path_;
};

} // namespace tarnveil
