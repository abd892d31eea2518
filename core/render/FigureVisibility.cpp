#include "core/render/FigureVisibility.hpp"

namespace tarnveil {

// Per-camera visibility arrives with camera switching; until then the lists stay as they are.
void linkMeToCameras(World& world, const std::shared_ptr<ScriptProcess>& process, const std::vector<ScriptValue>& args) {
    (void)world, (void)process, (void)args;
}

} // namespace tarnveil
