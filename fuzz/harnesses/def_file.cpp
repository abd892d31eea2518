/*
 * Parses the input as a DefFile, reads its values, then encodes it and parses that encoding too. A
 * FormatError from either parse makes run return false; the seeds are two files of a built save.
 */
#include "core/data/FormatError.hpp"
#include "core/save/DefFile.hpp"
#include "fuzz/Harness.hpp"
#include "demo/SaveGameBuilder.hpp"

using namespace tarnveil;

namespace def_file_harness {

namespace {

bool run(ByteView input) {
    try {
        const DefFile def = DefFile::parse(input);
        (void)def.values();
        (void)DefFile::parse(def.encode());
    } catch (const FormatError&) {
        return false;
    }
    return true;
}

std::vector<Bytes> seeds() {
    const auto files = fixtures::SaveGameBuilder().files();
    return {files.at("VARS.DEF"), files.at("SOUNDS.DEF")};
}

} // namespace

TARNVEIL_FUZZ_HARNESS("def_file", run, seeds);

} // namespace def_file_harness
