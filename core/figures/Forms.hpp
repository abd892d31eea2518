#pragma once

#include <memory>
#include <vector>

#include "core/script/ScriptValue.hpp"

namespace tarnveil {

class ScriptProcess;
class World;

// CHANGEMYFORM, GRABCRITTER, RELEASEFROMLIMB and FREEHAND on the process's current figure.
void changeMyForm(World& world, const std::shared_ptr<ScriptProcess>& process, const std::vector<ScriptValue>& args);
void grabCritter(World& world, const std::shared_ptr<ScriptProcess>& process, const std::vector<ScriptValue>& args);
void releaseFromLimb(World& world, const std::shared_ptr<ScriptProcess>& process, const std::vector<ScriptValue>& args);
void freeHand(World& world, const std::shared_ptr<ScriptProcess>& process, const std::vector<ScriptValue>& args);

} // namespace tarnveil
