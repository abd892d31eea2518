#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/script/ScriptValue.hpp"

namespace tarnveil {

class Figure;
class ScriptProcess;
class World;

// MOTION name [FREEZE] [CONTINUE] [NO_SCRIPT] [frame]: plays the motion as a task the process waits for (queued
// behind a running GO walk); CONTINUE lets a looping motion loop and the script go on.
void playMotion(World& world, const std::shared_ptr<Figure>& figure, const std::string& name,
                const std::vector<std::string>& options, const std::shared_ptr<ScriptProcess>& process);
// SNAPTOPOSE name [frame] [FREEZE]: shows the motion from the frame, dropping any GO walk and queued motion.
void snapToPose(World& world, Figure& figure, const std::vector<ScriptValue>& args);
// FACE degrees | name: sets the heading, or turns the figure toward the named object.
void face(World& world, Figure& figure, const ScriptValue& value);

} // namespace tarnveil
