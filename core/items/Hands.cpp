#include "core/world/World.hpp"

#include "core/figures/Figure.hpp"
#include "core/items/Item.hpp"

namespace tarnveil {

// Until grip geometry places carried items in their holder's hand, a carried item is where its holder stands.
std::optional<Vec3> World::objectPosition(const Item& item) const {
    if (item.owner) {
        if (const auto* holder = figures.find(*item.owner); holder && (*holder)->pos) return (*holder)->pos;
    }
    return item.pos;
}

bool Item::stowFromLeftHand(const Figure& figure, Item& item) {
    if (item.owner != figure.name || item.slot != "LTHAND") return false;
    item.slot = "INVENTORY";
    item.pos.reset();
    return true;
}

} // namespace tarnveil
