/*
 * Feeds raw bytes to the BED parser, starting from the seed game's body files; a FormatError means
 * refusal, and other exceptions escape.
 */
#include "core/data/Bed.hpp"
#include "core/data/FormatError.hpp"
#include "fuzz/Harness.hpp"
#include "fuzz/Seeds.hpp"

using namespace tarnveil;

namespace bed_harness {

namespace {

bool run(ByteView input) {
    try {
        (void)Bed::fromData(input);
    } catch (const FormatError&) {
        return false;
    }
    return true;
}

std::vector<Bytes> seeds() { return fuzz::seedFiles("BODY", "BED"); }

} // namespace

TARNVEIL_FUZZ_HARNESS("bed", run, seeds);

} // namespace bed_harness
