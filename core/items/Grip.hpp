#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "core/render/Mat3.hpp"

namespace tarnveil {

class Figure;
class Item;
class World;

// Where an item is and how it is turned: in its holder's body frame for a grip, in the world elsewhere.
struct ItemPose {
    Vec3 pos{};
    Mat3 matrix;
};

// Whole degrees as a grip turn in 1/256 turn (10 degrees give 7).
std::int64_t gripAngle(std::int64_t degrees);
// A length of the property tables in game units (10 gives 204).
std::int64_t gameLength(std::int64_t value);
// The value of that name in a grip table, 0 when it has none.
std::int64_t gripTableValue(const std::map<std::string, std::int64_t>& table, const char* name);
// A grip angle in 1/256 turn as the rotations take it: any whole number of turns names the same angle, so a
// wrapped count stays exact.
int gripTurn(std::int64_t angle);

// What a grip table does to a limb turned by limbMatrix: the grip's orientation, the table's offset turned with
// the limb, and the reach along the grip. The point held is the limb's end + shift + reach * grip's second row.
struct LimbGrip {
    Mat3 grip;
    Vec3 shift{};
    double reach = 0;
};
LimbGrip limbGrip(const Mat3& limbMatrix, const std::map<std::string, std::int64_t>& table);

// The grip point and orientation of the item in the holder's body frame, for the holder's frame on show and
// the item's slot (its "ON_<slot>" table); none for a slot that is no limb of the holder, or without frames.
std::optional<ItemPose> gripTransform(const World& world, const Figure& figure, const Item& item);
// The orientation of the item lying on the ground (its ON_GROUND table), in exact degrees.
Mat3 groundMatrix(const World& world, const Item& item);
// Frees the item and lays it on the floor below the figure's grip, its lowest point on the floor (at the
// figure's feet without a floor). A figure that is not placed keeps it.
void placeOnGround(World& world, const Figure& figure, Item& item);

} // namespace tarnveil
