/*
 * Turns the level's PHYS records into integer boxes, lets a script global override each box's
 * state, and groups nearby boxes into areas. currentBoxes and currentAreas hand the results out by
 * reference: into the world's own list while it holds one, otherwise into the caller's scratch
 * vector, which therefore has to outlive the reference. The world's area cache is filled only
 * while its box list is held, so code that resets one must reset the other.
 */
#include <array>
#include <string_view>

#include "core/data/GameText.hpp"
#include "core/items/Physics.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/IntegerGeometry.hpp"
#include "core/world/World.hpp"

namespace tarnveil {

namespace {

// Built in place: every box of the level asks for its key on every tick.
std::string overrideKey(const std::string& name) {
    // A box named Lift asks for _lift_space: 1 + 4 + 6 characters, exactly what is reserved.
    constexpr std::string_view kSuffix = "_space";
    std::string key;
    key.reserve(name.size() + 1 + kSuffix.size());
    key += '_';
    for (const char c : name) key += GameText::lower(c);
    key += kSuffix;
    return key;
}

// A global of any type counts, so this can be true while overriddenState leaves the state alone.
bool overrideExists(const ScriptVM* vm, const std::string& name) {
    return vm != nullptr && vm->globals.find(overrideKey(name)) != vm->globals.end();
}

// Only an integer global overrides, and only with its low 8 bits: 256 gives 0 (open), 257 gives 1
// (solid), -1 gives 255 (neither).
std::int64_t overriddenState(const ScriptVM* vm, const std::string& name, std::int64_t state) {
    if (vm == nullptr) return state;
    const auto it = vm->globals.find(overrideKey(name));
    if (it == vm->globals.end() || !it->second.isInt()) return state;
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(it->second.asInt()) & 0xffu);
}

} // namespace

// Reads the global afresh, so the result can differ from the state in a box list the world already
// holds.
std::int64_t physState(const World& world, const std::string& name, std::int64_t state) {
    return overriddenState(world.vm.lock().get(), name, state);
}

// A list built here is returned but not kept; a caller that wants it held assigns it to
// world.boxes.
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
    // Returning the local scratch by name moves it; only a list held by the world has to be
    // copied.
    if (&areas == &scratch) return scratch;
    return areas;
}

namespace {

// What the areas of a box list depend on, per box: its corners and whether it may anchor an area.
struct AreaKey {
    std::array<std::int64_t, 3> lo{};
    std::array<std::int64_t, 3> hi{};
    bool anchors = false;

    bool operator==(const AreaKey&) const = default;
};

// Tests each anchor, grown by 4096 on every side, against the whole list. An anchor ending at x =
// 1000 reaches 5096, so a box starting at 5096 is a member and one starting at 5097 is not. Boxes
// that cannot anchor can still be members.
std::vector<PhysArea> buildAreas(const std::vector<AreaKey>& list) {
    std::vector<PhysArea> areas;
    std::vector<std::int64_t> members;
    members.reserve(list.size());
    for (std::size_t a = 0; a < list.size(); ++a) {
        if (!list[a].anchors) continue;
        // Wrapping keeps corners near the 64-bit ends defined; such boxes take part in nothing sensible anyway.
        ICorner lo{}, hi{};
        for (int k = 0; k < 3; ++k) {
            lo[k] = static_cast<std::int64_t>(static_cast<std::uint64_t>(list[a].lo[k]) - 4096u);
            hi[k] = static_cast<std::int64_t>(static_cast<std::uint64_t>(list[a].hi[k]) + 4096u);
        }
        members.clear();
        for (std::size_t b = 0; b < list.size(); ++b) {
            const AreaKey& box = list[b];
            // The anchor is admitted by index, because with wrapped corners it could fail the
            // overlap test against itself.
            const bool touches = b == a || (box.hi[0] >= lo[0] && box.lo[0] <= hi[0] && box.hi[1] >= lo[1] &&
                                            box.lo[1] <= hi[1] && box.hi[2] >= lo[2] && box.lo[2] <= hi[2]);
            if (touches) members.push_back(static_cast<std::int64_t>(b));
        }
        PhysArea area;
        area.anchor = static_cast<std::int64_t>(a);
        area.members = members;
        areas.push_back(std::move(area));
    }
    return areas;
}

// The areas are a function of the key alone, so the last list built serves every world whose boxes give the
// same key: a level's boxes rarely change from one tick to the next, and copying the list is far cheaper than
// building it.
struct AreaMemo {
    std::vector<AreaKey> key;
    std::vector<PhysArea> areas;
    bool built = false;
};

// The reference holds its contents only until a call on this thread brings another key, so
// currentAreas copies from it.
const std::vector<PhysArea>& areasFor(std::vector<AreaKey>&& key) {
    thread_local AreaMemo memo;
    if (!memo.built || memo.key != key) {
        memo.areas = buildAreas(key);
        memo.key = std::move(key);
        memo.built = true;
    }
    return memo.areas;
}

} // namespace

const std::vector<PhysArea>& currentAreas(World& world, std::vector<PhysArea>& scratch) {
    if (world.boxes && world.areaCache) return *world.areaCache;
    std::vector<PhysBox> boxScratch;
    const std::vector<PhysBox>& list = currentBoxes(world, boxScratch);
    const auto attached = world.vm.lock();
    std::vector<AreaKey> key(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        key[i].lo = list[i].lo;
        key[i].hi = list[i].hi;
        // While the global exists the box anchors whatever its value, so a script switching it
        // between 0 and 1 leaves the key unchanged and the memo usable.
        key[i].anchors = list[i].state == 0 || overrideExists(attached.get(), list[i].name);
    }
    const std::vector<PhysArea>& areas = areasFor(std::move(key));
    if (!world.boxes) {
        scratch = areas;
        return scratch;
    }
    world.areaCache = areas;
    return *world.areaCache;
}

// Points on a face count as inside, the box's state plays no part, and an index outside the list
// gives false.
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
