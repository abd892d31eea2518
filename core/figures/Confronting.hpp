#pragma once

#include <functional>
#include <memory>
#include <optional>

namespace tarnveil {

class ConfrontTask;
class Figure;
class ScriptProcess;
class World;

// The statement CONFRONTENEMY: turns the figure toward its enemy with its turning motions while the process
// waits; a figure without those motions is turned at once and the process goes on. Nothing happens for an
// unplaced figure or an enemy that does not exist.
void confrontEnemy(World& world, const std::shared_ptr<Figure>& figure, const std::shared_ptr<ScriptProcess>& process);

// Each tick while a confront task runs: plays TURN_LEFT/TURN_RIGHT (ATK_M4/ATK_M6 in combat) toward the
// enemy until it is less than 11.25 degrees off, then faces it exactly; the task ends two ticks later.
void stepConfront(World& world, Figure& figure);

// Turns the heading toward the enemy at once, by at most `limit` degrees when given.
void turnTowardEnemy(World& world, Figure& figure, std::optional<double> limit);

// True once the figure or the World is gone, the figure is no longer the World's under its name, or the task
// is no longer its confront task.
std::function<bool()> confrontWaitPredicate(const std::shared_ptr<Figure>& figure, std::shared_ptr<ConfrontTask> task,
                                            std::weak_ptr<World> world);

} // namespace tarnveil
