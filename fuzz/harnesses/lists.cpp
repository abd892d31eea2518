/*
 * Parses the input as Lists and checks that its logs survive being rebuilt and encoded. A
 * FormatError means rejected input, a difference aborts.
 */
#include <cstdlib>

#include "core/data/FormatError.hpp"
#include "core/save/Lists.hpp"
#include "fuzz/Harness.hpp"
#include "demo/SaveGameBuilder.hpp"

using namespace tarnveil;

namespace lists_harness {

namespace {

bool run(ByteView input) {
    try {
        const Lists lists = Lists::parse(input);
        (void)Lists::parse(lists.encode());
        // The lists read are the lists a save built from them reads back.
        const std::vector<LogList> read = lists.lists();
        // The parsed file is passed along as the second argument, so the rebuild can draw on it.
        if (Lists::parse(Lists::fromLists(read, &lists).encode()).lists() != read) std::abort();
    } catch (const FormatError&) {
        return false;
    }
    return true;
}

std::vector<Bytes> seeds() {
    // Covers a comma inside a text, an empty text and a list without entries.
    const Lists spaced = Lists::fromLists({{"DIARY", {{"MET THE GUARD", 5}, {"A,B", 7}, {"", 9}}}, {"EMPTY", {}}});
    return {fixtures::SaveGameBuilder().files().at("LISTS.FLX"), spaced.encode()};
}

} // namespace

TARNVEIL_FUZZ_HARNESS("lists", run, seeds);

} // namespace lists_harness
