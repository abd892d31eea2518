/*
 * Sets up an item's names and its first owner.
 */
#include "core/items/Item.hpp"

namespace tarnveil {

// key copies the member name, which must stay declared before it; itemName is already moved from.
Item::Item(std::string itemName, std::string itemType, std::optional<std::string> itemOwner)
    : name(std::move(itemName)), type(std::move(itemType)), key(name), owner(std::move(itemOwner)) {}

} // namespace tarnveil
