#pragma once

#include <filesystem>
#include <string>

#include "core/data/Bytes.hpp"
#include "core/data/GameFolder.hpp"

namespace tarnveil::fixtures {

// A temporary folder that vanishes with the object. Paths are written exactly as given, letter case included.
class TempGameFolder {
public:
    // With `markers`, the folder holds "TARNVEIL.EXE" and "ROOMS" so that it counts as a game folder.
    explicit TempGameFolder(bool markers = true);
    ~TempGameFolder();
    TempGameFolder(const TempGameFolder&) = delete;
    TempGameFolder& operator=(const TempGameFolder&) = delete;

    const std::filesystem::path& path() const { return root_; }
    GameFolder folder() const { return GameFolder(root_); }

    // Creates the parent folders as needed and returns the file's full path.
    std::filesystem::path write(const std::string& relative, ByteView bytes);
    std::filesystem::path writeText(const std::string& relative, const std::string& text);
    std::filesystem::path mkdir(const std::string& relative);

private:
    std::filesystem::path root_;
};

} // namespace tarnveil::fixtures
