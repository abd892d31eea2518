/*
 * Gives the same level bytes to two readers, Level and LevelData, and returns true only if both
 * accept them.
 */
#include "core/data/FormatError.hpp"
#include "core/data/Level.hpp"
#include "core/data/LevelObject.hpp"
#include "core/world/LevelData.hpp"
#include "fuzz/Harness.hpp"
#include "fuzz/Seeds.hpp"

using namespace tarnveil;

namespace level_file_harness {

namespace {

bool run(ByteView input) {
    bool read = true;
    try {
        const Level level("FUZZ", input);
        (void)level;
    } catch (const FormatError&) {
        read = false;
    }
    // Runs even after Level has refused the input, so the second reader sees it regardless.
    try {
        const LevelData data = LevelData::build(LevelObjects::load(input));
        // Goes two past the last index: with three objIds, i runs from 0 to 4.
        for (std::int64_t i = 0; i <= static_cast<std::int64_t>(data.objIds.size()) + 1; ++i) {
            (void)data.objectName(i);
            (void)data.objectTag(i);
        }
    } catch (const FormatError&) {
        read = false;
    }
    return read;
}

std::vector<Bytes> seeds() { return fuzz::seedFiles("INITGAME", "IFF"); }

} // namespace

TARNVEIL_FUZZ_HARNESS("level_file", run, seeds);

} // namespace level_file_harness
