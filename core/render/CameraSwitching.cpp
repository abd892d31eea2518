#include "core/render/CameraSwitching.hpp"

#include "core/world/World.hpp"

namespace tarnveil {

// The camera stays as the scripts set it until automatic switching arrives.
void stepAutoCamera(World& world) { (void)world; }

// The switch and its log; the rooms' and cameras' load and unload handlers arrive with camera switching.
void switchCamera(World& world, const std::string& camera, const std::string& reason) {
    if (world.camera == camera) return;
    world.cameraChanges.push_back(World::CameraChange{world.vmTick(), world.camera, camera, reason});
    world.camera = camera;
}

} // namespace tarnveil
