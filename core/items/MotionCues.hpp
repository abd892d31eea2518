#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/data/Bytes.hpp"
#include "core/items/ItemState.hpp"

namespace tarnveil {

class Figure;
class Item;
class World;

// The motion events of a figure type by upper-case motion name, read once from the motion files its BED
// lists (a type without any is remembered too).
const std::map<std::string, std::vector<ItemState::MotionEvent>>& motionEvents(World& world, const std::string& type);
// The event stream of the type's motion; empty without one.
Bytes motionEventBytes(World& world, const std::string& type, const std::optional<std::string>& motion);

// Per tick: the cues of the frames reached since the last tick, then the player's return to STAND after a
// finished hand motion.
void stepMotionCues(World& world, Figure& figure);
// Runs the cues between where the last run stopped and the marker of the frame after the current one.
void runMotionCues(World& world, Figure& figure);
// The TAKE cue: the recorded pick target, or a new search, into the figure's hand.
void cueTake(World& world, Figure& figure);
// The FIRE cue: the weapon's (else the figure's) "_FIRE" block.
void cueFire(World& world, Figure& figure);
// Spawns "<figure>_<item name>_<cue>" when the scripts define it.
void runItemCue(World& world, const Figure& figure, const Item& item, const std::string& cue);
// Whether the item's type has an IS_WEAPON value other than empty or "0".
bool isWeapon(const World& world, const Item& item);

} // namespace tarnveil
