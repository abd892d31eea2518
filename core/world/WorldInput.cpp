#include "core/figures/Figure.hpp"
#include "core/items/Item.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/World.hpp"

namespace tarnveil {

bool World::canSave() {
    if (keyboardCaptured) return false;
    if (auto attached = vm.lock()) {
        for (const auto& figure : figures.values()) {
            if (!figure->invulnerable || figure->hidden) continue;
            const auto record = attached->objectRecord(objectKey(figure->name));
            if (!record.empty() && record[0].isInt() && record[0].asInt() > 0) return false;
        }
    }
    for (const auto& item : items.values()) {
        if (item->type == "GRENADE") return false;
    }
    return true;
}

} // namespace tarnveil
