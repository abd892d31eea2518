#pragma once

#include <memory>

namespace tarnveil {

class Figure;
class ScriptProcess;
class World;

// Starts the figure's "<aiType>_AI" block when the scripts define it and the figure is placed, visible,
// alive, not held and without a running AI process: an AI script that ends starts again the next tick.
void stepAI(World& world, Figure& figure);

// The statement AI. Off adds a hold (nested), suspends the AI process, stops the motion at the first hold
// when asked, and ends the turn of the figure's own AI script at once. On removes a hold and resumes the
// process; refused with a warning for a dead figure; the player's figure released from its last hold idles.
void switchAI(World& world, Figure& figure, bool on, bool stopMotion, const std::shared_ptr<ScriptProcess>& process);

} // namespace tarnveil
