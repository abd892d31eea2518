/*
 * Finds game files under a root folder whatever the letter case of their names on disk, and holds
 * helpers that read a whole file, replace one in a single step and make temporary folders.
 * Reading, listing and the validity test go through resolve, which walks the disk from the root;
 * no result is cached, so a call sees the folder as it is at that moment. A lookup that finds
 * nothing gives an empty result, while reads and writes throw.
 */
#include "core/data/GameFolder.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/data/GameText.hpp"

namespace fs = std::filesystem;

namespace tarnveil {

namespace {

// Entry names in the order the file system gives them; nothing when the folder cannot be listed.
std::optional<std::vector<std::string>> listNames(const fs::path& dir) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) return std::nullopt;
    std::vector<std::string> names;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return std::nullopt;
        names.push_back(it->path().filename().string());
    }
    if (ec) return std::nullopt;
    return names;
}

} // namespace

// Matches one component at a time; where two names differ only in case, the first the file system
// gives wins. Empty components are skipped, so "ROOMS//X" equals "ROOMS/X" and an empty path gives
// the root itself.
std::optional<fs::path> GameFolder::resolve(const std::string& path) const {
    fs::path current = url_;
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        const std::string_view component(path.data() + start, slash - start);
        start = slash + 1;
        if (component.empty()) continue;
        // Read straight from the folder and stop at the first match: no name is copied before it matches, so a
        // file opened while the game runs costs a walk through the names, not a list of them.
        DIR* dir = opendir(current.c_str());
        if (dir == nullptr) return std::nullopt;
        const dirent* hit = nullptr;
        while (const dirent* entry = readdir(dir)) {
            const std::string_view name(entry->d_name);
            // With these two entries passed over, a "." or ".." in the path matches nothing and
            // the lookup fails.
            if (name == "." || name == "..") continue;
            if (GameText::equalsIgnoringAsciiCase(name, component)) {
                hit = entry;
                break;
            }
        }
        // The name belongs to the open directory stream, so it is appended before closedir;
        // afterwards hit is only compared with null.
        if (hit != nullptr) current /= hit->d_name;
        closedir(dir);
        if (hit == nullptr) return std::nullopt;
    }
    return current;
}

Bytes GameFolder::read(const std::string& path) const {
    auto found = resolve(path);
    if (!found) throw FormatError(path + " not found in " + url_.string());
    return readWholeFile(*found);
}

std::vector<std::string> GameFolder::list(const std::string& dir, const std::optional<std::string>& ext) const {
    auto found = resolve(dir);
    if (!found) return {};
    auto names = listNames(*found);
    if (!names) return {};
    std::vector<std::string> kept;
    for (const std::string& name : *names) {
        if (ext) {
            // The extension is what follows the last dot, given without the dot: "A.B.CAM" matches
            // "cam" but not "B.CAM".
            const auto dot = name.rfind('.');
            if (dot == std::string::npos || !GameText::equalsIgnoringAsciiCase(name.substr(dot + 1), *ext)) continue;
        }
        kept.push_back(name);
    }
    // The file system promises no order, so sorting makes the result the same on every machine.
    std::sort(kept.begin(), kept.end());
    return kept;
}

bool GameFolder::isValid() const { return resolve("TARNVEIL.EXE") && resolve("ROOMS"); }

// Looks beside the game folder, not in it. A trailing slash has to go first, since the parent of
// "/games/tarn/" is "/games/tarn" and not "/games"; a bare relative name has an empty parent,
// which stands for the current folder.
std::optional<fs::path> GameFolder::gamedat() const {
    fs::path normal = url_.lexically_normal();
    if (!normal.empty() && !normal.has_filename()) normal = normal.parent_path();
    return GameFolder(normal.parent_path().empty() ? fs::path(".") : normal.parent_path()).resolve("GAMEDAT");
}

std::optional<fs::path> GameFolder::initgame() const { return resolve("INITGAME"); }

// The folder is taken as given, without checking that it holds a game.
std::optional<GameFolder> GameFolder::fromEnvironment() {
    const char* value = std::getenv("TARNVEIL_DATA");
    if (value == nullptr || *value == '\0') return std::nullopt;
    return GameFolder(value);
}

