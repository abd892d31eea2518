#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tarnveil {

// A map from text keys that remembers the order of first insertion; walks over game objects follow
// that order, so it is part of the game's behaviour.
template <typename Value>
class OrderedMap {
public:
    OrderedMap() = default;
    OrderedMap(const OrderedMap& other) : keys_(other.keys_), dict_(other.dict_) { relink(); }
    OrderedMap(OrderedMap&&) noexcept = default; // nodes move with the map, so the value pointers stay good
    OrderedMap& operator=(const OrderedMap& other) {
        if (this != &other) *this = OrderedMap(other);
        return *this;
    }
    OrderedMap& operator=(OrderedMap&&) noexcept = default;

    const std::vector<std::string>& keys() const { return keys_; }
    const std::unordered_map<std::string, Value>& dict() const { return dict_; }
    std::size_t size() const { return keys_.size(); }
    bool empty() const { return keys_.empty(); }
    bool contains(const std::string& key) const { return dict_.count(key) != 0; }

    // The value under `key`, or null when it is absent.
    const Value* find(const std::string& key) const {
        auto it = dict_.find(key);
        return it == dict_.end() ? nullptr : &it->second;
    }
    Value* find(const std::string& key) {
        auto it = dict_.find(key);
        return it == dict_.end() ? nullptr : &it->second;
    }

    // The value of the i-th key, without a look-up: walks over every entry in order use it.
    const Value& valueAt(std::size_t i) const { return *values_[i]; }
    Value& valueAt(std::size_t i) { return *values_[i]; }

    std::vector<Value> values() const {
        std::vector<Value> out;
        out.reserve(keys_.size());
        for (const Value* value : values_) out.push_back(*value);
        return out;
    }

    // Sets or, without a value, removes. A key set again keeps its place.
    void setValue(std::optional<Value> value, const std::string& key) {
        if (value) {
            auto [it, inserted] = dict_.insert_or_assign(key, std::move(*value));
            if (inserted) {
                keys_.push_back(it->first);
                values_.push_back(&it->second);
            }
            return;
        }
        if (dict_.erase(key) == 0) return;
        const auto at = std::find(keys_.begin(), keys_.end(), key) - keys_.begin();
        keys_.erase(keys_.begin() + at);
        values_.erase(values_.begin() + at);
    }

    // `oldKey` replaced by `newKey` at the same place, its value moving with it. Should `newKey` already be
    // a key, the renamed entry takes it over and the former holder leaves the map, so no key is listed twice.
    OrderedMap renamingKey(const std::string& oldKey, const std::string& newKey) const {
        if (oldKey == newKey || !contains(oldKey)) return *this;
        OrderedMap result;
        result.keys_.reserve(keys_.size());
        for (const std::string& key : keys_) {
            if (key == newKey) continue;
            const std::string& target = key == oldKey ? newKey : key;
            result.keys_.push_back(target);
            result.dict_.emplace(target, dict_.at(key));
        }
        result.relink();
        return result;
    }

private:
    void relink() {
        values_.clear();
        values_.reserve(keys_.size());
        for (const std::string& key : keys_) values_.push_back(&dict_.find(key)->second);
    }

    std::vector<std::string> keys_;
    std::unordered_map<std::string, Value> dict_;
    // values_[i] is the value of keys_[i]; the map's nodes never move, rehashing included.
    std::vector<Value*> values_;
};

} // namespace tarnveil
