#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/items/Item.hpp"
#include "core/script/ScriptValue.hpp"

namespace tarnveil {

class Figure;
class ScriptProcess;
class World;

// A flying item: a bolt, a thrown thing, anything launched by FIRE or MAKEMISSILE.
class Missile : public Item {
public:
    using Item::Item;

    // What it carries along, if anything.
    std::variant<std::monostate, std::shared_ptr<Figure>, std::shared_ptr<Item>> carried;
    bool dead = false;
    std::int64_t dist = 0;           // range left
    std::vector<std::int64_t> spin;  // per-tick turn
    std::weak_ptr<Figure> ownerFig;  // the figure that fired it
    std::int64_t handle = 0;         // the script process acting for it

    bool carries() const { return carried.index() != 0; }
    // Per tick for a live missile: figure hits, spin, wall hits.
    void update(World& world);
};

// Per tick: moves the missile by its velocity against the physics boxes.
void stepMissileFlight(World& world, Missile& missile);
// Per tick: places what the missile carries at the missile.
void stepMissileCargo(World& world, Missile& missile);
// Settles a pending figure hit; true when the missile glanced off.
bool missileHitFigure(World& world, Missile& missile);
// Ends the missile once: it leaves the items, and the processes acting for it end.
void endMissile(World& world, Missile& missile);
// FIRE and MAKEMISSILE: launch a missile; the value the script receives.
std::int64_t fire(World& world, const std::shared_ptr<ScriptProcess>& process, const std::vector<ScriptValue>& args);
std::int64_t makeMissile(World& world, const std::shared_ptr<ScriptProcess>& process, const std::vector<ScriptValue>& args);

} // namespace tarnveil