// Searches level by level: start, its subfolders, then theirs, so a shallower game folder wins
// over a deeper one. Names beginning with a dot and folders that cannot be listed are passed over.
std::optional<GameFolder> GameFolder::find(const fs::path& start) {
    std::vector<fs::path> level{start};
    for (int depth = 0; depth < 3 && !level.empty(); ++depth) {
        for (const fs::path& folder : level) {
            GameFolder candidate(folder);
            auto exe = candidate.resolve("TARNVEIL.EXE");
            std::error_code ec;
            if (exe && fs::is_regular_file(*exe, ec) && candidate.resolve("ROOMS")) return candidate;
        }
        // The third level is the last one examined, so its subfolders need not be gathered.
        if (depth == 2) break;
        std::vector<fs::path> next;
        for (const fs::path& folder : level) {
            auto names = listNames(folder);
            if (!names) continue;
            for (const std::string& name : *names) {
                if (name.empty() || name.front() == '.') continue;
                std::error_code ec;
                if (fs::is_directory(folder / name, ec)) next.push_back(folder / name);
            }
        }
        level = std::move(next);
    }
    return std::nullopt;
}

Bytes readWholeFile(const fs::path& path) {
    // Opening a folder as a stream can succeed on POSIX systems, so it is refused by name here.
    if (fs::is_directory(path))
        throw fs::filesystem_error("cannot read a folder", path, std::make_error_code(std::errc::is_a_directory));
    std::ifstream in(path, std::ios::binary);
    if (!in) throw fs::filesystem_error("cannot open", path, std::error_code(errno, std::generic_category()));
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw fs::filesystem_error("cannot read", path, std::make_error_code(std::errc::io_error));
    return bytes;
}

// The temporary has a name of its own (several writers may share a folder) and the data reach the disk
// before the rename; on any failure the temporary goes and the old file stays as it was.
void writeFileAtomically(const fs::path& path, ByteView bytes) {
    // The temporary sits in the target's own folder because rename cannot move a file across file
    // systems.
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::string pattern = (folder / GameText::concat({".", path.filename().string(), ".XXXXXX"})).string();
    // mkstemp overwrites the six X's in pattern, which afterwards holds the real name.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) throw fs::filesystem_error("cannot create a temporary file for", path, std::error_code(errno, std::generic_category()));
    const fs::path temp(pattern);
    bool open = true;
    // Whatever fails, the temporary goes and the old file stays as it was.
    auto fail = [&](const char* what, int error) {
        if (open) ::close(fd);
        ::unlink(temp.c_str());
        // Always throws, so the code after a failed step never runs. The error arrives as an
        // argument, read before close and unlink can change errno.
        throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
    };
    // mkstemp makes the file private; a save or settings file is as readable as any other.
    if (::fchmod(fd, 0644) != 0) fail("cannot set the mode of", errno);
    // One write may take fewer bytes than asked: if 4096 of 10000 go out, the next call starts at
    // 4096 and asks for 5904.
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("cannot write", errno);
        }
        // Without this a write that makes no progress would loop forever.
        if (n == 0) fail("cannot write", EIO);
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) fail("cannot flush", errno);
    // Cleared before the call, so that a failing close is not followed by a second close of the
    // same descriptor.
    open = false;
    if (::close(fd) != 0) fail("cannot close", errno);
    // Replaces the old file in one step: whoever opens path gets the old contents or the complete
    // new ones.
    if (::rename(temp.c_str(), path.c_str()) != 0) fail("cannot rename a temporary file to", errno);
}

// mkdtemp picks the unique name and creates the folder in one go; removing it is left to the
// caller.
fs::path freshFolderBeside(const fs::path& place) {
    std::string pattern = (place.parent_path() / (place.filename().string() + ".XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        throw fs::filesystem_error("cannot make a folder beside", place, std::error_code(errno, std::generic_category()));
    return fs::path(pattern);
}

ScopedFolder::~ScopedFolder() {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
}

} // namespace tarnveil
