/*
 * Moves items in and out of the world when levels change. On leaving, items that do not stay with
 * a kept figure or by a kept key are stored under the level's name together with their script
 * records. On entering, that store is put back if there is one; otherwise the items are built from
 * the level's own object records. Both ways go through addItem, which gives each item a key that
 * is free at that moment.
 */
#include <set>

#include "core/data/GameText.hpp"
#include "core/items/Item.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/World.hpp"

namespace tarnveil {

namespace {

std::vector<ScriptValue> defaultRecord() { return std::vector<ScriptValue>(10, ScriptValue(0)); }

} // namespace

std::shared_ptr<Item> World::addItem(std::shared_ptr<Item> item) {
    std::string key = item->name;
    // The plain name is used if free, otherwise the first free number from 2 up: a second LAMP
    // becomes LAMP#2.
    for (std::int64_t n = 2; items.contains(key); ++n) key = item->name + "#" + std::to_string(n);
    item->key = key;
    items.setValue(item, key);
    return item;
}

void World::stashLevelItems(const std::vector<std::string>& keepFigures, const std::set<std::string>& keepKeys) {
    if (level.empty()) return;
    std::set<std::string> owners{playerName_.value_or(""), "PLAYER"};
    for (const std::string& name : keepFigures) owners.insert(GameText::upper(name));
    auto attached = vm.lock();

    OrderedMap<std::shared_ptr<Item>> staying;
    std::vector<LevelItem> left;
    for (const std::string& key : items.keys()) {
        const auto& item = *items.find(key);
        // Owner names are compared in upper case, as the set above holds them, while keys must
        // match exactly.
        if ((item->owner && owners.count(GameText::upper(*item->owner))) || keepKeys.count(key)) {
            staying.setValue(item, key);
            continue;
        }
        std::vector<ScriptValue> record;
        if (attached) {
            // With a script machine attached its record is the live one, and it is moved out so
            // that the old key does not linger there; otherwise the level data's record is copied.
            auto stored = attached->objects.find(key);
            if (stored != attached->objects.end()) {
                record = std::move(stored->second);
                attached->objects.erase(stored);
            } else {
                record = defaultRecord();
            }
        } else {
            auto stored = data.recordLocals.find(key);
            record = stored != data.recordLocals.end() ? stored->second : defaultRecord();
        }
        left.push_back(LevelItem{item, std::move(record)});
    }
    items = std::move(staying);
    levelItems.insert_or_assign(level, std::move(left));
}

void World::populateLevelItems() {
    // The store is used up here. Even an empty one counts, so a level left with no items does not
    // get its original ones again.
    if (auto stored = levelItems.find(level); stored != levelItems.end()) {
        const std::vector<LevelItem> left = std::move(stored->second);
        levelItems.erase(stored);
        auto attached = vm.lock();
        for (const LevelItem& entry : left) {
            // The key may differ from the one the item left with, since an item in the world may
            // now hold it; the record therefore goes under the returned key.
            const std::string key = addItem(entry.item)->key;
            if (attached) {
                attached->objects.insert_or_assign(key, attached->guardGodWrite(key, entry.locals));
            } else {
                data.recordLocals.insert_or_assign(key, entry.locals);
            }
        }
        return;
    }

    for (const LevelObject& object : data.objs) {
        if (object.tag != "ITEM" || object.raw.size() != static_cast<std::size_t>(ObjRec::itemSize)) continue;
        const ObjRec rec("ITEM", object.raw);
        const std::string type = GameText::upper(rec.name());
        std::string name = GameText::upper(rec.inst());
        if (name.empty()) name = type;

        std::optional<std::string> owner;
        if (const std::int64_t holder = rec.holder(); holder != 0) {
            // The holder is a place in the object list counted from 1, so 3 means objs[2]. An item
            // whose holder is past the end or not a figure is left out.
            if (holder > static_cast<std::int64_t>(data.objs.size())) continue;
            const LevelObject& carrier = data.objs[static_cast<std::size_t>(holder - 1)];
            if (carrier.tag != "FIGR") continue;
            std::string carrierName = cString(33, 58, carrier.raw);
            if (carrierName.empty()) carrierName = carrier.name;
            owner = GameText::upper(carrierName);
        }

        auto item = std::make_shared<Item>(name, type, owner);
        if (owner) {
            const std::string hand = GameText::upper(rec.hand());
            item->slot = hand.empty() ? "INVENTORY" : hand;
        } else {
            const auto p = rec.pos();
            item->pos = Vec3{static_cast<double>(p[0]), static_cast<double>(p[1]), static_cast<double>(p[2])};
            const auto m = rec.matrix();
            Mat3 rows;
            for (int r = 0; r < 3; ++r) {
                // The record stores 1/256 units: 256 becomes 1.0 and 128 becomes 0.5.
                for (int c = 0; c < 3; ++c) rows.r[r][c] = static_cast<double>(m[r][c]) / 256.0;
            }
            item->matrix = rows;
        }
        item->hidden = (rec.flags() & ObjRec::flagHidden) != 0;
        addItem(item);

        std::vector<ScriptValue> locals;
        for (std::int64_t v : rec.locals()) locals.emplace_back(v);
        // Filed under the key from addItem, not the name, so items of the same name keep separate
        // records.
        data.recordLocals.insert_or_assign(item->key, std::move(locals));
    }
}

} // namespace tarnveil
