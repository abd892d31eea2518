#pragma once

#include <memory>
#include <vector>

#include "core/script/ScriptValue.hpp"

namespace tarnveil {

class ScriptProcess;
class World;

// LINKMETOCAMERAS: adds cameras (at most 10) to the current figure's list of cameras it is shown in.
void linkMeToCameras(World& world, const std::shared_ptr<ScriptProcess>& process, const std::vector<ScriptValue>& args);

} // namespace tarnveil
