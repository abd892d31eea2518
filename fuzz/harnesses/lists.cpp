#include "core/data/FormatError.hpp"
#include "core/save/Lists.hpp"
#include "fuzz/Harness.hpp"
#include "demo/SaveGameBuilder.hpp"

using namespace tarnveil;

namespace {

bool run(ByteView input) {
    try {
        const Lists lists = Lists::parse(input);
        (void)Lists::parse(lists.encode());
    } catch (const FormatError&) {
        return false;
    }
    return true;
}

std::vector<Bytes> seeds() { return {fixtures::SaveGameBuilder().files().at("LISTS.FLX")}; }

} // namespace

TARNVEIL_FUZZ_HARNESS("lists", run, seeds);
