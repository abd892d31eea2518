#pragma once

#include <map>
#include <string>

#include "core/world/SettingsStore.hpp"

namespace tarnveil {

// Settings held only in memory; the settings file keeps one as its mirror.
class MemoryStore : public SettingsStore {
public:
    MemoryStore() = default;

    std::optional<nlohmann::json> object(const std::string& key) const override;
    // A truth value gives 1 or 0, a number its integer part; anything else, or nothing, 0.
    std::int64_t integer(const std::string& key) const override;
    // A number gives whether it is not 0; anything else, or nothing, false.
    bool boolean(const std::string& key) const override;
    std::optional<std::string> string(const std::string& key) const override;
    std::optional<nlohmann::json::object_t> dictionary(const std::string& key) const override;
    void set(std::optional<nlohmann::json> value, const std::string& key) override;

    const std::map<std::string, nlohmann::json>& values() const { return values_; }

private:
    const nlohmann::json* find(const std::string& key) const;

    std::map<std::string, nlohmann::json> values_;
};

} // namespace tarnveil
