#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/items/Item.hpp"
#include "core/render/Mat3.hpp"
#include "core/script/ScriptValue.hpp"

namespace tarnveil {

class Figure;
class ScriptProcess;
class World;

// Integer vectors and orientations in fixed point, 256 for 1.
using IntVector = std::array<std::int64_t, 3>;
using IntRows = std::array<IntVector, 3>;

// A flying item: a bolt, a thrown thing, anything launched by FIRE or MAKEMISSILE. It lives in World.items under
// its type, or type + "_2", "_3" ..., until it hits a figure, a wall, or runs out of range.
class Missile : public Item {
public:
    // What it carries along: nothing, a figure or an item.
    using Cargo = std::variant<std::monostate, std::shared_ptr<Figure>, std::shared_ptr<Item>>;

    // At (0, 0, 0), turned by the identity, without gravity; the owner is the item part's, none when launched.
    Missile(std::string name, std::string type, std::optional<std::string> owner = std::nullopt);

    IntRows rows{};                  // orientation; Item::matrix holds the same / 256
    std::int64_t dist = 0;           // range left; kStuck for one that started inside a wall
    std::vector<std::int64_t> spin;  // turn per tick about x, y and z in degrees
    std::weak_ptr<Figure> ownerFig;  // the figure that fired it
    std::int64_t handle = 0;         // the script process that lives as long as it does
    std::int64_t sound = 0;          // its looping travel sound; 0 for none
    Cargo carried;
    std::shared_ptr<Figure> hit;     // the figure touched in this tick's flight
    bool dead = false;

    static constexpr std::int64_t kStuck = -9999999;

    bool carries() const { return carried.index() != 0; }
    // Sets rows and matrix together.
    void setRows(const IntRows& newRows);
    // IS_BOUNCY, IS_REFLECTIVE, HAS_GRAVITY, ELASTICITY and EXTENT of the type, read every time.
    void loadPhysics(const World& world);
    // Per tick for a live missile, after the figures moved: a touched figure is hit (or glanced off), the
    // orientation follows the spin or the flight, and the range is used up; an exhausted or stopped missile runs
    // its "_HIT_WALL" script and ends.
    void update(World& world);
    // Drops the cargo where it is: an item lies free, a figure stands there.
    void releaseCargo(World& world);
    // Rows with row 1 against the flight, row 0 across it; the rows unchanged when there is no flight.
    IntRows rowsFromVelocity() const;
};

// A vector scaled to length 256 (nearest, halves to even); zero stays zero.
IntVector normalize256(const IntVector& v);
// The cross product of two fixed-point vectors, each product shifted down by 8 before the subtraction.
IntVector cross256(const IntVector& a, const IntVector& b);
// The rows turned by the spin (degrees about x, then y, then z), rounded to whole numbers.
IntRows rotateRowsBySpin(const IntRows& rows, const std::vector<std::int64_t>& spin);
// The item's box at an integer position: the position less and plus its extent.
std::pair<IntVector, IntVector> itemBounds(const Item& item, const IntVector& p);

// FIRE and MAKEMISSILE: launch a missile; the missile's handle for the script, 0 when none was launched.
std::int64_t fire(World& world, const std::shared_ptr<ScriptProcess>& process, const std::vector<ScriptValue>& args);
std::int64_t makeMissile(World& world, const std::shared_ptr<ScriptProcess>& process, const std::vector<ScriptValue>& args);
// A missile of the type at start, flying along rows[1] at `speed` (2048 units a second per 2048), with the range
// and spin; pushed out of the owner's box when it has one. Stored in World.items.
std::shared_ptr<Missile> launchMissile(World& world, const std::string& type, const IntVector& start, const IntRows& rows,
                                       std::int64_t speed, std::int64_t range, const IntVector& spin,
                                       const std::shared_ptr<Figure>& owner);

// The figures missiles may touch in one tick, in key order, with the plan extents of the placed, visible ones.
// Figures stand still while missiles fly, so one field serves every missile of the tick; a figure placed or moved
// since (carried by a missile) is always handed to the exact test.
class MissileField {
public:
    explicit MissileField(World& world);
    // The figures whose boxes may reach into the plan rectangle lo-hi (every one without it).
    std::vector<std::shared_ptr<Figure>> near(const IntVector* lo, const IntVector* hi) const;

private:
    struct Entry {
        std::shared_ptr<Figure> figure;
        std::optional<Vec3> pos; // none: not placed or hidden when the field was made
        std::array<std::int64_t, 2> half{};
    };
    std::vector<Entry> entries_;
};

// Per tick, before the figures move: the missile travels its velocity in sub-steps no longer than its box,
// touching figures on the way; a wall stops or bounces it.
void stepMissileFlight(World& world, Missile& missile);
void stepMissileFlight(World& world, Missile& missile, const MissileField& field);
// Notes the first figure, in key order, whose box the missile's box at p touches.
void missileTouchFigure(World& world, Missile& missile, const IntVector& p);
// Per tick: what the missile carries goes to its grip point.
void stepMissileCargo(World& world, Missile& missile);
// Where the cargo goes and how it is turned: the "ON_<missile type>" grip table of the cargo.
std::pair<Vec3, Mat3> cargoGrip(const World& world, const Missile& missile, const Missile::Cargo& cargo);
// Settles the figure touched this tick; true when the missile ended on it.
bool missileHitFigure(World& world, Missile& missile);
// Runs the hit script, when the scripts define it, with the figure (if any) and the missile as current objects.
void runMissileHit(World& world, Missile& missile, const std::string& block, const std::shared_ptr<Figure>& figure);
// Ends the missile once: its sound stops, its cargo drops, it leaves the items, and its processes end, which
// wakes every script waiting on them.
void endMissile(World& world, Missile& missile);

} // namespace tarnveil
