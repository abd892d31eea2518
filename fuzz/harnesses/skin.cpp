/*
 * Builds a Skin from the input and drops it at once: true when the constructor takes the bytes,
 * false on a FormatError.
 */
#include "core/data/FormatError.hpp"
#include "core/render/Skeleton.hpp"
#include "fuzz/Harness.hpp"
#include "fuzz/harnesses/FigureSeeds.hpp"

using namespace tarnveil;

namespace skin_harness {

namespace {

bool run(ByteView input) {
    try {
        const Skin skin(input);
        (void)skin;
    } catch (const FormatError&) {
        return false;
    }
    return true;
}

std::vector<Bytes> seeds() { return {fuzz::seedFigureFiles()[3]}; }

} // namespace

TARNVEIL_FUZZ_HARNESS("skin", run, seeds);

} // namespace skin_harness
