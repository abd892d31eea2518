#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/script/ScriptValue.hpp"

// Where things are, as scripts ask it: distances, angles and containment in the game's integer arithmetic.
// Every missing piece gives 0, some after one warning.
namespace tarnveil {

class Figure;
class Item;
class ScriptProcess;
class World;

// Two integer corners, compared with closed intervals.
struct IntBox {
    std::array<std::int64_t, 3> lo{};
    std::array<std::int64_t, 3> hi{};
};

// A length in world units as scripts see it: (r × 100 + 128) / 2048, truncating.
std::int64_t scriptDistance(std::int64_t r);

// The box of an item (its position ± its extent) or, without an item, of a placed figure with motion frames.
std::optional<IntBox> objectBox(World& world, const std::shared_ptr<Figure>& figure, const std::shared_ptr<Item>& item);

// DISTFROMWAYPOINT, 2DDISTFROMWAYPOINT, ANGLEFROMWAYPOINT and AMINWAYPOINT.
std::int64_t waypointQuery(World& world, const std::shared_ptr<ScriptProcess>& process, const std::string& name,
                           const ScriptValue& object, const ScriptValue& waypoint);
// AMINTRIGGER: 1 when the object's box touches or overlaps the trigger's.
std::int64_t amInTrigger(World& world, const std::shared_ptr<ScriptProcess>& process, const ScriptValue& object,
                         const ScriptValue& trigger);
// AMINEXTENT: 1 when the object's box touches or overlaps the PHYS volume with corners truncated.
std::int64_t amInExtent(World& world, const std::shared_ptr<ScriptProcess>& process, const ScriptValue& object,
                        const ScriptValue& volume);
// DISTFROMEXTENT and DISTFROMTRIGGER: from the object to the volume's centre.
std::int64_t distFromVolume(World& world, const std::shared_ptr<ScriptProcess>& process, const std::string& name,
                            const ScriptValue& object, const ScriptValue& volume);
// DISTFROMITEM and 2DDISTFROMITEM: from the current figure to the current item.
std::int64_t distFromCurrentItem(World& world, const std::shared_ptr<ScriptProcess>& process, const std::string& name);
// 2DDISTFROMCOORDS: from the object to script coordinates (x, y).
std::int64_t distFromCoords2D(World& world, const std::shared_ptr<ScriptProcess>& process, const ScriptValue& object,
                              std::int64_t x, std::int64_t y);
// DISTFROMENEMY, ANGLEFROMENEMY and ATTACKRADIUS of the current figure.
std::int64_t enemyQuery(World& world, const std::shared_ptr<Figure>& figure, const std::string& name);
// COMPASS: the current figure's heading in degrees from its matrix; 720 for a matrix without a second row.
std::int64_t compass(World& world, const std::shared_ptr<Figure>& figure);
// HEADING: which way the figure moved since the last tick; 666 when it did not.
std::int64_t headingQuery(World& world, const std::shared_ptr<ScriptProcess>& process, const ScriptValue& object);
// The first figure of the type, else the first figure the level defines with it (made now); killed ones never.
std::shared_ptr<Figure> firstFigureOfType(World& world, const std::string& type);

} // namespace tarnveil
