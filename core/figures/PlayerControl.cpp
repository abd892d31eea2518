#include "core/figures/PlayerControl.hpp"

#include "core/world/World.hpp"

namespace tarnveil {

// The player's figure is driven once player control arrives.
void stepPlayer(World& world) { (void)world; }

} // namespace tarnveil
