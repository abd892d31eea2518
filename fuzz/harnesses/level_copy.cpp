#include "core/data/FormatError.hpp"
#include "core/save/LevelIff.hpp"
#include "fuzz/Harness.hpp"
#include "fuzz/Seeds.hpp"
#include "demo/SaveGameBuilder.hpp"

using namespace tarnveil;

namespace level_copy_harness {

namespace {

bool run(ByteView input) {
    try {
        const LevelIff level = LevelIff::parse(input);
        const Bytes again = level.encode();
        // A copy is kept chunk by chunk so that it is written back byte for byte.
        if (!(LevelIff::parse(again) == level)) std::abort();
        (void)level.records();
    } catch (const FormatError&) {
        return false;
    }
    return true;
}

std::vector<Bytes> seeds() {
    std::vector<Bytes> out;
    for (const auto& [name, bytes] : fixtures::SaveGameBuilder().files())
        if (name.ends_with(".IFF")) out.push_back(bytes);
    for (Bytes& level : fuzz::seedFiles("INITGAME", "IFF")) out.push_back(std::move(level));
    return out;
}

} // namespace

TARNVEIL_FUZZ_HARNESS("level_copy", run, seeds);

} // namespace level_copy_harness
