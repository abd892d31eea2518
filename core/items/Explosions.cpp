#include "core/items/Explosions.hpp"

namespace tarnveil {

// Explosions arrive with the effects; until then nothing bursts.
void explode(World& world, const std::shared_ptr<ScriptProcess>& process, const std::vector<ScriptValue>& args) {
    (void)world, (void)process, (void)args;
}

} // namespace tarnveil
