#include "core/render/CameraSwitching.hpp"

#include "core/world/World.hpp"

namespace tarnveil {

// The camera stays as the scripts set it until automatic switching arrives.
void stepAutoCamera(World& world) { (void)world; }

} // namespace tarnveil
