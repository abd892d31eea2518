/*
 * Creates a uniquely named folder, fills it on request, and deletes it with everything inside when
 * the object is destroyed. The writing methods resolve their argument against the root set by the
 * constructor, so arguments must be relative: an absolute path would replace the root.
 */
#include "demo/TempGameFolder.hpp"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tarnveil::fixtures {

TempGameFolder::TempGameFolder(bool markers) {
    // A private folder of our own: nothing another run leaves in the temporary folder can be found from it.
    std::string pattern = (fs::temp_directory_path() / "tarnveil-test-XXXXXX").string();
    // mkdtemp replaces the X characters inside the string itself, so the root can be taken from it
    // only afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
    root_ = pattern;
    if (markers) {
        writeText("TARNVEIL.EXE", "");
        mkdir("ROOMS");
    }
}

TempGameFolder::~TempGameFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

fs::path TempGameFolder::write(const std::string& relative, ByteView bytes) {
    const fs::path full = root_ / relative;
    fs::create_directories(full.parent_path());
    // Truncation makes a second write to the same path replace the first.
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write fixture " + full.string());
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return full;
}

fs::path TempGameFolder::writeText(const std::string& relative, const std::string& text) {
    return write(relative, byteView(text));
}

fs::path TempGameFolder::mkdir(const std::string& relative) {
    const fs::path full = root_ / relative;
    fs::create_directories(full);
    return full;
}

} // namespace tarnveil::fixtures
