#pragma once

#include <string>

namespace tarnveil {

class World;

// Per tick while the automatic camera choice is on: switches to the forced or the nearest accepting camera.
void stepAutoCamera(World& world);

// Makes the named camera current unless it already is, logging the change with its reason.
void switchCamera(World& world, const std::string& camera, const std::string& reason);

} // namespace tarnveil
