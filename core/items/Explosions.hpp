#pragma once

#include <memory>
#include <vector>

#include "core/script/ScriptValue.hpp"

namespace tarnveil {

class ScriptProcess;
class World;

// EXPLODE: bursts a figure or item into fragments.
void explode(World& world, const std::shared_ptr<ScriptProcess>& process, const std::vector<ScriptValue>& args);

} // namespace tarnveil
