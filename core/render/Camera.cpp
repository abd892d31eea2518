/*
 * Builds a camera from a level object, scaling its nine rotation values row by row into three
 * axes.
 */
#include "core/render/Camera.hpp"

namespace tarnveil {

std::optional<Camera> Camera::fromObject(const LevelObject& object) {
    if (object.tag != "CAMR" || !object.rotation || object.rotation->size() != 9) return std::nullopt;
    Camera camera;
    camera.name = object.name;
    for (int i = 0; i < 3; ++i) camera.pos[i] = double(object.pos[i]);
    // The level files store the orientation in fixed point, 256 = 1.0.
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 3; ++i) camera.rows[k][i] = double((*object.rotation)[3 * k + i]) * 0.00390625;
    // An object without extra values leaves the list empty, and such a camera accepts no point.
    if (object.extra) camera.extra = *object.extra;
    return camera;
}

} // namespace tarnveil
