#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/render/FlatCel.hpp"
#include "core/script/ScriptValue.hpp"

namespace tarnveil {

class ScriptProcess;
class World;

// The flat picture objects one camera shows, for drawing.
std::vector<FlatCel> flatObjectSprites(World& world, const std::string& camera);
// MAKEFLATOBJECT: a flat picture object in the scene.
void makeFlatObject(World& world, const std::shared_ptr<ScriptProcess>& process, const std::vector<ScriptValue>& args);

} // namespace tarnveil
