#include "core/audio/WorldSound.hpp"

#include "core/world/World.hpp"

namespace tarnveil {

// Positional volumes and ambience arrive with the World's sound side.
void stepSoundPositions(World& world) { (void)world; }

void stepAmbience(World& world) { (void)world; }

} // namespace tarnveil
