#include "core/items/ItemStatements.hpp"

#include "core/data/GameText.hpp"
#include "core/figures/Figure.hpp"
#include "core/items/Item.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/World.hpp"

namespace tarnveil {

std::shared_ptr<Item> World::firstItem(const std::string& type) const {
    const std::string wanted = GameText::upper(type);
    for (const std::string& key : items.keys()) {
        const auto& item = *items.find(key);
        if (item->type == wanted) return item;
    }
    return nullptr;
}

// Until hands, grips and placement arrive, the item statements keep to names, keys and owners: nothing is placed
// or thrown, and an item is found by its key, else by its type.

void individualizeItem(World& world, const std::shared_ptr<Item>& item, const std::string& name) {
    const std::string oldKey = item->key;
    std::string key = name;
    for (std::int64_t n = 2; key != oldKey && world.items.contains(key); ++n) key = name + "#" + std::to_string(n);
    item->name = name;
    if (key == oldKey) return;
    world.items = world.items.renamingKey(oldKey, key);
    item->key = key;
    if (const auto attached = world.vm.lock()) {
        attached->renameObject(oldKey, key);
        for (const auto& process : attached->processes())
            if (process->curItem == oldKey) process->curItem = key;
    }
}

bool placeItem(World& world, const std::shared_ptr<Figure>& figure, const std::shared_ptr<Item>& item,
               const std::string& mode, const std::vector<ScriptValue>& rest) {
    (void)world, (void)figure, (void)item, (void)mode, (void)rest;
    return false;
}

bool setCurrentItem(World& world, const std::shared_ptr<ScriptProcess>& process, const std::shared_ptr<Figure>& figure,
                    const std::string& name) {
    (void)figure;
    const std::string wanted = GameText::upper(name);
    std::shared_ptr<Item> item;
    if (const auto* byKey = world.items.find(wanted)) item = *byKey;
    if (!item) item = world.firstItem(wanted);
    if (!item || !process) return false;
    process->curItem = item->key;
    return true;
}

bool isCarrying(World& world, const std::shared_ptr<Figure>& figure, const std::string& item,
                const std::optional<std::string>& slot) {
    if (!figure) return false;
    const std::string wanted = GameText::upper(item);
    for (const auto& candidate : world.items.values()) {
        if (candidate->owner != figure->name || (candidate->type != wanted && candidate->key != wanted)) continue;
        if (!slot || (candidate->slot && GameText::upperIs(*candidate->slot, GameText::upper(*slot)))) return true;
    }
    return false;
}

bool isCarryingAnything(World& world, const std::shared_ptr<Figure>& figure, const std::string& slot,
                        const std::optional<std::string>& type) {
    if (!figure) return false;
    for (const auto& candidate : world.items.values()) {
        if (candidate->owner != figure->name) continue;
        if (type && candidate->type != GameText::upper(*type)) continue;
        if (slot == "ANYWHERE" || (candidate->slot && GameText::upperIs(*candidate->slot, slot))) return true;
    }
    return false;
}

void throwCurrentItem(World& world, const std::shared_ptr<ScriptProcess>& process, const std::vector<ScriptValue>& args) {
    (void)world, (void)process, (void)args;
}

} // namespace tarnveil
