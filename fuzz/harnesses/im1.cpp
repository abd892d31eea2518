// A saved-game file: listed, unpacked in memory and unpacked into a folder, which nothing may leave.
#include <filesystem>

#include "core/data/FormatError.hpp"
#include "core/save/Im1.hpp"
#include "fuzz/Harness.hpp"
#include "fuzz/Seeds.hpp"
#include "demo/SaveGameBuilder.hpp"

using namespace tarnveil;
namespace fs = std::filesystem;

namespace im1_harness {

namespace {

std::size_t countFiles(const fs::path& dir) {
    std::size_t n = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) n += entry.is_regular_file() ? 1 : 0;
    return n;
}

bool run(ByteView input) {
    bool read = true;
    try {
        (void)Im1::entries(input);
        (void)Im1::unpack(input);
    } catch (const FormatError&) {
        read = false;
    }
    static fuzz::ScratchFolder scratch;
    scratch.clear();
    const fs::path inside = scratch.path() / "SAVE";
    fs::create_directories(inside);
    const std::size_t before = countFiles(scratch.path());
    std::size_t written = 0;
    try {
        written = Im1::unpackTo(input, inside).names.size();
    } catch (const FormatError&) {
    }
    // Only members inside the save's folder: everything else in the scratch folder is as it was.
    if (countFiles(scratch.path()) - countFiles(inside) != before) std::abort();
    if (countFiles(inside) > written) std::abort();
    return read;
}

std::vector<Bytes> seeds() {
    const auto files = fixtures::SaveGameBuilder().files();
    return {Im1::pack(files, Bytes(64, 7)), Im1::pack({{"ONE.DAT", {1, 2, 3}}})};
}

} // namespace

TARNVEIL_FUZZ_HARNESS("im1", run, seeds);

} // namespace im1_harness
