#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/save/Proc.hpp"
#include "core/save/Slot.hpp"
#include "core/world/GameSession.hpp"
#include "demo/KernelSlotWriter.hpp"
#include "demo/LevelFileWriter.hpp"
#include "demo/SaveGameBuilder.hpp"
#include "tests/support/WorldFixture.hpp"

namespace tarnveil::fixtures {

// A saved game of the small game on level TITLE, built part by part and restored through the engine.
// The game adds "TASKS.scr" to TITLE's scripts:
//   {WORKER  LOCALVAR ~0, WAIT 30, ~2 = 7, WAIT 1}   {PARENT  ~0 = CALL CHILD}   {CHILD  WAIT 100}
//   {RAMP  ~0 = MODIFYVAREVERYNTH _v, 10, 0, 50, 3; WAIT 100}   [SHOW  WAIT 1, 0:10 WAIT 1, 1:00 WAIT 1]
// then "MORE.scr" ({RAMP2  ~0 = MODIFYVAREVERYNTH _w, 10, 0, 50, 3}); "LATE.scr" ({LATE  WAIT 9}) is in the
// library only. GUARD gains the motion ATK_TAUNT3, a copy of WALK. The saved copy of TITLE starts as the
// level's own objects 1 to 12 (see GameBuilder::smallGame); `add` appends more.
struct SavedGame {
    GameBuilder game;
    RunningGame probe; // the game on TITLE with its scripts loaded: block numbers and source offsets
    std::unique_ptr<TempGameFolder> saves;
    SaveGameBuilder save;
    LevelFileWriter copy;

    SavedGame();

    static GameBuilder builder();

    // Appends an object to the saved copy; gives its object index.
    std::int64_t add(const ObjRecWriter& object);
    std::int64_t objectCount() const;
    // A script process of the block standing at its statement `statement` (from 0), pc0 equal to pc.
    Proc proc(const std::string& block, std::size_t statement = 0) const;
    std::vector<std::int64_t> offsets(const std::string& block) const;
    std::int64_t blockNumber(const std::string& block) const;

    // The member files of the saved game, and the same packed as a saved-game file.
    std::map<std::string, Bytes> files();
    Bytes im1();
    // The state written into `folder` (inside the saves folder) and restored from there.
    std::filesystem::path write(const std::string& folder = "GAME1.d");
    std::shared_ptr<GameSession> restore(const std::string& folder = "GAME1.d");
};

// Record A of a kernel task with a field patched.
void patch(Slot& slot, std::int64_t offset, std::int64_t value, std::int64_t width);

} // namespace tarnveil::fixtures
