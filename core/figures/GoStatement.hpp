#pragma once

#include <memory>
#include <vector>

#include "core/script/ScriptValue.hpp"

namespace tarnveil {

class Figure;
class ScriptProcess;
class World;

// GO target [WALK|RUN] or GO x y z [r] [WALK|RUN]: walks the figure there while the process waits, or, without
// a walking motion, puts it there at once.
void startGo(World& world, const std::shared_ptr<Figure>& figure, const std::vector<ScriptValue>& args,
             const std::shared_ptr<ScriptProcess>& process);

} // namespace tarnveil
