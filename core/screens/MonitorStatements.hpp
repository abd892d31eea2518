#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/script/ScriptValue.hpp"

namespace tarnveil {

class ScriptProcess;
class World;

// The monitor statements: every "MON_" name, ADDENTRY and REMOVEENTRY.
void callMonitor(World& world, const std::string& name, const std::vector<ScriptValue>& args,
                 const std::shared_ptr<ScriptProcess>& process);

} // namespace tarnveil
