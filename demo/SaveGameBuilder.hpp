#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/data/Bytes.hpp"
#include "core/save/DefFile.hpp"
#include "core/save/LevelIff.hpp"
#include "core/save/Lists.hpp"
#include "core/save/SaveState.hpp"
#include "core/save/Slot.hpp"
#include "demo/ObjRecWriter.hpp"

namespace tarnveil::fixtures {

// A level copy: a "VERS" chunk, `pictures` "IMAG" chunks, then one chunk per object record. Figure
// records get one trigger byte per picture.
LevelIff levelCopy(std::vector<ObjRecWriter> objects, int pictures = 2);

// The file set of a saved game, or of the game's "GAMEDAT" start state, assembled from parts and written
// through the engine's own writers. The defaults make a small but complete state: the six kernel
// handlers plus one object of every task class, a "CHAOS" level with the player, a guard and an item,
// a few variables, sounds and log lists.
struct SaveGameBuilder {
    std::string saveName;
    std::string level = "CHAOS.IFF";
    std::string camera = "CAM1";
    bool autoCamera = true;
    std::vector<Slot> slots;
    std::vector<LogList> lists;
    DefFile vars;
    DefFile sounds;
    std::map<std::string, LevelIff> levels; // by file name without ".IFF"

    SaveGameBuilder();
    // The game's own "GAMEDAT" start state: no saved-game name, the kernel handlers and the shipped task
    // objects (shippedSlots) to copy from.
    static SaveGameBuilder startState();

    SaveState state() const;
    std::map<std::string, Bytes> files() const { return state().files(); }
    void write(const std::filesystem::path& folder) const { state().write(folder); }
};

} // namespace tarnveil::fixtures
