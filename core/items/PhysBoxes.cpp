#include <string_view>

#include "core/data/GameText.hpp"
#include "core/items/Physics.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/IntegerGeometry.hpp"
#include "core/world/World.hpp"

namespace tarnveil {

namespace {

std::string overrideKey(const std::string& name) { return "_" + GameText::lower(name) + "_space"; }

bool overrideExists(const ScriptVM* vm, const std::string& name) {
    return vm != nullptr && vm->globals.find(overrideKey(name)) != vm->globals.end();
}

std::int64_t overriddenState(const ScriptVM* vm, const std::string& name, std::int64_t state) {
    if (vm == nullptr) return state;
    const auto it = vm->globals.find(overrideKey(name));
    if (it == vm->globals.end() || !it->second.isInt()) return state;
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(it->second.asInt()) & 0xffu);
}

} // namespace

std::int64_t physState(const World& world, const std::string& name, std::int64_t state) {
    return overriddenState(world.vm.lock().get(), name, state);
}

std::vector<PhysBox> World::physBoxes() {
    if (boxes) return *boxes;
    std::vector<PhysBox> result;
    result.reserve(data.phys.size());
    const auto attached = vm.lock();
    for (const Phys& phys : data.phys) {
        PhysBox box;
        box.name = phys.name;
        box.state = overriddenState(attached.get(), phys.name, phys.state);
        for (int axis = 0; axis < 3; ++axis) {
            box.lo[axis] = truncateToInt64(phys.lo[axis]);
            box.hi[axis] = truncateToInt64(phys.hi[axis]);
        }
        result.push_back(std::move(box));
    }
    return result;
}

const std::vector<PhysBox>& currentBoxes(World& world, std::vector<PhysBox>& scratch) {
    if (world.boxes) return *world.boxes;
    scratch = world.physBoxes();
    return scratch;
}

std::vector<PhysArea> physAreas(World& world) {
    std::vector<PhysArea> scratch;
    const std::vector<PhysArea>& areas = currentAreas(world, scratch);
    if (&areas == &scratch) return scratch;
    return areas;
}

const std::vector<PhysArea>& currentAreas(World& world, std::vector<PhysArea>& scratch) {
    if (world.boxes && world.areaCache) return *world.areaCache;
    std::vector<PhysBox> boxScratch;
    const std::vector<PhysBox>& list = currentBoxes(world, boxScratch);
    const auto attached = world.vm.lock();
    std::vector<PhysArea> areas;
    for (std::size_t a = 0; a < list.size(); ++a) {
        if (list[a].state != 0 && !overrideExists(attached.get(), list[a].name)) continue;
        // Wrapping keeps corners near the 64-bit ends defined; such boxes take part in nothing sensible anyway.
        ICorner lo{}, hi{};
        for (int k = 0; k < 3; ++k) {
            lo[k] = static_cast<std::int64_t>(static_cast<std::uint64_t>(list[a].lo[k]) - 4096u);
            hi[k] = static_cast<std::int64_t>(static_cast<std::uint64_t>(list[a].hi[k]) + 4096u);
        }
        PhysArea area;
        area.anchor = static_cast<std::int64_t>(a);
        area.members.reserve(list.size());
        for (std::size_t b = 0; b < list.size(); ++b) {
            const PhysBox& box = list[b];
            const bool touches = b == a || (box.hi[0] >= lo[0] && box.lo[0] <= hi[0] && box.hi[1] >= lo[1] &&
                                            box.lo[1] <= hi[1] && box.hi[2] >= lo[2] && box.lo[2] <= hi[2]);
            if (touches) area.members.push_back(static_cast<std::int64_t>(b));
        }
        areas.push_back(std::move(area));
    }
    if (!world.boxes) {
        scratch = std::move(areas);
        return scratch;
    }
    world.areaCache = std::move(areas);
    return *world.areaCache;
}

bool pointInBox(World& world, std::int64_t index, const ICorner& point) {
    std::vector<PhysBox> scratch;
    const std::vector<PhysBox>& list = currentBoxes(world, scratch);
    if (index < 0 || index >= static_cast<std::int64_t>(list.size())) return false;
    const PhysBox& box = list[static_cast<std::size_t>(index)];
    for (int k = 0; k < 3; ++k) {
        if (point[k] < box.lo[k] || point[k] > box.hi[k]) return false;
    }
    return true;
}

} // namespace tarnveil
