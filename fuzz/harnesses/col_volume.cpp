/*
 * Loads the input as a ColVolume and drops the result; a FormatError counts as rejected input,
 * while anything else thrown leaves run.
 */
#include "core/data/FormatError.hpp"
#include "core/render/ColVolume.hpp"
#include "fuzz/Harness.hpp"
#include "fuzz/harnesses/FigureSeeds.hpp"

using namespace tarnveil;

namespace col_volume_harness {

namespace {

bool run(ByteView input) {
    try {
        (void)ColVolume::load(input);
    } catch (const FormatError&) {
        return false;
    }
    return true;
}

// Index 5 is the COL file in the part order figure_assets uses.
std::vector<Bytes> seeds() { return {fuzz::seedFigureFiles()[5]}; }

} // namespace

TARNVEIL_FUZZ_HARNESS("col_volume", run, seeds);

} // namespace col_volume_harness
