/*
 * Supplies harnesses with valid starting files and with a disk folder for readers that need one.
 * The seed game is built on first use and then shared, while each scratch folder belongs to its
 * object and is removed with it. A harness clears its scratch folder, writes the input, and then
 * opens it as a game folder.
 */
#include "fuzz/Seeds.hpp"

#include <atomic>
#include <memory>
#include <unistd.h>

#include "demo/GameBuilder.hpp"
#include "demo/TempGameFolder.hpp"

namespace tarnveil::fuzz {

namespace fs = std::filesystem;

const GameFolder& seedGame() {
    // Held in a static so the files stay on disk while the game folder below refers to them.
    static const std::unique_ptr<fixtures::TempGameFolder> folder =
        fixtures::GameBuilder::smallGame().withHands().withSoundSide().withCourse().withInputBlocks().build();
    static const GameFolder game = folder->folder();
    return game;
}

Bytes seedFile(const std::string& path) { return seedGame().read(path); }

std::vector<Bytes> seedFiles(const std::string& dir, const std::string& ext) {
    std::vector<Bytes> out;
    // Listed names are relative to the folder, so it is put back in front for reading.
    for (const std::string& name : seedGame().list(dir, ext)) out.push_back(seedGame().read(dir + "/" + name));
    return out;
}

ScratchFolder::ScratchFolder() {
    static std::atomic<int> counter{0};
    // The process id separates parallel programs and the counter separates objects within one:
    // process 4242 gets 4242-0, then 4242-1.
    root_ = fs::temp_directory_path() /
            ("tarnveil-fuzz-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::create_directories(root_);
    // Process ids are reused, so a folder left by an earlier run may hold files; this also creates
    // the markers.
    clear();
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

void ScratchFolder::clear() {
    for (const auto& entry : fs::directory_iterator(root_)) fs::remove_all(entry.path());
    write("TARNVEIL.EXE", {});
    fs::create_directories(root_ / "ROOMS");
}

void ScratchFolder::write(const std::string& relative, ByteView bytes) {
    const fs::path path = root_ / relative;
    fs::create_directories(path.parent_path());
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw fs::filesystem_error("cannot write", path, std::make_error_code(std::errc::io_error));
    // An empty view may carry a null pointer, so fwrite is skipped; opening the file has already
    // created it empty.
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

} // namespace tarnveil::fuzz
