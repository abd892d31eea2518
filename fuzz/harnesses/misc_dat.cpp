/*
 * Reads the input as a Misc record, then encodes it and reads that encoding as well. A FormatError
 * at either reading returns false.
 */
#include "core/data/FormatError.hpp"
#include "core/save/Misc.hpp"
#include "fuzz/Harness.hpp"
#include "demo/SaveGameBuilder.hpp"

using namespace tarnveil;

namespace misc_dat_harness {

namespace {

bool run(ByteView input) {
    try {
        const Misc misc(input);
        (void)Misc(misc.encode());
    } catch (const FormatError&) {
        return false;
    }
    return true;
}

std::vector<Bytes> seeds() { return {fixtures::SaveGameBuilder().files().at("MISC.DAT")}; }

} // namespace

TARNVEIL_FUZZ_HARNESS("misc_dat", run, seeds);

} // namespace misc_dat_harness
