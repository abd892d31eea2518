#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tarnveil {

class Figure;
class World;

// The player control of every tick: the player's input, held keys and queued key actions drive the player's
// figure. The queue is consumed every tick, whether or not the figure can act.
void stepPlayer(World& world);

// The motion the held keys ask for: the latest non-turning motion key, else the latest turning one.
std::optional<std::string> heldKeyMotion(World& world, const Figure& figure);

// Switches combat mode and runs the figure's (else its type's) ENTER_COMBAT or LEAVE_COMBAT block; true when
// one ran.
bool toggleCombat(World& world, Figure& figure);

// The "use" key: the first block for a touched trigger and a held item, the trigger alone or a held item alone;
// gives the name of the block it started.
std::optional<std::string> useAction(World& world, Figure& figure);

// The names of the level triggers whose boxes touch the figure's hull, faces included, in trigger order.
std::vector<std::string> touchedTriggers(World& world, Figure& figure);

// The texts without repeats, first occurrences in order.
std::vector<std::string> uniqueNames(const std::vector<std::string>& names);

} // namespace tarnveil
