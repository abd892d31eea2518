#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/script/ScriptValue.hpp"

namespace tarnveil {

class ScriptProcess;
class World;

// CHANGEPALETTE, RUMBLE, CAPTION, SET_PTR_MOVEMENT and SET_PTR_PRESS_TIME.
void callPresentation(World& world, const std::string& name, const std::vector<ScriptValue>& args,
                      const std::shared_ptr<ScriptProcess>& process);
// FADE: the value the script receives.
std::int64_t fade(World& world, const std::vector<ScriptValue>& args);

} // namespace tarnveil
