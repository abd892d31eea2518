#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/items/Grip.hpp"
#include "core/render/DrawFigure.hpp"
#include "core/render/EORMesh.hpp"
#include "core/render/Mat3.hpp"

namespace tarnveil {

class Item;
class World;

// The items one camera shows, posed for drawing, in key order. An item with any vertex 200 or less in front
// of the camera is left out whole.
std::vector<DrawFigure> itemDrawables(World& world, const std::string& cameraName, const Vec3& cameraPos,
                                      const std::array<Vec3, 3>& cameraRows);
// The mesh of an item type from "ITEMS/<type>.IFF", read once per type text (a missing or unreadable one
// too); null when there is none. It lives as long as the World.
const EORMesh* itemMesh(World& world, const std::string& type);
// The item's place and orientation in the world: its own when free, its holder's grip when carried in a limb;
// none in an inventory, without a holder placed here, or when free without a position and a matrix.
std::optional<ItemPose> itemWorldPosition(const World& world, const Item& item);

} // namespace tarnveil
