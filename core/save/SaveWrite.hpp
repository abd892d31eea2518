#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/data/Bytes.hpp"
#include "core/data/GameFolder.hpp"
#include "core/save/ExportedState.hpp"
#include "core/save/SaveState.hpp"

namespace tarnveil {

struct Framebuffer;

namespace SaveWrite {

// Everything a saved game is built from. Field names follow the running game's exported state.
struct BuildInput {
    std::string slotName;              // the saved game's name in "MISC.DAT" ("GAME<slot>.IM1")
    std::string level;                 // the current level, without extension
    std::optional<std::string> camera;
    bool autoCamera = false;
    std::map<std::string, std::int64_t> variables;
    std::vector<LogList> lists;
    std::filesystem::path levelDir;    // the level files to start from
    std::map<std::string, Vec3> positions; // the current level's figures
    std::optional<SaveState> base;     // none: the game's "GAMEDAT" start state
    GameFolder game{std::filesystem::path{}};
    std::optional<std::map<std::string, ItemState>> itemStates; // none leaves the level's items as they are
    std::map<std::string, FigureState> figureStates;
    std::optional<std::string> player;
    std::optional<Bytes> playerTemplate; // a "PLAY" record for a level that lacks one
    std::optional<std::vector<TaskState>> tasks; // none keeps the base's process table
    std::map<std::string, ExportedState::ItemExtra> itemExtra;
    std::map<std::string, ExportedState::MissileState> missiles;
    std::set<std::string> killed;
    std::vector<std::string> figureOrder;
    std::vector<std::string> itemOrder;
    std::map<std::string, ExportedState::OtherLevel> otherLevels;
};

// The member files of the saved game: "MISC.DAT", "SCRIPT.DAT", "VARS.DEF", "SOUNDS.DEF", "LISTS.FLX" and one
// copy per level file, by upper-case name. Every member starts from the base (or "GAMEDAT") state, so what the
// engine does not model passes through. The first failure ends it.
std::map<std::string, Bytes> buildFiles(const BuildInput& input);

// The scene as the grey 320 × 200 CAM frame a saved game shows (colours 128 to 159).
Bytes thumbnail(const Framebuffer& frame);

// The whole ".IM1" file, without writing it.
Bytes packIM1(const std::map<std::string, Bytes>& files, const Framebuffer& frame);

// Writes the saved game to `url` whole and atomically, making its folder first; an earlier file of that name
// stays as it was when anything fails.
void writeIM1(const std::filesystem::path& url, const std::map<std::string, Bytes>& files, const Framebuffer& frame);

} // namespace SaveWrite
} // namespace tarnveil
