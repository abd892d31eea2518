#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/render/Mat3.hpp"
#include "core/script/ScriptValue.hpp"

namespace tarnveil {

class Figure;
class Item;
class ScriptProcess;
class World;

// INDIVIDUALIZE CURITEM: a new name and, in place, the first free key for it; the script record, the processes
// serving the item, pick targets and an open monitor screen follow the key.
void individualizeItem(World& world, const std::shared_ptr<Item>& item, const std::string& name);
// PLACEITEM: into the figure's hand (CARRY), onto the ground below it (GROUND), at script coordinates (COORDS),
// at a waypoint (WAYPT), or into any other slot of the figure; gives whether the item was placed.
bool placeItem(World& world, const std::shared_ptr<Figure>& figure, const std::shared_ptr<Item>& item,
               const std::string& mode, const std::vector<ScriptValue>& rest);
// SETCURRENTITEM: the found item's key becomes the process's current item; whether one was found.
bool setCurrentItem(World& world, const std::shared_ptr<ScriptProcess>& process, const std::shared_ptr<Figure>& figure,
                    const std::string& name);
// ISCARRYING where what: in the inventory or anywhere, the item the look-up picks; in another slot, any item
// of that type. False without `what`.
bool isCarrying(World& world, const std::shared_ptr<Figure>& figure, const std::string& where,
                const std::optional<std::string>& what);
// Whether the figure owns any item in the slot (of the type when one is given); "ANYWHERE" counts an item not
// yet placed in a slot too.
bool isCarryingAnything(World& world, const std::shared_ptr<Figure>& figure, const std::string& slot,
                        const std::optional<std::string>& type);
// THROWCURITEM [pitch [speed]]: frees the current item where its holder has it and adds the throw.
void throwCurrentItem(World& world, const std::shared_ptr<ScriptProcess>& process, const std::vector<ScriptValue>& args);
// Adds the throw along row 1 of the thrower's heading matrix, tilted by the pitch, to the item's velocity.
void addThrowVelocity(World& world, const std::shared_ptr<Item>& item, const IMat3& heading, std::int64_t pitch,
                      std::int64_t speed);

} // namespace tarnveil
