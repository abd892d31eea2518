#pragma once

namespace tarnveil {

class World;

// Per tick: passes the show's queued keys to the key handling.
void feedKeyQueue(World& world);
// Per tick while the show's FLIC runs and is armed: steps it to the frame its clock has reached.
void advanceFlic(World& world);

} // namespace tarnveil
