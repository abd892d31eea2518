#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tarnveil {

// The key-value store the player's settings persist in: text keys, JSON values.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    // The stored value of any kind, or none.
    virtual std::optional<nlohmann::json> object(const std::string& key) const = 0;
    virtual std::int64_t integer(const std::string& key) const = 0;
    virtual bool boolean(const std::string& key) const = 0;
    // The stored value when it is text.
    virtual std::optional<std::string> string(const std::string& key) const = 0;
    // The stored value when it is a map from text.
    virtual std::optional<nlohmann::json::object_t> dictionary(const std::string& key) const = 0;
    // Stores the value, or removes the key when given none.
    virtual void set(std::optional<nlohmann::json> value, const std::string& key) = 0;
};

} // namespace tarnveil
