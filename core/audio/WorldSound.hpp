#pragma once

namespace tarnveil {

class World;

// Per tick: the volumes of positional sounds from the current camera.
void stepSoundPositions(World& world);
// Per tick: the room's and the camera's ambience.
void stepAmbience(World& world);

} // namespace tarnveil
