#pragma once

#include <vector>

#include "core/script/ScriptValue.hpp"

namespace tarnveil {

class World;

// SETFLOOROFPHYS and TELEPORTALLONPHYS.
void setFloorOfPhys(World& world, const std::vector<ScriptValue>& args);
void teleportAllOnPhys(World& world, const std::vector<ScriptValue>& args);

} // namespace tarnveil
