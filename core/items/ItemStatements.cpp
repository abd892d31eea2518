/*
 * Carries out the script statements that rename, place, select, look up and throw items. An item
 * is either held, through its owner and slot, or lies free with a position and matrix, and the
 * functions here move it between those states by changing the shared Item itself. The world's
 * table of items is changed only by a rename, which must also reach the other places that store
 * the key. Slot and type words from scripts are upper-cased before they are compared. A throw
 * frees the held item first and then adds velocity through the leap code.
 */
#include "core/items/ItemStatements.hpp"

#include <cmath>

#include "core/data/GameText.hpp"
#include "core/figures/Figure.hpp"
#include "core/items/FigureHull.hpp"
#include "core/items/Grip.hpp"
#include "core/items/Hands.hpp"
#include "core/items/Item.hpp"
#include "core/items/ItemDrawing.hpp"
#include "core/items/Leap.hpp"
#include "core/items/Physics.hpp"
#include "core/items/VelocityObject.hpp"
#include "core/screens/MonitorScreen.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/World.hpp"
#include "core/world/WorldAssets.hpp"

namespace tarnveil {

namespace {

// `name` must already be in upper case, since only the limb's name is converted; a figure without
// assets matches nothing.
bool isLimbOf(const Figure& figure, const std::string& name) {
    if (!figure.assets) return false;
    for (const Limb& limb : figure.assets->assets.skeleton.limbs)
        if (GameText::upper(limb.name) == name) return true;
    return false;
}

// Owner and slot are cleared together with setting the position, so no holder is left to claim the
// item. The matrix comes last, because groundMatrix is given the item at its new place.
void freeAt(World& world, Item& item, const Vec3& at) {
    item.owner.reset();
    item.slot.reset();
    item.pos = at;
    item.matrix = groundMatrix(world, item);
}

// A script coordinate: whole units of 256; anything but an integer, or a value left out, is 0.
double scriptCoordinate(const std::vector<ScriptValue>& values, std::size_t i) {
    if (i >= values.size() || !values[i].isInt()) return 0;
    // The product is taken unsigned so that a huge script value wraps instead of overflowing a
    // signed integer; 3 gives 768.
    return static_cast<double>(static_cast<std::int64_t>(static_cast<std::uint64_t>(values[i].asInt()) * 256));
}

} // namespace

std::shared_ptr<Item> World::firstItem(const std::string& type) const {
    const std::string wanted = GameText::upper(type);
    for (const std::string& key : items.keys()) {
        const auto& item = *items.find(key);
        if (item->type == wanted) return item;
    }
    return nullptr;
}

void individualizeItem(World& world, const std::shared_ptr<Item>& item, const std::string& name) {
    const std::string old = item->key;
    item->name = name;
    std::string key = name;
    // The bare name is tried first, then numbered keys: with KEY held by another item this tries
    // KEY#2, then KEY#3. Meeting the item itself also ends the search, so it can keep a key it
    // already has.
    for (std::int64_t n = 2;; ++n) {
        const auto* holder = world.items.find(key);
        if (!holder || *holder == item) break;
        key = name + "#" + std::to_string(n);
    }
    if (key == old) return;
    item->key = key;
    // From here on the old key finds nothing, so whatever stored it as text has to be moved to the
    // new one.
    world.items = world.items.renamingKey(old, key);
    if (const auto attached = world.vm.lock()) {
        attached->renameObject(old, key);
        for (const auto& process : attached->processes())
            if (process->curItem == old) process->curItem = key;
    }
    for (auto& [figure, target] : world.itemState.pickTargets)
        if (target == old) target = key;
    if (world.monitor()) world.monitor()->renameItem(old, key);
}

bool placeItem(World& world, const std::shared_ptr<Figure>& figure, const std::shared_ptr<Item>& item,
               const std::string& mode, const std::vector<ScriptValue>& rest) {
    const std::string word = GameText::upper(mode);
    if (word == "CARRY") {
        if (!figure) return false;
        const std::string slot = carryLimb(world, *figure, *item);
        // Checked before anything is written, so a refused carry leaves the item as it was.
        if (slotTaken(world, *figure, slot)) return false;
        item->owner = figure->name;
        item->slot = slot;
        item->pos.reset();
        return true;
    }
    if (word == "GROUND") {
        if (!figure) return false;
        placeOnGround(world, *figure, *item);
        return true;
    }
    if (word == "COORDS") {
        freeAt(world, *item,
               {scriptCoordinate(rest, 0), scriptCoordinate(rest, 1), scriptCoordinate(rest, 2)});
        return true;
    }
    if (word == "WAYPT") {
        if (rest.empty()) return false;
        const auto point = waypointPosition(world, GameText::upper(pyStr(rest[0])));
        // An unknown waypoint fails before freeAt, so the item keeps its holder or place.
        if (!point) return false;
        freeAt(world, *item, *point);
        return true;
    }
    if (figure) item->owner = figure->name;
    item->slot = word;
    // In a hand, the inventory or a limb the item goes where the figure goes, so its own position
    // is dropped; under another slot word the position stays.
    if (word == "LTHAND" || word == "RTHAND" || word == "INVENTORY" || (figure && isLimbOf(*figure, word)))
        item->pos.reset();
    return true;
}

bool setCurrentItem(World& world, const std::shared_ptr<ScriptProcess>& process, const std::shared_ptr<Figure>& figure,
                    const std::string& name) {
    const auto item = findItem(world, figure.get(), name);
    if (!item) return false;
    if (process) process->curItem = item->key;
    return true;
}

bool isCarrying(World& world, const std::shared_ptr<Figure>& figure, const std::string& where,
                const std::optional<std::string>& what) {
    if (!figure || !what) return false;
    const std::string slot = GameText::upper(where);
    if (slot == "INVENTORY" || slot == "ANYWHERE") {
        // Only the one item the look-up returns is tested, and it must belong to this figure.
        const auto item = findItem(world, figure.get(), *what);
        return item && item->owner == figure->name && (slot == "ANYWHERE" || item->slot == "INVENTORY");
    }
    const std::string type = GameText::upper(*what);
    for (const auto& item : world.items.values())
        if (item->owner == figure->name && item->slot == slot && item->type == type) return true;
    return false;
}

bool isCarryingAnything(World& world, const std::shared_ptr<Figure>& figure, const std::string& slot,
                        const std::optional<std::string>& type) {
    if (!figure) return false;
    const std::string wanted = GameText::upper(slot);
    for (const auto& item : world.items.values()) {
        if (item->owner != figure->name) continue;
        if (type && item->type != GameText::upper(*type)) continue;
        if (wanted == "ANYWHERE" || item->slot == wanted) return true;
    }
    return false;
}

void throwCurrentItem(World& world, const std::shared_ptr<ScriptProcess>& process, const std::vector<ScriptValue>& args) {
    const auto figure = process ? world.makeFigure(process->curFig) : nullptr;
    if (!figure) {
        world.warnOnce("THROWCURITEM: no current figure (error 0x4d)");
        return;
    }
    const auto* stored = world.items.find(process->curItem.value_or(""));
    if (!stored) {
        world.warnOnce("THROWCURITEM: no current item (error 0x62)");
        return;
    }
    const std::shared_ptr<Item> item = *stored;
    // Integers are collected from plain arguments and from one level of lists, so 30, 80 and the
    // list (30, 80) both give pitch 30 and speed 80. Other values are skipped without holding a
    // place.
    std::vector<std::int64_t> numbers;
    for (const ScriptValue& arg : args) {
        if (arg.isList()) {
            for (const ScriptValue& inner : arg.items())
                if (inner.isInt()) numbers.push_back(inner.asInt());
        } else if (arg.isInt()) {
            numbers.push_back(arg.asInt());
        }
    }
    // Missing numbers become 0; those past the second are ignored.
    numbers.resize(std::max<std::size_t>(numbers.size(), 2), 0);

    // Worked out while owner and slot are still set, since a held item's place depends on its
    // holder. Without a result the item stays as it was.
    const auto placed = itemWorldPosition(world, *item);
    if (!placed) return;
    item->owner.reset();
    item->slot.reset();
    item->pos = Vec3{std::nearbyint(placed->pos[0]), std::nearbyint(placed->pos[1]), std::nearbyint(placed->pos[2])};
    item->matrix = placed->matrix;
    world.loadItemPhysics(*item);
    addThrowVelocity(world, item, headingMatrix(world, *figure), numbers[0], numbers[1]);
}

void addThrowVelocity(World& world, const std::shared_ptr<Item>& item, const IMat3& heading, std::int64_t pitch,
                      std::int64_t speed) {
    VelocityObject body(item);
    addLeapVelocity(world, body, heading, pitch, speed);
}

} // namespace tarnveil
