#pragma once

#include <optional>
#include <string>

#include "core/render/Mat3.hpp"

namespace tarnveil {

struct Camera;
class World;

// Whether a camera can show a point, and how far the point is from it.
struct CameraAcceptance {
    bool accepted = false;
    double distance = 0;
};

// The camera's acceptance test: a distance band (both ends included) and an opening around its viewing
// direction (both edges left out). A camera with fewer than six extra values accepts nothing.
CameraAcceptance cameraAccepts(const Camera& camera, const Vec3& point);

// Makes the named camera current: logs a change, runs the room and camera handlers, and binds the processes
// with camera lists to it. A switch a handler makes meanwhile stands instead.
void switchCamera(World& world, const std::string& camera, const std::string& reason);
// Runs the "_LOAD" and "_UNLOAD" handlers of entering the camera; false when a handler switched elsewhere
// meanwhile (that switch stands, this one is abandoned).
bool runCameraHandlers(World& world, const std::string& camera);
// Runs the scripts' block of that name at once, if there is one, and logs it in the world's events.
void runEventBlock(World& world, const std::string& name);
// Per tick while the automatic camera choice is on: switches to the forced or the nearest accepting camera.
void stepAutoCamera(World& world);

// Whether the figure of that name is the one the camera follows.
bool isFollowed(const World& world, const std::string& figureName);
// The position of the followed figure, if it is there and placed.
std::optional<Vec3> followedPosition(const World& world);

} // namespace tarnveil
