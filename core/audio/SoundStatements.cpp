#include "core/audio/SoundStatements.hpp"

// Until voices can be changed, the sound statements and ramps do nothing.
namespace tarnveil {

void callSound(World& world, const std::string& name, const std::vector<ScriptValue>& args) {
    (void)world, (void)name, (void)args;
}

std::int64_t modifyOverTime(World& world, const std::string& name, const std::vector<ScriptValue>& args) {
    (void)world, (void)name, (void)args;
    return 0;
}

} // namespace tarnveil
