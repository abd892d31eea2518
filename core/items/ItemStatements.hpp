#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/script/ScriptValue.hpp"

namespace tarnveil {

class Figure;
class Item;
class ScriptProcess;
class World;

// Gives the item a new name and a unique key in place, moving its script record and the processes' references.
void individualizeItem(World& world, const std::shared_ptr<Item>& item, const std::string& name);
// PLACEITEM: places the item as the mode word says (CARRY, GROUND, COORDS, WAYPT, INVENTORY).
bool placeItem(World& world, const std::shared_ptr<Figure>& figure, const std::shared_ptr<Item>& item,
               const std::string& mode, const std::vector<ScriptValue>& rest);
// SETCURRENTITEM: the found item's key becomes the process's current item; whether one was found.
bool setCurrentItem(World& world, const std::shared_ptr<ScriptProcess>& process, const std::shared_ptr<Figure>& figure,
                    const std::string& name);
// Whether the figure carries that item (in that slot).
bool isCarrying(World& world, const std::shared_ptr<Figure>& figure, const std::string& item,
                const std::optional<std::string>& slot);
// Whether the figure owns any item in the slot, or anywhere for "ANYWHERE" (of the type when one is given).
bool isCarryingAnything(World& world, const std::shared_ptr<Figure>& figure, const std::string& slot,
                        const std::optional<std::string>& type);
// THROWCURITEM.
void throwCurrentItem(World& world, const std::shared_ptr<ScriptProcess>& process, const std::vector<ScriptValue>& args);

} // namespace tarnveil
