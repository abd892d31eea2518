#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/script/ScriptValue.hpp"

// How the scripts' statements and functions reach the game: World::call records the call, notes a name the
// engine does not model, resolves the calling process's current figure and routes by name.
namespace tarnveil {

class Figure;
class ScriptProcess;
class World;

using NameSet = std::unordered_set<std::string>;

// The statements and functions the engine models; a name outside them (other than "MON_" ones) is noted once.
const NameSet& modelledStatements();
const NameSet& modelledFunctions();
// The functions answered by the waypoint query.
const NameSet& waypointFunctions();

// A statement routed by its rule, falling back to the figure statements when a current figure exists.
void callStatement(World& world, const std::string& name, const std::vector<ScriptValue>& args,
                   const std::shared_ptr<ScriptProcess>& process, const std::shared_ptr<Figure>& figure);
// A function's value, or none (the script then sees 0).
std::optional<ScriptValue> callFunction(World& world, const std::string& name, const std::vector<ScriptValue>& args,
                                        const std::shared_ptr<ScriptProcess>& process,
                                        const std::shared_ptr<Figure>& figure);

} // namespace tarnveil
