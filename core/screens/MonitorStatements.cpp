#include "core/screens/MonitorStatements.hpp"

namespace tarnveil {

// Monitor screens arrive with the in-game screens; until then their statements change nothing.
void callMonitor(World& world, const std::string& name, const std::vector<ScriptValue>& args,
                 const std::shared_ptr<ScriptProcess>& process) {
    (void)world, (void)name, (void)args, (void)process;
}

} // namespace tarnveil
