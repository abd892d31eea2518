#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "core/render/Mat3.hpp"
#include "core/render/TextureAnim.hpp"

namespace tarnveil {

class Figure;

// A thing of the game world that is not a figure: it lies somewhere, is carried, or flies as a missile.
class Item {
public:
    // No position, gravity on, elasticity 200, physics not yet loaded; the key is the name until the item is
    // added to a World.
    Item(std::string name, std::string type, std::optional<std::string> owner);
    virtual ~Item() = default;

    std::string name;
    const std::string type; // upper case
    std::string key;        // unique in World.items
    std::optional<std::string> owner; // the carrying figure's name
    std::optional<std::string> slot;  // LTHAND, RTHAND, INVENTORY or a limb name
    std::optional<Vec3> pos;
    std::optional<Mat3> matrix;
    bool hidden = false;
    std::array<std::int64_t, 3> vel{0, 0, 0};
    std::array<std::int64_t, 3> step{0, 0, 0};
    std::array<std::int64_t, 3> extent{0, 0, 0}; // half sizes of its box
    bool noCollide = false;
    bool bouncy = false;
    bool reflective = false;
    bool gravity = true;
    std::int64_t elasticity = 200;
    bool physicsLoaded = false;
    std::map<std::string, TextureAnim> anim;

    // An item the figure holds in either hand goes into its inventory; false for any other item.
    static bool stowFromLeftHand(const Figure& figure, Item& item);
};

} // namespace tarnveil
