#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "host/MemoryStore.hpp"

namespace tarnveil {

class HostLog;

// The player's settings in one JSON file: read once, answered from memory, rewritten whole after every change.
class FileSettingsStore : public SettingsStore {
public:
    FileSettingsStore(std::filesystem::path file, std::shared_ptr<HostLog> log);

    std::optional<nlohmann::json> object(const std::string& key) const override { return memory_.object(key); }
    std::int64_t integer(const std::string& key) const override { return memory_.integer(key); }
    bool boolean(const std::string& key) const override { return memory_.boolean(key); }
    std::optional<std::string> string(const std::string& key) const override { return memory_.string(key); }
    std::optional<nlohmann::json::object_t> dictionary(const std::string& key) const override {
        return memory_.dictionary(key);
    }
    // A value the file cannot hold (a fraction, null, text that is not UTF-8) changes nothing.
    void set(std::optional<nlohmann::json> value, const std::string& key) override;

    const std::filesystem::path& file() const { return file_; }
    // Where a file that could not be used at all is moved before the first write replaces it.
    std::filesystem::path unreadableFile() const;
    // Exactly what the file holds, members of unsupported kinds included.
    const std::map<std::string, nlohmann::json>& stored() const { return stored_; }

    // Booleans, integers, texts, and lists and text-keyed maps of these.
    static bool isStorable(const nlohmann::json& value);

private:
    void load();
    void save();
    void logError(const std::string& text) const;

    std::filesystem::path file_;
    std::shared_ptr<HostLog> log_;
    MemoryStore memory_;
    std::map<std::string, nlohmann::json> stored_;
    bool moveAsideBeforeWrite_ = false;
    std::mutex lock_;
};

} // namespace tarnveil
