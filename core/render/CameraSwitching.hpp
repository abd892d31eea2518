#pragma once

namespace tarnveil {

class World;

// Per tick while the automatic camera choice is on: switches to the forced or the nearest accepting camera.
void stepAutoCamera(World& world);

} // namespace tarnveil
