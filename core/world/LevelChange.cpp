#include "core/script/ScriptVM.hpp"
#include "core/world/World.hpp"

namespace tarnveil {

void World::spawnEvent(const std::string& name) {
    const auto attached = vm.lock();
    if (!attached || attached->blocks.count(name) == 0) return;
    events.push_back(TickText{attached->tick, name});
    attached->spawn(ScriptValue(name), {}, std::nullopt, true, std::string("level"));
}

} // namespace tarnveil
