/*
 * Answers script queries about where things are: distances, angles and whether an object's box
 * overlaps a waypoint, trigger or extent. The queries that take an object resolve it through the
 * World to an item or a figure, take its position or box, and compute mostly in integers.
 * Distances pass through scriptDistance, which converts world units to script units. Something
 * missing yields 0, in many cases with a warning through warnOnce, so a script cannot tell that 0
 * from a real one. Several functions serve more than one query and choose the calculation by the
 * query name they are given.
 */
#include "core/world/SpatialQueries.hpp"

#include <cmath>
#include <numbers>

#include "core/data/GameText.hpp"
#include "core/figures/Figure.hpp"
#include "core/figures/WeaponContact.hpp"
#include "core/items/FigureHull.hpp"
#include "core/items/Item.hpp"
#include "core/items/Physics.hpp"
#include "core/script/ScriptMath.hpp"
#include "core/script/ScriptProcess.hpp"
#include "core/world/IntegerGeometry.hpp"
#include "core/world/NativeHelpers.hpp"
#include "core/world/World.hpp"

namespace tarnveil {

namespace {

// The item is tried before the figure, in the same order as in objectBox, so both describe the
// same thing.
std::optional<Vec3> positionOf(World& world, const World::ProcessObject& object) {
    if (object.item) return world.objectPosition(*object.item);
    if (object.figure) return object.figure->pos;
    return std::nullopt;
}

// Says only that the object was resolved. It may still have no position, which callers test
// separately.
bool found(const World::ProcessObject& object) { return object.figure || object.item; }

// `upperName` must already be in upper case; the first match in data order wins.
const Phys* physNamedUpper(const World& world, const std::string& upperName) {
    for (const Phys& phys : world.data.phys)
        if (GameText::upperIs(phys.name, upperName)) return &phys;
    return nullptr;
}

// Compares exactly, unlike physNamedUpper. Callers pass an upper-cased name, so only triggers
// whose stored name is in upper case are found.
const Trigger* triggerNamed(const World& world, const std::string& name) {
    for (const Trigger& trigger : world.data.triggers)
        if (trigger.name == name) return &trigger;
    return nullptr;
}

double degrees(double radians) { return radians * 180.0 / std::numbers::pi; }

// An angle in degrees to 1/256 degree, then down to whole degrees (rounding toward minus infinity).
std::int64_t wholeDegrees(double deg) { return roundToInt64(deg * 256.0) >> 8; }

} // namespace

// 2048 world units make 100 script units. The added 128 is a sixteenth of the divisor, so most
// fractions are still cut off: 19 units give 2028 / 2048 = 0, 20 give 2128 / 2048 = 1, and 1000
// give 48.
std::int64_t scriptDistance(std::int64_t r) { return ScriptMath::add(ScriptMath::mul(r, 100), 128) / 2048; }

std::optional<IntBox> objectBox(World& world, const std::shared_ptr<Figure>& figure, const std::shared_ptr<Item>& item) {
    if (item) {
        const auto pos = world.objectPosition(*item);
        if (!pos) return std::nullopt;
        // Called before the item's extent is read below.
        world.loadItemPhysics(*item);
        const auto p = roundedPosition(*pos);
        IntBox box;
        for (int k = 0; k < 3; ++k) {
            // The extent reaches to both sides of the position, so it is half the box's size:
            // position 100 with extent 30 spans 70 to 130.
            box.lo[k] = ScriptMath::sub(p[k], item->extent[k]);
            box.hi[k] = ScriptMath::add(p[k], item->extent[k]);
        }
        return box;
    }
    // A figure without a position or without frames has no box, and callers then answer 0.
    if (!figure || !figure->pos || !figure->frames || figure->frames->empty()) return std::nullopt;
    const FloorProbe probe = floorProbe(world, *figure);
    return IntBox{probe.lo, probe.hi};
}

std::int64_t waypointQuery(World& world, const std::shared_ptr<ScriptProcess>& process, const std::string& name,
                           const ScriptValue& object, const ScriptValue& waypoint) {
    // Waypoints are looked up by upper-cased name, so scripts may write them in any case.
    const std::string w = GameText::upper(valueText(waypoint));
    const auto o = world.resolveProcessObject(process, object);
    const auto point = world.data.waypoints.find(w);
    if (!found(o) || point == world.data.waypoints.end()) {
        world.warnOnce(name + " " + valueText(object) + " " + valueText(waypoint) +
                       (found(o) ? ": no such waypoint" : ": no such object"));
        return 0;
    }
    const Vec3& target = point->second;
    const auto p = positionOf(world, o);
    // An object that exists but has no position gives 0 without a warning.
    if (!p) return 0;
    // The difference is taken first and then rounded, whereas the trigger, extent and item
    // distances work from rounded positions. Changing the order can shift a result by one unit.
    const std::int64_t dx = roundToInt64((*p)[0] - target[0]);
    const std::int64_t dy = roundToInt64((*p)[1] - target[1]);
    const std::int64_t dz = roundToInt64((*p)[2] - target[2]);
    if (name == "DISTFROMWAYPOINT") return scriptDistance(approxLength3(dx, dy, dz));
    if (name == "2DDISTFROMWAYPOINT") return scriptDistance(intHypot(dx, dy));
    // Only figures have an angle to a waypoint; an item gives 0.
    if (name == "ANGLEFROMWAYPOINT")
        return o.figure ? roundToInt64(angleTo(*o.figure, target[0], target[1])) : 0;
    const auto box = objectBox(world, o.figure, o.item);
    // Names not handled above end here as an overlap test. The waypoint serves as both corners of
    // a box, so the test asks whether that single point meets the object's box.
    const auto v = truncatedCorner(target);
    return box && boxesOverlap(box->lo, box->hi, v, v) ? 1 : 0;
}

// Unlike amInExtent, this gives no warning of its own: an unknown object, an object without a box
// and an unknown trigger all answer 0.
std::int64_t amInTrigger(World& world, const std::shared_ptr<ScriptProcess>& process, const ScriptValue& object,
                         const ScriptValue& trigger) {
    const std::string t = GameText::upper(valueText(trigger));
    const auto o = world.resolveProcessObject(process, object);
    const auto box = objectBox(world, o.figure, o.item);
    if (!box) return 0;
    const Trigger* target = triggerNamed(world, t);
    return target && boxesOverlap(box->lo, box->hi, target->lo, target->hi) ? 1 : 0;
}

std::int64_t amInExtent(World& world, const std::shared_ptr<ScriptProcess>& process, const ScriptValue& object,
                        const ScriptValue& volume) {
    const std::string x = GameText::upper(valueText(volume));
    const auto o = world.resolveProcessObject(process, object);
    if (!found(o) || x.empty()) {
        world.warnOnce("AMINEXTENT " + valueText(object) + " " + valueText(volume) + ": no such object");
        return 0;
    }
    const Phys* phys = physNamedUpper(world, x);
    if (!phys) {
        world.warnOnce("AMINEXTENT " + valueText(object) + " " + valueText(volume) + ": no such extent");
        return 0;
    }
    // The box is worked out only once both names are known to exist. An object without a box then
    // answers 0 without a warning.
    const auto box = objectBox(world, o.figure, o.item);
    return box && boxesOverlap(box->lo, box->hi, truncatedCorner(phys->lo), truncatedCorner(phys->hi)) ? 1
                                                                                                       : 0;
}

std::int64_t distFromVolume(World& world, const std::shared_ptr<ScriptProcess>& process, const std::string& name,
                            const ScriptValue& object, const ScriptValue& volume) {
    const std::string x = GameText::upper(valueText(volume));
    const auto o = world.resolveProcessObject(process, object);
    const auto p = positionOf(world, o);
    const bool extent = name == "DISTFROMEXTENT";
    // Both are set together or not at all, so the test of `lo` below covers `hi` too.
    std::optional<std::array<std::int64_t, 3>> lo, hi;
    if (extent) {
        if (const Phys* phys = physNamedUpper(world, x))
            lo = truncatedCorner(phys->lo), hi = truncatedCorner(phys->hi);
    } else if (const Trigger* trigger = triggerNamed(world, x)) {
        lo = trigger->lo, hi = trigger->hi;
    }
    if (!lo || !found(o)) {
        // When object and volume are both missing, the warning names the object.
        world.warnOnce(name + " " + valueText(object) + " " + valueText(volume) + ": no such " +
                       (!found(o) ? "object" : extent ? "extent" : "trigger"));
        return 0;
    }
    if (!p) return 0;
    std::int64_t d[3];
    // Measures to the point halvedCentre makes from the two corners and not to the nearest face,
    // so an object inside the volume can still have a distance above 0.
    for (int k = 0; k < 3; ++k)
        d[k] = ScriptMath::sub(roundToInt64((*p)[k]), halvedCentre((*lo)[k], (*hi)[k]));
    return scriptDistance(approxLength3(d[0], d[1], d[2]));
}

// Measures between the script's current item and its current figure. If both are missing, only the
// item is warned about.
std::int64_t distFromCurrentItem(World& world, const std::shared_ptr<ScriptProcess>& process, const std::string& name) {
    const auto item = currentItem(world, process);
    const auto figure = world.makeFigure(process ? process->curFig : std::nullopt);
    if (!item) {
        world.warnOnce(name + ": no current item");
        return 0;
    }
    if (!figure) {
        world.warnOnce(name + ": no current figure");
        return 0;
    }
    const auto itemPos = world.objectPosition(*item);
    if (!itemPos || !figure->pos) return 0;
    // Both positions are rounded before they are subtracted, so the distance is between whole-unit
    // points.
    const auto a = roundedPosition(*itemPos);
    const auto b = roundedPosition(*figure->pos);
    const std::int64_t dx = ScriptMath::sub(a[0], b[0]), dy = ScriptMath::sub(a[1], b[1]),
                       dz = ScriptMath::sub(a[2], b[2]);
    // The 2D form leaves out the height difference; any other name gets the distance in three
    // dimensions.
    if (name == "2DDISTFROMITEM") return scriptDistance(intHypot(dx, dy));
    return scriptDistance(approxLength3(dx, dy, dz));
}

std::int64_t distFromCoords2D(World& world, const std::shared_ptr<ScriptProcess>& process, const ScriptValue& object,
                              std::int64_t x, std::int64_t y) {
    const auto o = world.resolveProcessObject(process, object);
    if (!found(o)) {
        world.warnOnce("2DDISTFROMCOORDS " + valueText(object) + ": no such object");
        return 0;
    }
    const auto p = positionOf(world, o);
    if (!p) return 0;
    // Script coordinates count in steps of 256 world units: x = 10 is 2560, so an object at 2048
    // is 512 units away along that axis.
    const std::int64_t dx = ScriptMath::sub(ScriptMath::mul(x, 256), roundToInt64((*p)[0]));
    const std::int64_t dy = ScriptMath::sub(ScriptMath::mul(y, 256), roundToInt64((*p)[1]));
    return scriptDistance(intHypot(dx, dy));
}

std::int64_t enemyQuery(World& world, const std::shared_ptr<Figure>& figure, const std::string& name) {
    if (!figure) return 0;
    const bool radius = name == "ATTACKRADIUS";
    // The attack radius needs no enemy, so the figure stands in as its own target and passes the
    // position test below. The radius therefore also answers 0 for a figure without a position.
    std::shared_ptr<Figure> target = figure;
    if (!radius) {
        if (!figure->enemy) return 0;
        target = world.makeFigure(figure->enemy);
        if (!target) return 0;
    }
    if (!figure->pos || !target->pos) return 0;
    // The radius is in script units and is turned into world units and back. For 45, 45 * 2048 /
    // 100 is 921, and scriptDistance(921) is 92228 / 2048 = 45. Without the 128 added there, the
    // result would drop to 44.
    if (radius)
        return scriptDistance(ScriptMath::mul(propOverride(world, *figure, "PERSONAL_RADIUS", 45), 2048) /
                              100);
    const Vec3& from = *figure->pos;
    const Vec3& to = *target->pos;
    // Height is ignored here, so an enemy directly above or below is at distance 0.
    if (name == "DISTFROMENEMY")
        return scriptDistance(intHypot(roundToInt64(to[0] - from[0]), roundToInt64(to[1] - from[1])));
    return roundToInt64(angleTo(*figure, to[0], to[1]));
}

std::int64_t compass(World& world, const std::shared_ptr<Figure>& figure) {
    if (!figure) return 0;
    const IMat3 m = headingMatrix(world, *figure);
    const std::int32_t a = m[1][0], b = m[1][1];
    // Both parts are 0 when the heading has no horizontal direction. The answer 720 lies outside
    // the -180 to 180 that the line below can give, so scripts can tell it apart.
    if (a == 0 && b == 0) return 720;
    // With `a` as the first argument, 0 degrees lies along positive `b` and 90 along positive `a`.
    // Whole degrees round down, so -0.5 becomes -1.
    return wholeDegrees(degrees(std::atan2(static_cast<double>(a), static_cast<double>(b))));
}

std::int64_t headingQuery(World& world, const std::shared_ptr<ScriptProcess>& process, const ScriptValue& object) {
    const std::string s = GameText::upper(valueText(object));
    // "CURFIG" stands for the script's current figure, which is none without a process; other text
    // is taken as a figure's name.
    const auto figure = world.makeFigure(s == "CURFIG" ? (process ? process->curFig : std::nullopt) : std::optional(s));
    if (!figure) {
        // Items have no heading: the current item or the name of an existing item answers 0
        // quietly, and only unknown names are warned about.
        if (s != "CURITEM" && !world.firstItem(s)) world.warnOnce("HEADING " + valueText(object) + ": no such object");
        return 0;
    }
    if (!figure->pos) return 0;
    const Vec3& c = *figure->pos;
    // Without a previous position both differences are 0, which leads to the 666 below.
    const Vec3& p = figure->prevPos ? *figure->prevPos : c;
    // The vector runs from the current position back to the previous one, so swapping the operands
    // would turn the results by half a circle.
    const std::int64_t dx = ScriptMath::sub(roundToInt64(p[0]), roundToInt64(c[0]));
    const std::int64_t dy = ScriptMath::sub(roundToInt64(p[1]), roundToInt64(c[1]));
    const std::int64_t dx16 = ScriptMath::low16Signed(dx), dy16 = ScriptMath::low16Signed(dy);
    // A figure that has not moved horizontally gets 666, outside the range of real headings. The
    // sum is taken in 16 bits, so large steps can end here too: 20000 + 20000 wraps to -25536.
    if (ScriptMath::low16Signed((dx16 < 0 ? -dx16 : dx16) + (dy16 < 0 ? -dy16 : dy16)) <= 0) return 666;
    const std::int64_t dx32 = low32Signed(dx), dy32 = low32Signed(dy);
    // Handles a vector along y alone, and keeps the division below from dividing by 0.
    if (dx32 == 0) return dy32 >= 0 ? 0 : 180;
    // The slope carries 8 fractional bits. With dx and dy both 100, q is 256, the arctangent is 45
    // degrees and the result is 90 - 45 = 45. With dx -100 and dy 100, q is -256, `a` is -45 and
    // the result is -90 + 45 = -45.
    const std::int64_t q = low32Signed(dy32 * 256 / dx32);
    const std::int64_t a = wholeDegrees(degrees(std::atan(static_cast<double>(q) / 256.0)));
    return dx32 >= 0 ? 90 - a : -90 - a;
}

// Figures already in the world come first, in the order of their keys; only if none has the type
// are the definitions searched, in their listed order.
std::shared_ptr<Figure> firstFigureOfType(World& world, const std::string& type) {
    const std::string t = GameText::upper(type);
    for (const std::string& key : world.figures.keys()) {
        // The pointer is used without a null test because the key was just taken from the same
        // container.
        const auto& figure = *world.figures.find(key);
        if (GameText::upperIs(figure->type, t)) return figure;
    }
    for (const std::string& name : world.data.figDefOrder) {
        const auto def = world.data.figDefs.find(name);
        if (def == world.data.figDefs.end() || !GameText::upperIs(def->second.type, t)) continue;
        // A killed figure must not be brought back by a query for its type.
        if (world.killedFigures.count(name)) continue;
        // The first definition that fits decides: whatever makeFigure returns is the answer, and
        // later definitions are not tried.
        return world.makeFigure(name);
    }
    return nullptr;
}

} // namespace tarnveil
