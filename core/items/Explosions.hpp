#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/script/ScriptValue.hpp"

// EXPLODE and the fragments it leaves: groups of a figure's body polygons that fly, bounce inside the figure's
// PHYS volume, spin and vanish after a few seconds.
namespace tarnveil {

class Figure;
class ScriptProcess;
class World;

// How long the caller of EXPLODE waits unless told to continue: five seconds.
inline constexpr std::int64_t kExplodeWait = 150;

// EXPLODE [CURFIG|its own name] [CONTINUE]: bursts the calling process's current figure.
void explode(World& world, const std::shared_ptr<ScriptProcess>& process, const std::vector<ScriptValue>& args);
// Splits the figure's posed body into fragments: every tenth polygon begins a group of 1 to 5 polygons.
void makeFragments(World& world, const Figure& figure);
// The wait of EXPLODE's caller: over at the tick `wake`, or at once when the world or its interpreter is gone.
bool explodeWaitOver(const std::weak_ptr<World>& world, std::int64_t wake);

} // namespace tarnveil
