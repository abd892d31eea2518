#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/script/ScriptValue.hpp"

namespace tarnveil {

class World;

// SETVOLUME, SETPITCH, ADDTOPITCH, REPLACESOUND, REVERTSOUND, BANKINSFX, SETSOUNDCACHE, REVERTSOUNDCACHE.
void callSound(World& world, const std::string& name, const std::vector<ScriptValue>& args);
// MODIFYVOLUMEOVERTIME and MODIFYPITCHOVERTIME: the ramp's handle, 0 when there is nothing to ramp.
std::int64_t modifyOverTime(World& world, const std::string& name, const std::vector<ScriptValue>& args);

} // namespace tarnveil
