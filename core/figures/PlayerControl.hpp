#pragma once

namespace tarnveil {

class World;

// The player control of every tick: the player's input, held keys and queued key actions drive the player's figure.
void stepPlayer(World& world);

} // namespace tarnveil
