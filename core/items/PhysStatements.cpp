#include "core/items/PhysStatements.hpp"

namespace tarnveil {

// The PHYS statements arrive with the physics boxes; until then they change nothing.
void setFloorOfPhys(World& world, const std::vector<ScriptValue>& args) { (void)world, (void)args; }

void teleportAllOnPhys(World& world, const std::vector<ScriptValue>& args) { (void)world, (void)args; }

} // namespace tarnveil
