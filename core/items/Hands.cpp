/*
 * Decides which item a figure takes or drops and records who holds what. Holding is stored only on
 * the item, as the owner's name plus a slot, so questions about a hand scan the world's items.
 * pickUpOrPutDown looks at both hands and at pickTarget's choice, then has startHandAction run a
 * script block or a motion; it moves no item itself. takeIntoHand and stowFromLeftHand make the
 * actual change of slot and clear the item's position.
 */
#include "core/items/Hands.hpp"

#include <cmath>
#include <mutex>
#include <numbers>

#include "core/data/GameText.hpp"
#include "core/figures/Figure.hpp"
#include "core/figures/Missile.hpp"
#include "core/items/Grip.hpp"
#include "core/items/Item.hpp"
#include "core/items/ItemDrawing.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/GameResources.hpp"
#include "core/world/IntegerGeometry.hpp"
#include "core/world/LevelChange.hpp"
#include "core/world/World.hpp"
#include "core/world/WorldAssets.hpp"

namespace tarnveil {

namespace {

// Whole units of the plane distance, as the game measures reach.
std::int64_t planeDistance(double dx, double dy) { return static_cast<std::int64_t>(std::trunc(std::hypot(dx, dy))); }

// A lying figure that still counts for the search: no energy left and entry 5 of its record set.
bool isBody(const World& world, const Figure& figure) {
    // Without attached scripts or a record under the figure's key, nothing counts as a body. The
    // size test comes first because entry 5 needs at least six entries.
    const auto attached = world.vm.lock();
    if (!attached) return false;
    const auto found = attached->objects.find(const_cast<World&>(world).objectKey(figure.name));
    if (found == attached->objects.end()) return false;
    const auto& record = found->second;
    return record.size() >= 6 && record[0].isInt() && record[0].asInt() <= 0 && record[5].isInt() &&
           record[5].asInt() >= 1;
}

} // namespace

// The slot is compared exactly, so it must be in upper case. Several items may share INVENTORY;
// the first in the world's order is returned.
std::shared_ptr<Item> heldIn(const World& world, const Figure& figure, const std::string& slot) {
    for (const auto& item : world.items.values())
        if (item->owner == figure.name && item->slot == slot) return item;
    return nullptr;
}

bool slotTaken(const World& world, const Figure& figure, const std::string& slot) {
    return heldIn(world, figure, slot) != nullptr;
}

const std::set<std::string>& handMotions() {
    static const std::set<std::string> motions{"PICK_UP_LTHAND", "PICK_UP_RTHAND", "PUT_DOWN_LTHAND", "PUT_DOWN_RTHAND"};
    return motions;
}

std::string handedness(const World& world, const Item& item) {
    const auto values = world.typeProperty(item.type, "HANDEDNESS");
    if (!values || values->empty()) return "LTHAND";
    return GameText::upper(values->front());
}

std::optional<std::string> myHand(const World& world, const Figure& figure) {
    const GameResources& resources = *world.resources;
    // The lock is held while the property maps are read, and the result is returned as a string of
    // its own, so it stays valid after the release.
    std::lock_guard guard(resources.lock());
    const auto& props = resources.figureProps();
    // The figure's name goes before its type. An entry for the name that lacks MY_HAND does not
    // end the search; the type's entry is still tried.
    for (const std::string& key : {GameText::upper(figure.name), GameText::upper(figure.type)}) {
        const auto entry = props.find(key);
        if (entry == props.end()) continue;
        const auto values = entry->second.find("MY_HAND");
        if (values == entry->second.end() || values->second.empty()) continue;
        return GameText::upper(pyStr(values->second.front()));
    }
    return std::nullopt;
}

// The wanted hand is used as it stands when there is no skeleton to check it against. Otherwise it
// must be a limb of the skeleton, and MY_HAND replaces it only when it is not; without MY_HAND the
// wanted hand is returned even so.
std::string carryLimb(const World& world, const Figure& figure, const Item& item) {
    const std::string wanted = handedness(world, item);
    if (!figure.assets || figure.assets->assets.skeleton.limbs.empty()) return wanted;
    for (const Limb& limb : figure.assets->assets.skeleton.limbs)
        if (GameText::upper(limb.name) == wanted) return wanted;
    return myHand(world, figure).value_or(wanted);
}

std::shared_ptr<Item> findItem(const World& world, const Figure* holder, const std::string& name) {
    const std::string wanted = GameText::upper(name);
    if (wanted == "LTHAND" || wanted == "RTHAND") return holder ? heldIn(world, *holder, wanted) : nullptr;

    const auto hero = world.player();
    // Without a placed player every candidate is equally near.
    const bool measured = hero && hero->pos;
    const Vec3 from = measured ? *hero->pos : Vec3{0, 0, 0};
    std::shared_ptr<Item> best;
    std::int64_t bestDistance = 0;
    for (const auto& item : world.items.values()) {
        if (item->type != wanted && item->name != wanted) continue;
        Vec3 at{0, 0, 0};
        if (item->owner) {
            const auto* owner = world.figures.find(*item->owner);
            if (owner && (*owner)->pos) {
                // A carried item is measured at its grip, or at its holder's position when it has
                // no grip, as in an inventory.
                const auto grip = itemWorldPosition(world, *item);
                at = grip ? grip->pos : *(*owner)->pos;
            }
        } else if (item->pos) {
            at = *item->pos;
        }
        const std::int64_t distance = measured ? planeDistance(at[0] - from[0], at[1] - from[1]) : 0;
        // The strict comparison keeps the earlier item on a tie. Distances are whole, so 100.2 and
        // 100.9 tie at 100.
        if (!best || distance < bestDistance) {
            best = item;
            bestDistance = distance;
        }
    }
    return best;
}

// A carried item without a grip pose takes its holder's position, so an inventory item still has a
// place. There is none when the holder is unknown or not placed.
std::optional<Vec3> World::objectPosition(const Item& item) const {
    if (!item.owner) return item.pos;
    const auto* owner = figures.find(*item.owner);
    if (!owner || !(*owner)->pos) return std::nullopt;
    if (const auto grip = itemWorldPosition(*this, item)) return grip->pos;
    return (*owner)->pos;
}

bool takeIntoHand(const World& world, const Figure& figure, Item& item) {
    const std::string slot = carryLimb(world, figure, item);
    // This test comes before any change, so a refused item keeps its owner, slot and position.
    if (slotTaken(world, figure, slot)) return false;
    item.owner = figure.name;
    item.slot = slot;
    // A carried item has no position of its own; its place then follows from the holder's grip.
    item.pos.reset();
    return true;
}

// Bodies are looked for first, since one within 2048 replaces both the caller's reach and the
// angle limit. The items are then compared in one pass.
std::shared_ptr<Item> pickTarget(const World& world, const Figure& figure, std::int64_t reach, double maxAngle) {
    if (!figure.pos) return nullptr;
    const Vec3& at = *figure.pos;
    double limit = maxAngle;
    for (const auto& other : world.figures.values()) {
        if (other.get() == &figure || !other->pos || other->hidden || !isBody(world, *other)) continue;
        if (planeDistance((*other->pos)[0] - at[0], (*other->pos)[1] - at[1]) < 2048) {
            reach = 4096;
            // A bearing is at most 180 degrees, so this limit lets items in all directions
            // through.
            limit = 1000.0;
            break;
        }
    }

    const double a = figure.heading * std::numbers::pi / 180.0;
    const double ca = std::cos(a);
    const double sa = std::sin(a);
    std::shared_ptr<Item> choice;
    // Starting from reach means an item must lie in a lower 256 step than reach itself. With 2304
    // (step 9) each distance below it passes, as 2303 is step 8. A reach of 2400 would turn away
    // an item at 2350, since both are step 9.
    std::int64_t best = reach;
    for (const auto& item : world.items.values()) {
        if (item->owner || !item->pos || dynamic_cast<const Missile*>(item.get())) continue;
        const double dx = (*item->pos)[0] - at[0];
        const double dy = (*item->pos)[1] - at[1];
        const std::int64_t d = planeDistance(dx, dy);
        if (d >= reach) continue;
        // The angle between the figure's facing and the item, 0 straight ahead. At heading 0 the
        // figure faces negative y: an offset of (100, -100) gives 45 degrees, (0, 100) gives 180.
        const double bearing = std::abs(std::atan2(ca * dx - sa * dy, -(sa * dx + ca * dy))) * 180.0 / std::numbers::pi;
        // Items at 260 and 300 are both in step 1, so whichever comes first is kept.
        if (bearing < limit && floorDiv(d, 256) < floorDiv(best, 256)) {
            choice = item;
            best = d;
        }
    }
    return choice;
}

bool startHandAction(World& world, Figure& figure, const std::string& motion) {
    // Blocks are looked up in upper case. A block takes precedence over the motion and is started
    // without the check for a motion already running.
    const std::string block = figure.type + "_" + motion;
    if (const auto attached = world.vm.lock(); attached && attached->blocks.count(GameText::upper(block)))
        return spawnLevelBlock(world, figure, GameText::upper(block), nullptr);
    // Asking again while the motion runs must not restart it; once finished it may start anew.
    if (figure.motion == motion && !figure.finished) return false;
    return figure.setMotion(motion, false, false, true, false);
}

// With both hands full the left one is emptied first. With only the left full, a target for the
// right hand is picked up, else the left item goes down. With the left free, a left-hand target is
// taken even if the right is full, while a full right hand is emptied before another target is
// taken.
bool pickUpOrPutDown(World& world, Figure& figure) {
    const bool left = slotTaken(world, figure, "LTHAND");
    const bool right = slotTaken(world, figure, "RTHAND");
    const auto target = pickTarget(world, figure, 2304, 60.0);
    const auto start = [&](const char* motion, bool record) {
        // The key is noted before the action starts, so it is in place when the action runs.
        // record may be true only when there is a target, as it is dereferenced here.
        if (record) world.itemState.pickTargets[figure.name] = target->key;
        return startHandAction(world, figure, motion);
    };
    if (left && right) return start("PUT_DOWN_LTHAND", false);
    if (left) {
        if (target && handedness(world, *target) == "RTHAND") return start("PICK_UP_RTHAND", false);
        return start("PUT_DOWN_LTHAND", false);
    }
    if (target) {
        const std::string hand = handedness(world, *target);
        if (hand == "LTHAND") return start("PICK_UP_LTHAND", true);
        if (right) return start("PUT_DOWN_RTHAND", false);
        return start("PICK_UP_RTHAND", true);
    }
    if (right) return start("PUT_DOWN_RTHAND", false);
    return false;
}

// Either hand's item goes to the inventory.
bool Item::stowFromLeftHand(const Figure& figure, Item& item) {
    // The owner stays the same, so the item is still the figure's and only the hand becomes free.
    if (item.owner != figure.name || (item.slot != "LTHAND" && item.slot != "RTHAND")) return false;
    item.slot = "INVENTORY";
    item.pos.reset();
    return true;
}

} // namespace tarnveil
