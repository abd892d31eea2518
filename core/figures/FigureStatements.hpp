#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/render/Mat3.hpp"
#include "core/script/ScriptValue.hpp"

namespace tarnveil {

class Figure;
class ScriptProcess;
class World;

// The figure statements (GO, MOTION, FACE, TURN, COMBATMODE, DAMAGE ...) on the process's current figure.
// Unknown names, too few arguments and arguments of the wrong kind do nothing.
void callFigure(World& world, const std::string& name, const std::vector<ScriptValue>& args,
                const std::shared_ptr<ScriptProcess>& process, const std::shared_ptr<Figure>& figure);

// FLOATATHEIGHT waypoint [MAXIMUM]: floats the figure at the waypoint's height above the floor under it, or
// caps its height above its area's floor.
void floatAtHeight(World& world, Figure& figure, const std::vector<ScriptValue>& args);
// Gives the figure the point's height above the floor under that point as its foot offset and re-places it.
void setFloatHeight(World& world, const Vec3& point, Figure& figure);

// INDIVIDUALIZE CURFIG: the figure, its process, its object record, its carried items and the figures it holds
// in its limbs go over to the new name. A name another figure holds is refused.
void individualizeFigure(World& world, const std::shared_ptr<Figure>& figure, const std::string& newName,
                         const std::shared_ptr<ScriptProcess>& process);

// At most eight points the figure keeps its distance from, each a named object with a radius in script units.
void addAvoidancePoint(World& world, Figure& figure, const std::string& nameText, const ScriptValue& radiusValue);
void removeAvoidancePoint(World& world, Figure& figure, const std::string& nameText);

} // namespace tarnveil
