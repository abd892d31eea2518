#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/save/ExportedState.hpp"
#include "core/world/OrderedMap.hpp"

namespace tarnveil {

class Figure;
class Item;
class Missile;
struct ScriptBlock;
class World;

// The parts of World::exportState. All of them only read the World, its figures, items and interpreter.

// The saved states of the figures of `order` found in `figures` with a position, under their keys in upper case.
std::map<std::string, SaveWrite::FigureState> exportFigureStates(const World& world,
                                                                  const std::vector<std::string>& order,
                                                                  const OrderedMap<std::shared_ptr<Figure>>& figures);
SaveWrite::ItemState exportItemState(const Item& item);
// In item order: each missile that is alive, placed, and whose process still runs.
std::vector<std::pair<std::string, std::shared_ptr<Missile>>> liveMissiles(const World& world);
// What the World keeps of the levels left behind: only levels with an item list.
std::map<std::string, ExportedState::OtherLevel> exportOtherLevels(const World& world);

// The running processes in the saved game's terms (source offsets), then the live missiles, then the keyboard
// hook. Processes that cannot be put in those terms are left out.
std::vector<SaveWrite::TaskState> exportTasks(const World& world);
// How many locals a task record keeps: the block's LOCALVAR statements, or up to the last non-zero local,
// at most 10.
std::int64_t exportLocalCount(const ScriptBlock& block, const std::vector<std::int64_t>& locals);

} // namespace tarnveil
