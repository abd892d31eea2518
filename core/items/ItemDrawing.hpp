#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/render/DrawFigure.hpp"
#include "core/render/EORMesh.hpp"
#include "core/render/Mat3.hpp"

namespace tarnveil {

class World;

// The items one camera shows, posed for drawing.
std::vector<DrawFigure> itemDrawables(World& world, const std::string& cameraName, const Vec3& cameraPos,
                                      const std::array<Vec3, 3>& cameraRows);
// The mesh of an item type from "ITEMS/<type>.IFF", read once per type (a missing or unreadable one too);
// null when there is none. It lives as long as the World.
const EORMesh* itemMesh(World& world, const std::string& type);

} // namespace tarnveil
