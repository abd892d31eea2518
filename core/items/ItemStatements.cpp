#include "core/data/GameText.hpp"
#include "core/items/Item.hpp"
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

} // namespace tarnveil
