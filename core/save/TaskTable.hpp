#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/data/Bytes.hpp"
#include "core/data/GameFolder.hpp"
#include "core/save/ExportedState.hpp"
#include "core/save/SaveState.hpp"
#include "core/save/ScriptDat.hpp"
#include "core/save/Slot.hpp"

namespace tarnveil::SaveWrite {

// Kernel objects are never made from nothing: each is a copy of one of the game's start state.
struct ShippedGamedat {
    std::map<std::uint16_t, Slot> templates;                                  // by class
    std::map<std::uint16_t, std::pair<std::uint16_t, std::uint16_t>> namePtrs; // by class: its last slot's pair
};

// From the game's "GAMEDAT" state; throws "GAMEDAT not found next to <game folder>" when it is missing.
ShippedGamedat readShippedGamedat(const GameFolder& game);
// From a "GAMEDAT" state already loaded.
ShippedGamedat readShippedGamedat(const SaveState& gamedat);

struct BlockDepth {
    std::int64_t depth = 1;
    bool bracket = false; // the block opens with "["
};

// Nesting depth of a source offset inside block `block` (1-based) of "SCRIPT/<script>".
BlockDepth blockDepth(const GameFolder& game, const std::string& script, std::int64_t block, std::int64_t offset);

struct TaskTable {
    Bytes scriptDat;
    std::map<std::int64_t, std::int64_t> serials;     // slot → handle, for every slot from 6 on that was filled
    std::int64_t nextHandle = 1;                       // after every object added
    std::map<std::string, std::int64_t> motionSlots;   // figure name → slot of its motion process
};

// "SCRIPT.DAT" holding only the template's kernel slots (0 to 5).
Bytes systemScriptDat(const ScriptDat& templ);

// The kernel table of the tasks: slots 0 to 5 from the template, then the tasks, their wait objects and the
// figures' motion processes. Throws "more tasks than kernel slots" past slot 99. `shipped` spares reading
// the "GAMEDAT" state again when the caller has it.
TaskTable buildTaskTable(const ScriptDat& templ, const GameFolder& game, const std::vector<TaskState>& tasks,
                         const std::map<std::string, std::int64_t>& numbers,
                         const std::map<std::string, std::string>& motions,
                         const ShippedGamedat* shipped = nullptr);

} // namespace tarnveil::SaveWrite
