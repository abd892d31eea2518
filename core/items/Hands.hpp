#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace tarnveil {

class Figure;
class Item;
class World;

// PICK_UP_LTHAND, PICK_UP_RTHAND, PUT_DOWN_LTHAND and PUT_DOWN_RTHAND.
const std::set<std::string>& handMotions();

// The hand the item's type wants (its HANDEDNESS), "LTHAND" when it names none.
std::string handedness(const World& world, const Item& item);
// The item the figure holds in that slot (LTHAND, RTHAND, INVENTORY or a limb name), if any.
std::shared_ptr<Item> heldIn(const World& world, const Figure& figure, const std::string& slot);
// Whether the figure holds an item in that slot.
bool slotTaken(const World& world, const Figure& figure, const std::string& slot);

// The limb the figure (else its type) carries items in when its skeleton lacks the wanted hand; upper case.
std::optional<std::string> myHand(const World& world, const Figure& figure);
// The slot the figure puts the item in.
std::string carryLimb(const World& world, const Figure& figure, const Item& item);

// LTHAND or RTHAND (any case): the holder's item in that hand. Any other word: the item of that type or name
// nearest to the player in whole units, the earlier on a tie.
std::shared_ptr<Item> findItem(const World& world, const Figure* holder, const std::string& name);

// Puts a free item into the figure's hand; false, changing nothing, when that slot is taken.
bool takeIntoHand(const World& world, const Figure& figure, Item& item);

// The free, placed item the figure would pick up: within reach and the angle limit, the nearest in steps of
// 256 units, the earlier within one step. A body lying near the figure widens the search to 4096 all round.
std::shared_ptr<Item> pickTarget(const World& world, const Figure& figure, std::int64_t reach, double maxAngle);

// Runs the figure type's block for the hand motion when the scripts define one, else starts the motion once.
bool startHandAction(World& world, Figure& figure, const std::string& motion);

// The player's take/drop key: starts the hand motion whose cues take or drop; false when nothing started.
bool pickUpOrPutDown(World& world, Figure& figure);

} // namespace tarnveil
