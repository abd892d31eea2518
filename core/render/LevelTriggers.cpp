#include "core/render/LevelTriggers.hpp"

#include <algorithm>
#include <memory>
#include <unordered_map>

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

namespace {

// Whether the weak pointer was taken from this very object. It compares control blocks, which a weak pointer
// keeps alive, so a new object at a freed one's address never passes for it.
template <typename A, typename B>
bool sameObject(const std::weak_ptr<A>& held, const std::shared_ptr<B>& now) {
    return !held.owner_before(now) && !now.owner_before(held);
}

// The answers for the last world asked, kept while its interpreter, the scripts loaded into it (the blocks
// are those of its files, in load order), its figures with their names and its player stay the same. A figure
// renamed in place (INDIVIDUALIZE) is the same object under a new name, so the names are compared too. Checking
// walks the figures once, without building a name or hashing one.
struct HandlerAnswers {
    std::weak_ptr<const World> world;
    std::weak_ptr<ScriptVM> vm;
    std::vector<std::weak_ptr<ScriptFile>> files;
    std::size_t blockCount = 0;
    std::vector<std::weak_ptr<Figure>> figures; // in the order the figure table walks them
    std::vector<std::string> names;             // each figure's name when the answers were taken
    std::weak_ptr<Figure> hero;
    std::unordered_map<std::string, bool> answers;

    static const std::string& nameOf(const std::shared_ptr<Figure>& figure) {
        static const std::string none;
        return figure ? figure->name : none;
    }

    bool holdFor(const World& w, const std::shared_ptr<const World>& self, const std::shared_ptr<ScriptVM>& v,
                 const std::shared_ptr<Figure>& player) const {
        if (!sameObject(world, self) || !sameObject(vm, v) || !sameObject(hero, player)) return false;
        if (blockCount != v->blocks.size() || files.size() != v->files.size()) return false;
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (!sameObject(files[i], v->files[i])) return false;
        }
        if (figures.size() != w.figures.dict().size()) return false;
        std::size_t i = 0;
        for (const auto& entry : w.figures.dict()) {
            if (!sameObject(figures[i], entry.second) || names[i] != nameOf(entry.second)) return false;
            ++i;
        }
        return true;
    }

    void takeFrom(const std::shared_ptr<const World>& self, const World& w, const std::shared_ptr<ScriptVM>& v,
                  const std::shared_ptr<Figure>& player) {
        world = self;
        vm = v;
        files.assign(v->files.begin(), v->files.end());
        blockCount = v->blocks.size();
        figures.clear();
        names.clear();
        for (const auto& entry : w.figures.dict()) {
            figures.emplace_back(entry.second);
            names.push_back(nameOf(entry.second));
        }
        hero = player;
        answers.clear();
    }
};

bool anyHandler(const World& world, const ScriptVM& vm, const std::string& trigger) {
    if (vm.blocks.count(trigger)) return true;
    const auto hero = world.player();
    std::string name;
    for (const std::string& key : world.figures.keys()) {
        const auto* figure = world.figures.find(key);
        if (!figure || !*figure || *figure == hero) continue;
        name.assign(trigger).append("_").append((*figure)->name);
        if (vm.blocks.count(name)) return true;
    }
    return false;
}

} // namespace

bool triggerHasHandler(const World& world, const std::string& trigger) {
    const auto vm = world.vm.lock();
    if (!vm) return false;
    const std::shared_ptr<const World> self = world.weak_from_this().lock();
    if (!self) return anyHandler(world, *vm, trigger);
    thread_local HandlerAnswers kept;
    const auto hero = world.player();
    if (!kept.holdFor(world, self, vm, hero)) kept.takeFrom(self, world, vm, hero);
    if (const auto it = kept.answers.find(trigger); it != kept.answers.end()) return it->second;
    const bool found = anyHandler(world, *vm, trigger);
    kept.answers.emplace(trigger, found);
    return found;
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
        if (boxesOverlap(hull.lo, hull.hi, trigger.lo, trigger.hi) && (*figure.inTrig)[index] == 0 &&
            triggerHasHandler(world, trigger.name))
            return true;
    }
    return false;
}

void stepTriggers(World& world, Figure& figure) {
    if (!figure.pos) return;
    // Records the area the figure is in, without copying the area.
    std::vector<PhysArea> scratch;
    locateArea(world, *figure.pos, figure, scratch);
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
        if (boxesOverlap(hull.lo, hull.hi, trigger.lo, trigger.hi)) {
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
