/*
 * Moves items through the level: gravity, collision with boxes, then stopping or bouncing.
 * stepItemPhysics loads the type's properties on first use, turns the velocity into a step and
 * tests the way for free space; when something blocks it, bounceItem settles the new position,
 * velocity and step and plays the sounds. Positions are handled as integers with ScriptMath and
 * written back to the item as doubles. An item's box is its position plus and minus extent, so
 * extent has to be loaded before a test means anything.
 */
#include "core/data/DecimalText.hpp"
#include "core/script/ScriptMath.hpp"
#include "core/items/ItemPhysics.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "core/audio/SoundEffects.hpp"
#include "core/figures/Missile.hpp"
#include "core/items/Grip.hpp"
#include "core/items/Item.hpp"
#include "core/items/Physics.hpp"
#include "core/render/CosTable.hpp"
#include "core/world/IntegerGeometry.hpp"
#include "core/world/World.hpp"

namespace tarnveil {

namespace {

// The largest vertical speed after a bounce at which a falling item comes to rest.
constexpr std::int64_t kRestSpeed = 102;

// v less its share (elasticity / 256) lost in the bounce.
std::int64_t damped(std::int64_t v, std::int64_t elasticity) { return ScriptMath::sub(v, wrap32(ScriptMath::mul(v, elasticity) >> 8)); }

struct ItemBox {
    std::array<std::int64_t, 3> lo;
    std::array<std::int64_t, 3> hi;
};

ItemBox boxAt(const Item& item, const IntPosition& p) {
    ItemBox box;
    for (int k = 0; k < 3; ++k) {
        box.lo[k] = ScriptMath::sub(p[k], item.extent[k]);
        box.hi[k] = ScriptMath::add(p[k], item.extent[k]);
    }
    return box;
}

// Every box of the level, for the queries that take all of them.
const std::vector<std::int64_t>& allBoxes(World& world) {
    // The list is simply 0 to count - 1, so it depends on the count alone and is rebuilt only when
    // that changes. The reference stays good until a later call on the same thread finds another
    // count.
    thread_local std::vector<std::int64_t> members;
    const auto count = static_cast<std::int64_t>(world.boxes ? world.boxes->size() : world.data.phys.size());
    if (static_cast<std::int64_t>(members.size()) != count) {
        members.resize(static_cast<std::size_t>(count));
        for (std::int64_t i = 0; i < count; ++i) members[static_cast<std::size_t>(i)] = i;
    }
    return members;
}

// Despite the callee's name, a result above 0 means blocked; 0 or less means the box fits at p.
bool isFree(World& world, const Item& item, const IntPosition& p) {
    const ItemBox box = boxAt(item, p);
    return freeVolume(world, allBoxes(world), box.lo, box.hi) <= 0;
}

// Gives the shared pointer only if the world holds this very object under its key, not another
// item with the same key.
std::shared_ptr<Item> stored(World& world, const Item& item) {
    const auto* found = world.items.find(item.key);
    return found && found->get() == &item ? *found : nullptr;
}

void playAtItem(World& world, const Item& item, std::optional<std::int64_t> sound) {
    if (sound) playEffect(world, *sound, 255, 0, false, 1, nullptr, stored(world, item));
}

} // namespace

// The fallback serves for a missing property, an empty one and a first value that is no whole
// number.
std::int64_t itemIntProperty(const World& world, const Item& item, const std::string& name, std::int64_t fallback) {
    const auto values = world.typeProperty(item.type, name);
    if (!values || values->empty()) return fallback;
    return parseDecimalInteger(values->front()).value_or(fallback);
}

// An item without a position counts as being at the origin.
IntPosition itemIntPosition(const Item& item) {
    IntPosition p{0, 0, 0};
    if (item.pos)
        for (int k = 0; k < 3; ++k) p[k] = truncateToInt64((*item.pos)[k]);
    return p;
}

void World::loadItemPhysics(Item& item) {
    // Missiles are left as they are and their flag stays false. For other items the flag makes
    // this a one-time load, so later changes to these fields are not overwritten.
    if (item.physicsLoaded || dynamic_cast<const Missile*>(&item)) return;
    item.physicsLoaded = true;
    item.bouncy = itemIntProperty(*this, item, "IS_BOUNCY", 0) != 0;
    item.reflective = itemIntProperty(*this, item, "IS_REFLECTIVE", 0) != 0;
    item.gravity = itemIntProperty(*this, item, "HAS_GRAVITY", 1) != 0;
    item.elasticity = itemIntProperty(*this, item, "ELASTICITY", 200);
    const auto extent = typeProperty(item.type, "EXTENT");
    // The table's lengths are converted to game units: 10 becomes a half size of 204. With fewer
    // than three values the extent is left unchanged.
    if (extent && extent->size() >= 3)
        for (std::size_t k = 0; k < 3; ++k) item.extent[k] = gameLength(parseDecimalInteger((*extent)[k]).value_or(0));
}

void stepItemPhysics(World& world, Item& item) {
    world.loadItemPhysics(item);
    // The limit is tested before the subtraction, so the final speed can lie up to one kGravity
    // beyond it; after that gravity adds nothing more.
    if (item.gravity && item.vel[2] >= kTopFallSpeed) item.vel[2] -= kGravity;

    const IntPosition cur = itemIntPosition(item);
    const auto scaled = scaleVector(item.vel, 512);
    const IntPosition step{scaled[0], scaled[1], scaled[2]};
    item.step = step;
    IntPosition target;
    for (int k = 0; k < 3; ++k) target[k] = ScriptMath::add(cur[k], step[k]);
    const auto moveTo = [&](const IntPosition& p) {
        item.pos = Vec3{static_cast<double>(p[0]), static_cast<double>(p[1]), static_cast<double>(p[2])};
    };
    // Such an item skips all box tests and moves by the full step.
    if (item.noCollide) {
        moveTo(target);
        return;
    }

    IntPosition size;
    for (int k = 0; k < 3; ++k) size[k] = ScriptMath::mul(item.extent[k], 2);
    const std::int64_t smallest = std::min({size[0], size[1], size[2]});
    IntPosition lastFree = cur;
    bool long_ = false;
    // A step at least as long as the box on some axis could carry it past a thin obstacle without
    // the end position touching it, so the way between is tested too.
    for (int k = 0; k < 3; ++k) long_ = long_ || (step[k] < 0 ? -step[k] : step[k]) >= size[k];
    // A box with no size on some axis would divide by zero below; it gets only the test at the
    // target.
    if (smallest >= 1 && long_) {
        const std::int64_t length = approxLength3(step[0], step[1], step[2]);
        // The number of stops is the length divided by the smallest side, rounded down: 1300 with
        // a side of 408 gives 815 >> 8 = 3. The count is narrowed to 16 bits, and below 1 there
        // are no stops.
        const auto count = static_cast<std::int16_t>(ScriptMath::mul(length, 256) / smallest >> 8);
        if (count >= 1) {
            IntPosition inc;
            for (int k = 0; k < 3; ++k) inc[k] = step[k] / count;
            for (std::int64_t n = 1; n <= count; ++n) {
                IntPosition p;
                for (int k = 0; k < 3; ++k) p[k] = ScriptMath::add(cur[k], ScriptMath::mul(n, inc[k]));
                if (!isFree(world, item, p)) {
                    bounceItem(world, item, cur, p, lastFree, std::nullopt);
                    return;
                }
                // Remembered so that a block further on can put the item back at the last stop
                // that was free.
                lastFree = p;
            }
        }
    }
    // The target needs its own test, since the increments are truncated: a step of 1300 in 3 parts
    // of 433 ends at 1299.
    if (isFree(world, item, target)) moveTo(target);
    else bounceItem(world, item, cur, target, lastFree, std::nullopt);
}

void bounceItem(World& world, Item& item, const IntPosition& from, const IntPosition& blocked, const IntPosition& lastFree,
                const std::optional<IntPosition>& newStep) {
    std::vector<PhysBox> scratch;
    const std::vector<PhysBox>& boxes = currentBoxes(world, scratch);
    const ItemBox at = boxAt(item, blocked);
    std::optional<std::size_t> hit;
    std::int64_t most = 0;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        // Only boxes in state 1 can be the one hit. The largest overlap wins, the earlier box on a
        // tie, and with no overlap there is no hit.
        if (boxes[i].state != 1) continue;
        const std::int64_t volume = overlapVolume32(at.lo, at.hi, boxes[i].lo, boxes[i].hi);
        if (volume > most) {
            most = volume;
            hit = i;
        }
    }
    const bool hitReflects = hit && isReflectiveBox(world, static_cast<std::int64_t>(*hit));
    const auto place = [&](const IntPosition& p) {
        item.pos = Vec3{static_cast<double>(p[0]), static_cast<double>(p[1]), static_cast<double>(p[2])};
    };

