// A level file as a saved game's copy of the level: the World loads it from the state folder instead of the
// game's own, and the session runs a few ticks on it.
#include "core/data/FormatError.hpp"
#include "core/world/GameResources.hpp"
#include "core/world/GameSession.hpp"
#include "core/world/World.hpp"
#include "fuzz/Harness.hpp"
#include "fuzz/Seeds.hpp"

using namespace tarnveil;

namespace level_in_world_harness {

namespace {

bool run(ByteView input) {
    static const auto resources = std::make_shared<GameResources>(fuzz::seedGame());
    static fuzz::ScratchFolder scratch;
    scratch.clear();
    scratch.write("TITLE.IFF", input);
    try {
        GameSession session(resources, "TITLE", std::nullopt, scratch.path());
        for (int i = 0; i < 3; ++i) session.tick();
    } catch (const FormatError&) {
        return false;
    }
    return true;
}

std::vector<Bytes> seeds() { return {fuzz::seedFile("INITGAME/TITLE.IFF"), fuzz::seedFile("INITGAME/SECOND.IFF")}; }

} // namespace

TARNVEIL_FUZZ_HARNESS("level_in_world", run, seeds);

} // namespace level_in_world_harness
