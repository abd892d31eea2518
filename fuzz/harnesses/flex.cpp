/*
 * Opens the input as a Flex archive and asks for a view of each entry it lists, so both the
 * directory and the ranges it gives are exercised.
 */
#include "core/data/Flex.hpp"
#include "core/data/FormatError.hpp"
#include "fuzz/Harness.hpp"
#include "fuzz/Seeds.hpp"
#include "demo/FlexWriter.hpp"

using namespace tarnveil;

namespace flex_harness {

namespace {

bool run(ByteView input) {
    try {
        const Flex flex(Bytes(input.begin(), input.end()));
        for (const FlexEntry& entry : flex.entries()) (void)flex.view(entry);
    } catch (const FormatError&) {
        return false;
    }
    return true;
}

std::vector<Bytes> seeds() {
    fixtures::FlexWriter named;
    named.entrySize = 21;
    // The named archive mixes filled entries with an empty one between them; the plain one ends in
    // an entry without data.
    named.add({1, 2, 3}, "FIRST", 12).addEmpty().add({4}, "SECOND");
    fixtures::FlexWriter plain;
    plain.add({9, 9}).add({});
    return {plain.build(), named.build(), fuzz::seedFile("ROOMS/CAM1.CAM")};
}

} // namespace

TARNVEIL_FUZZ_HARNESS("flex", run, seeds);

} // namespace flex_harness
