#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/render/Camera.hpp"
#include "core/render/Compositor.hpp"
#include "core/render/DrawFigure.hpp"

namespace tarnveil {

class Figure;
class World;

// What one camera shows: the room compositor, the camera, the figures posed for drawing (figures, then items,
// then fragments) and the frame of each room sprite that a script sets.
struct SceneContents {
    std::shared_ptr<const Compositor> compositor;
    Camera camera;
    std::vector<DrawFigure> figures;
    SpriteFrames spriteFrames;
};

// The scene of an upper-case camera name; none when the camera or its room is unknown.
std::optional<SceneContents> sceneContents(World& world, const std::string& cameraName);
// The same into `out`, whose lists keep their room for the next frame; false, with `out` as it was, when the
// camera or its room is unknown.
bool sceneContentsInto(World& world, const std::string& cameraName, SceneContents& out);

// The figure's mesh posed for drawing and placed in the world: its held pose, else its current pose, blended
// toward the next frame with the root's move so far. None without a position, a pose or a frame to pose.
std::optional<std::vector<Vec3>> posedFigure(World& world, const Figure& figure);

} // namespace tarnveil
