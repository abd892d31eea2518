#include "core/render/LevelTriggers.hpp"

#include <algorithm>

#include "core/figures/Figure.hpp"
#include "core/items/FigureHull.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/IntegerGeometry.hpp"
#include "core/world/World.hpp"

namespace tarnveil {

std::vector<std::int64_t> World::triggersInBox(std::int64_t box) {
    if (auto cached = areaTriggerCache.find(box); cached != areaTriggerCache.end()) return cached->second;
    std::vector<std::int64_t> found;
    if (box >= 0 && box < static_cast<std::int64_t>(data.phys.size())) {
        const Phys& p = data.phys[static_cast<std::size_t>(box)];
        std::array<std::int64_t, 3> lo{}, hi{};
        for (int k = 0; k < 3; ++k) {
            lo[k] = truncateToInt64(p.lo[k]);
            hi[k] = truncateToInt64(p.hi[k]);
        }
        for (std::size_t t = 0; t < data.triggers.size(); ++t) {
            const Trigger& trigger = data.triggers[t];
            bool overlaps = true;
            for (int k = 0; k < 3; ++k) overlaps = overlaps && lo[k] <= trigger.hi[k] && trigger.lo[k] <= hi[k];
            if (overlaps) found.push_back(static_cast<std::int64_t>(t));
        }
    }
    areaTriggerCache.emplace(box, found);
    return found;
}

namespace {

// Whether the scripts define a handler of the trigger: its own block or one for a figure other than the player.
bool triggerHasHandler(const World& world, const ScriptVM& vm, const std::string& trigger) {
    if (vm.blocks.count(trigger)) return true;
    const auto hero = world.player();
    for (const auto& figure : world.figures.values()) {
        if (figure != hero && vm.blocks.count(trigger + "_" + figure->name)) return true;
    }
    return false;
}

void ensureInTrig(const World& world, Figure& figure) {
    if (!figure.inTrig) figure.inTrig = Bytes(world.data.triggers.size(), 0);
}

} // namespace

void setArea(World& world, Figure& figure, std::int64_t anchor) {
    if ((!figure.area || *figure.area != anchor) && figure.inTrig) {
        const std::vector<std::int64_t> near = world.triggersInBox(anchor);
        for (std::size_t t = 0; t < figure.inTrig->size(); ++t) {
            if (std::find(near.begin(), near.end(), static_cast<std::int64_t>(t)) == near.end()) (*figure.inTrig)[t] = 0;
        }
    }
    figure.area = anchor;
}

bool entersTrigger(World& world, Figure& figure, const Vec3& position) {
    const auto attached = world.vm.lock();
    if (!attached) return false;
    ensureInTrig(world, figure);
    if (!figure.area || figure.noCollide) return false;
    const FloorProbe hull = floorProbe(world, figure, position);
    for (const std::int64_t t : world.triggersInBox(*figure.area)) {
        if (t < 0 || t >= static_cast<std::int64_t>(world.data.triggers.size())) continue;
        const auto index = static_cast<std::size_t>(t);
        const Trigger& trigger = world.data.triggers[index];
        bool overlaps = true;
        for (int k = 0; k < 3; ++k) overlaps = overlaps && hull.lo[k] <= trigger.hi[k] && trigger.lo[k] <= hull.hi[k];
        const bool inside = index < figure.inTrig->size() && (*figure.inTrig)[index] != 0;
        if (overlaps && !inside && triggerHasHandler(world, *attached, trigger.name)) return true;
    }
    return false;
}

// Triggers fire once figures entering and leaving them are followed.
void stepTriggers(World& world, Figure& figure) {
    (void)world;
    (void)figure;
}

} // namespace tarnveil
