/*
 * Parses the input as a SaveFlex, encodes that and parses the result once more, so the writer's
 * output has to satisfy the reader too. A FormatError from any of these steps turns the input
 * down.
 */
#include "core/data/FormatError.hpp"
#include "core/save/SaveFlex.hpp"
#include "fuzz/Harness.hpp"
#include "demo/SaveGameBuilder.hpp"

using namespace tarnveil;

namespace save_container_harness {

namespace {

bool run(ByteView input) {
    try {
        const SaveFlex flex = SaveFlex::parse(input);
        // What was read is written back the same way.
        (void)SaveFlex::parse(flex.encode());
    } catch (const FormatError&) {
        return false;
    }
    return true;
}

std::vector<Bytes> seeds() {
    const auto files = fixtures::SaveGameBuilder().files();
    return {files.at("SCRIPT.DAT"), files.at("LISTS.FLX")};
}

} // namespace

TARNVEIL_FUZZ_HARNESS("save_container", run, seeds);

} // namespace save_container_harness
