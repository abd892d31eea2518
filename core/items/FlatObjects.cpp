#include "core/items/FlatObjects.hpp"

namespace tarnveil {

// Until flat objects are made and stepped, none is shown.
std::vector<FlatCel> flatObjectSprites(World& world, const std::string& camera) {
    (void)world;
    (void)camera;
    return {};
}

// Until flat objects are made, MAKEFLATOBJECT makes none.
void makeFlatObject(World& world, const std::shared_ptr<ScriptProcess>& process, const std::vector<ScriptValue>& args) {
    (void)world, (void)process, (void)args;
}

} // namespace tarnveil
