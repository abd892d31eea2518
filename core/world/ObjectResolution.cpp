/*
 * Finds what a script means by a name: a figure, an item, something with a velocity, or a point to
 * go to. Names are upper-cased first, and CURITEM and CURFIG stand for the calling process's
 * current item and figure. parseDestination tries fixed places before it falls back on
 * resolveProcessObject, while findFigure steps a process through the figures by an index kept on
 * that process.
 */
#include <cmath>

#include "core/data/GameText.hpp"
#include "core/figures/Figure.hpp"
#include "core/items/VelocityObject.hpp"
#include "core/script/ScriptProcess.hpp"
#include "core/world/IntegerGeometry.hpp"
#include "core/world/NativeHelpers.hpp"
#include "core/world/World.hpp"

namespace tarnveil {

std::array<std::int64_t, 3> roundedPosition(const Vec3& position) {
    std::array<std::int64_t, 3> out{};
    // In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    for (int k = 0; k < 3; ++k) out[k] = truncateToInt64(std::nearbyint(position[k]));
    return out;
}

// At most one of the two pointers is set. CURITEM ends the search even when there is no such item,
// whereas a name without a figure goes on to the items.
World::ProcessObject World::resolveProcessObject(const std::shared_ptr<ScriptProcess>& process,
                                                 const ScriptValue& value) {
    const std::string s = GameText::upper(valueText(value));
    if (s == "CURITEM") return ProcessObject{nullptr, currentItem(*this, process)};
    const auto figure = makeFigure(s == "CURFIG" ? (process ? process->curFig : std::nullopt) : std::optional(s));
    if (figure) return ProcessObject{figure, nullptr};
    return ProcessObject{nullptr, firstItem(s)};
}

std::optional<VelocityObject> World::resolveVelocityObject(const ScriptValue& value,
                                                           const std::shared_ptr<Figure>& figure,
                                                           const std::shared_ptr<ScriptProcess>& process) {
    const std::string s = GameText::upper(valueText(value));
    std::shared_ptr<Item> item;
    if (s == "CURITEM") {
        item = currentItem(*this, process);
    } else if (s == "CURFIG") {
        // CURFIG means the figure passed in, not the process's own; without one, the word itself
        // is tried as an item name.
        if (figure) return VelocityObject(figure);
        item = firstItem(s);
    } else {
        if (auto named = makeFigure(s)) return VelocityObject(named);
        item = firstItem(s);
    }
    if (!item) return std::nullopt;
    // The physics are loaded before the item is wrapped and handed out as a velocity object.
    loadItemPhysics(*item);
    return VelocityObject(item);
}

// The first match wins, in the order waypoint, physics box, trigger, then figure or item. Waypoint
// and trigger names are compared as stored, so they match only in upper case, while box names are
// upper-cased here.
std::optional<std::array<std::int64_t, 3>> World::parseDestination(const std::shared_ptr<ScriptProcess>& process,
                                                                   const ScriptValue& value) {
    const std::string s = GameText::upper(valueText(value));
    if (auto w = data.waypoints.find(s); w != data.waypoints.end()) return roundedPosition(w->second);
    for (const Phys& box : data.phys) {
        if (GameText::upper(box.name) != s) continue;
        std::array<std::int64_t, 3> out{};
        for (int k = 0; k < 3; ++k) out[k] = halvedCentre(truncateToInt64(box.lo[k]), truncateToInt64(box.hi[k]));
        return out;
    }
    for (const Trigger& trigger : data.triggers) {
        if (trigger.name != s) continue;
        std::array<std::int64_t, 3> out{};
        for (int k = 0; k < 3; ++k) out[k] = halvedCentre(trigger.lo[k], trigger.hi[k]);
        return out;
    }
    const ProcessObject found = resolveProcessObject(process, ScriptValue(s));
    if (found.item) {
        if (auto p = objectPosition(*found.item)) return roundedPosition(*p);
        // A found item without a position ends the search with no destination.
        return std::nullopt;
    }
    if (found.figure && found.figure->pos) return roundedPosition(*found.figure->pos);
    return std::nullopt;
}

// Starting over returns 0 even though it selects the first figure. With three figures and index 0,
// the next call selects the second and returns 1; at index 2 it returns 0 and leaves the selection
// alone.
std::int64_t World::findFigure(const std::shared_ptr<ScriptProcess>& process, bool first) {
    if (!process) return 0;
    const auto& keys = figures.keys();
    if (first) {
        process->figIndex = 0;
        if (!keys.empty()) process->curFig = keys.front();
        return 0;
    }
    const auto count = static_cast<std::int64_t>(keys.size());
    // Tested before the addition below, so a saved index at the integer limit cannot overflow.
    if (process->figIndex >= count - 1) return 0;
    // A saved index below 0 would otherwise read before the list (or into an empty one).
    const std::int64_t next = std::max<std::int64_t>(process->figIndex + 1, 0);
    // Catches the empty list with a saved index below -1, where next becomes 0 and there is no key
    // 0.
    if (next >= count) return 0;
    process->figIndex = next;
    process->curFig = keys[static_cast<std::size_t>(next)];
    return 1;
}

} // namespace tarnveil
