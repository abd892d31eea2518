#pragma once

#include <string>
#include <vector>

#include "core/data/Bytes.hpp"
#include "core/data/GameFolder.hpp"

namespace tarnveil::fuzz {

// The fixture kit's small game (with its hands, sound side and course), written once per program.
const GameFolder& seedGame();
// A file of it by game path; every file of a folder with the given extension.
Bytes seedFile(const std::string& path);
std::vector<Bytes> seedFiles(const std::string& dir, const std::string& ext);

// A scratch folder for harnesses whose reader takes a game folder: emptied and filled anew for each input.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    // Removes everything but the folder markers.
    void clear();
    void write(const std::string& relative, ByteView bytes);
    GameFolder folder() const { return GameFolder(root_); }
    const std::filesystem::path& path() const { return root_; }

private:
    std::filesystem::path root_;
};

} // namespace tarnveil::fuzz
