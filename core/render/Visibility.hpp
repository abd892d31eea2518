#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/script/ScriptValue.hpp"

namespace tarnveil {

class Figure;
class ScriptProcess;
class World;

// Per tick, before the figure's other steps: hides the figure from a camera outside its list (and always once
// it has exploded), stopping its motion and suspending its AI, and shows it again.
void stepVisibility(World& world, Figure& figure, const std::optional<std::string>& camera);

// LINKMETOCAMERAS: binds the process to up to 10 of the level's cameras; it runs only while one is current.
void linkMeToCameras(World& world, const std::shared_ptr<ScriptProcess>& process, const std::vector<ScriptValue>& args);

} // namespace tarnveil
