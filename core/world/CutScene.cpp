#include "core/world/CutScene.hpp"

#include "core/world/World.hpp"

namespace tarnveil {

// Queued keys and FLIC frames wait for the cut-scene player.
void feedKeyQueue(World& world) { (void)world; }

void advanceFlic(World& world) { (void)world; }

} // namespace tarnveil