    // An item bounces if it is bouncy, or if it is reflective and the box hit is too. Otherwise it
    // stops dead at the last free spot, and its step becomes the way really covered unless the
    // caller supplies one.
    if (!item.bouncy && !(item.reflective && hitReflects)) {
        place(lastFree);
        item.vel = {0, 0, 0};
        if (newStep) item.step = *newStep;
        else
            for (int k = 0; k < 3; ++k) item.step[k] = ScriptMath::sub(lastFree[k], from[k]);
    } else {
        static constexpr std::array<std::array<bool, 3>, 6> kAxisSets{{{true, false, false},
                                                                       {false, true, false},
                                                                       {false, false, true},
                                                                       {true, true, false},
                                                                       {true, false, true},
                                                                       {false, true, true}}};
        std::array<bool, 3> reflected{true, true, true};
        IntPosition spot = lastFree;
        // Finds the axes that were blocked by putting them back to from, single axes before pairs.
        // Moving from (0, 0, 100) to (50, 0, -10) into a floor, resetting x or y still collides,
        // but resetting z gives (50, 0, 100): the item keeps its sideways move and only z is
        // reversed. If no set is free, it stays at lastFree and all three axes reverse.
        for (const auto& set : kAxisSets) {
            IntPosition p = blocked;
            for (int k = 0; k < 3; ++k)
                if (set[k]) p[k] = from[k];
            if (isFree(world, item, p)) {
                spot = p;
                reflected = set;
                break;
            }
        }
        place(spot);
        // Kept from before the loop, which overwrites the velocity the rest test below depends on.
        const std::int64_t fallingBefore = item.vel[2];
        for (int k = 0; k < 3; ++k) {
            std::int64_t v = item.vel[k];
            if (reflected[k]) v = ScriptMath::sub(0, v);
            // Elasticity is the share lost, so a higher value bounces less: at 200 a speed of 1000
            // loses 200000 >> 8 = 781 and keeps 219.
            item.vel[k] = damped(v, item.elasticity);
            item.step[k] = damped(ScriptMath::sub(blocked[k], from[k]), item.elasticity);
        }
        playAtItem(world, item, soundIndex(world, ScriptValue("_" + item.type + "_BOUNCE")));
        const std::int64_t vz = item.vel[2];
        // Ends the endless small hops on a floor, sideways speed included. At elasticity 200 a
        // fall at 400 comes back as 88 and stops; one at 500 comes back as 110 and bounces again.
        if (item.gravity && fallingBefore < 0 && reflected[2] && vz >= -kRestSpeed && vz <= kRestSpeed)
            item.vel = {0, 0, 0};
    }

    // The list of boxes can be longer than the level's records, so the index is checked before the
    // material is read. This sound plays for a stop as well as a bounce, and a negative index
    // means there is none.
    if (hit && *hit < world.data.phys.size()) {
        const Phys& phys = world.data.phys[*hit];
        const std::string material = cString(45, 54, phys.raw);
        const std::int64_t sound = resolveSoundName(world, "_" + item.type + "_BONK_" + material);
        if (sound >= 0) playAtItem(world, item, sound);
    }
}

bool isReflectiveBox(const World& world, std::int64_t index) {
    if (index < 0 || index >= static_cast<std::int64_t>(world.data.phys.size())) return false;
    const Bytes& raw = world.data.phys[static_cast<std::size_t>(index)].raw;
    // The length is tested first because a shorter record has no byte 21; it counts as not
    // reflective, like an index out of range.
    return raw.size() >= 22 && (raw[21] & 4) != 0;
}

} // namespace tarnveil
