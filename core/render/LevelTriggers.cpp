#include "core/render/LevelTriggers.hpp"

#include <algorithm>

#include "core/figures/Figure.hpp"
#include "core/items/FigureHull.hpp"
#include "core/items/Physics.hpp"
#include "core/render/CameraSwitching.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/IntegerGeometry.hpp"
#include "core/world/LevelChange.hpp"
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

// The cached list itself, so that the per-tick test copies nothing; a map entry stays put until the level
// changes, and callers look it up again after running any handler.
const std::vector<std::int64_t>& triggersNear(World& world, std::int64_t box) {
    auto cached = world.areaTriggerCache.find(box);
    if (cached == world.areaTriggerCache.end()) {
        world.triggersInBox(box);
        cached = world.areaTriggerCache.find(box);
    }
    return cached->second;
}

bool overlaps(const std::array<std::int64_t, 3>& lo, const std::array<std::int64_t, 3>& hi, const Trigger& trigger) {
    for (int k = 0; k < 3; ++k) {
        if (!(lo[k] <= trigger.hi[k] && trigger.lo[k] <= hi[k])) return false;
    }
    return true;
}

// One flag per trigger of the level; a list restored shorter than the level's triggers is padded with zeros.
void ensureInTrig(const World& world, Figure& figure) {
    if (!figure.inTrig) figure.inTrig = Bytes(world.data.triggers.size(), 0);
    if (figure.inTrig->size() < world.data.triggers.size()) figure.inTrig->resize(world.data.triggers.size(), 0);
}

bool isPlayer(const World& world, const Figure& figure) {
    return world.playerName() && figure.name == *world.playerName() && world.player().get() == &figure;
}

} // namespace

std::string triggerHandlerName(const World& world, const std::string& trigger, const Figure& figure) {
    if (isPlayer(world, figure)) return trigger;
    return trigger + "_" + figure.name;
}

bool triggerHasHandler(const World& world, const std::string& trigger) {
    const auto vm = world.vm.lock();
    if (!vm) return false;
    if (vm->blocks.count(trigger)) return true;
    const auto hero = world.player();
    std::string name;
    for (const std::string& key : world.figures.keys()) {
        const auto* figure = world.figures.find(key);
        if (!figure || !*figure || *figure == hero) continue;
        name.assign(trigger).append("_").append((*figure)->name);
        if (vm->blocks.count(name)) return true;
    }
    return false;
}

void triggerFired(World& world, const Trigger& trigger, Figure& figure) {
    if (world.data.cameras.count(trigger.camera) && isFollowed(world, figure.name)) world.forcedCamera = trigger.camera;
    const std::string name = triggerHandlerName(world, trigger.name, figure);
    const auto vm = world.vm.lock();
    if (!vm || !vm->blocks.count(name)) return;
    world.events.push_back(World::TickText{vm->tick, name});
    spawnLevelBlock(world, figure, name, nullptr);
}

void setArea(World& world, Figure& figure, std::int64_t anchor) {
    if ((!figure.area || *figure.area != anchor) && figure.inTrig) {
        const std::vector<std::int64_t>& near = triggersNear(world, anchor);
        for (std::size_t t = 0; t < figure.inTrig->size(); ++t) {
            if (std::find(near.begin(), near.end(), static_cast<std::int64_t>(t)) == near.end()) (*figure.inTrig)[t] = 0;
        }
    }
    figure.area = anchor;
}

bool entersTrigger(World& world, Figure& figure, const Vec3& position) {
    if (world.vm.expired()) return false;
    ensureInTrig(world, figure);
    if (!figure.area || figure.noCollide) return false;
    const FloorProbe hull = floorProbe(world, figure, position);
    for (const std::int64_t t : triggersNear(world, *figure.area)) {
        if (t < 0 || t >= static_cast<std::int64_t>(world.data.triggers.size())) continue;
        const auto index = static_cast<std::size_t>(t);
        const Trigger& trigger = world.data.triggers[index];
        if (overlaps(hull.lo, hull.hi, trigger) && (*figure.inTrig)[index] == 0 &&
            triggerHasHandler(world, trigger.name))
            return true;
    }
    return false;
}

void stepTriggers(World& world, Figure& figure) {
    if (!figure.pos) return;
    areaOf(world, *figure.pos, figure);
    if (world.vm.expired()) return;
    if (isPlayer(world, figure) && world.energy(figure) < 1) return;
    ensureInTrig(world, figure);
    if (!figure.area || figure.noCollide) return;

    const std::int64_t anchor = *figure.area;
    const std::string level = world.level;
    const FloorProbe hull = floorProbe(world, figure);
    for (std::size_t i = 0;; ++i) {
        const std::vector<std::int64_t>& near = triggersNear(world, anchor);
        if (i >= near.size()) break;
        const std::int64_t t = near[i];
        if (t < 0 || t >= static_cast<std::int64_t>(world.data.triggers.size())) continue;
        const auto index = static_cast<std::size_t>(t);
        if (!figure.inTrig || index >= figure.inTrig->size()) break;
        const Trigger& trigger = world.data.triggers[index];
        if (overlaps(hull.lo, hull.hi, trigger)) {
            if (!trigger.once || (*figure.inTrig)[index] == 0) {
                (*figure.inTrig)[index] = 1;
                triggerFired(world, trigger, figure);
            }
        } else {
            (*figure.inTrig)[index] = 0;
        }
        // A handler moved the figure, changed or reloaded the level: the rest of the list no longer applies.
        if (!figure.area || *figure.area != anchor || world.level != level || !figure.inTrig) break;
    }
}

} // namespace tarnveil
