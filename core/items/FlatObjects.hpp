#pragma once

#include <memory>
#include <vector>

#include "core/render/Camera.hpp"
#include "core/render/FlatCel.hpp"
#include "core/script/ScriptValue.hpp"

namespace tarnveil {

class ScriptProcess;
class World;

// MAKEFLATOBJECT cam sequence [x y depth | destination], or MAKEFLATOBJECT cam DELETE.
void makeFlatObject(World& world, const std::shared_ptr<ScriptProcess>& process, const std::vector<ScriptValue>& args);
// The flat objects the camera shows, in creation order; a world point behind the camera shows nothing.
std::vector<FlatCel> flatObjectSprites(const World& world, const Camera& camera);

} // namespace tarnveil
