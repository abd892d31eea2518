#pragma once

#include <memory>
#include <vector>

#include "core/script/ScriptValue.hpp"

namespace tarnveil {

class Figure;
class ScriptProcess;
class World;

// ANIMATE: texture animation on a figure's or item's mesh.
void animate(World& world, const std::shared_ptr<ScriptProcess>& process, const std::vector<ScriptValue>& args);
// APPLY: texture replacement on the figure, which may be absent.
void applyTexture(World& world, const std::shared_ptr<Figure>& figure, const std::vector<ScriptValue>& args);

} // namespace tarnveil
