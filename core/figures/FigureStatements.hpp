#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/script/ScriptValue.hpp"

namespace tarnveil {

class Figure;
class ScriptProcess;
class World;

// The figure statements (GO, MOTION, FACE, TURN, COMBATMODE, DAMAGE ...) on the figure the arguments name;
// other names are ignored.
void callFigure(World& world, const std::string& name, const std::vector<ScriptValue>& args,
                const std::shared_ptr<ScriptProcess>& process, const std::shared_ptr<Figure>& figure);

} // namespace tarnveil
