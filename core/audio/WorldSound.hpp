#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace tarnveil {

class AmbientBinding;
class World;

// Per tick: the volumes of positional sounds from the current camera.
void stepSoundPositions(World& world);
// Per tick, last: the room's and the camera's ambience.
void stepAmbience(World& world);

// The ambience binding of a camera, made on first use: bound to "_<camera>_volume", else "_<room>_volume", when
// the scripts hold such a global; else at 255 unbound.
std::shared_ptr<AmbientBinding> ambientBinding(World& world, const std::string& camera);
// Keeps, replaces or ends one ambient sound: gives the handle now playing the named sound (0 for none).
std::int64_t ambientSound(World& world, std::int64_t current, const std::string& name, std::int64_t volume);

} // namespace tarnveil
