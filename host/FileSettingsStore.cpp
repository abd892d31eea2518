/*
 * Keeps settings in two maps: memory_ answers the reads, and stored_ mirrors the file, including
 * members that memory_ cannot hold. The constructor loads both; set() changes both under the lock
 * and then has save() rewrite the whole file from stored_. A file that could not be used only sets
 * a flag at load time, and the first save moves it aside.
 */
#include "host/FileSettingsStore.hpp"

#include <limits>
#include <system_error>

#include "core/data/GameFolder.hpp"
#include "host/HostLog.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace tarnveil {

namespace {

bool hasStorableKinds(const json& value) {
    switch (value.type()) {
    case json::value_t::boolean:
    case json::value_t::number_integer:
    case json::value_t::string:
        return true;
    case json::value_t::number_unsigned:
        // Parsed positive numbers arrive as unsigned. 9223372036854775807 still fits the signed
        // integers that the store returns; one more is refused.
        return value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    case json::value_t::array:
    case json::value_t::object:
        for (const auto& element : value)
            if (!hasStorableKinds(element)) return false;
        return true;
    default:
        return false;
    }
}

} // namespace

FileSettingsStore::FileSettingsStore(fs::path file, std::shared_ptr<HostLog> log)
    : file_(std::move(file)), log_(std::move(log)) {
    load();
}

fs::path FileSettingsStore::unreadableFile() const {
    fs::path aside = file_;
    aside += ".unreadable";
    return aside;
}

// Both checks are needed: dump() would accept a fraction or null, and the kind check does not look
// at the bytes of a text.
bool FileSettingsStore::isStorable(const json& value) {
    if (!hasStorableKinds(value)) return false;
    try {
        // Text that is not UTF-8 cannot be written, and would block every later write.
        (void)value.dump();
    } catch (const json::exception&) {
        return false;
    }
    return true;
}

void FileSettingsStore::logError(const std::string& text) const {
    if (log_) log_->error("settings", text);
}

void FileSettingsStore::load() {
    Bytes bytes;
    try {
        bytes = readWholeFile(file_);
    } catch (const std::exception&) {
        std::error_code ec;
        // Present but unreadable: kept for the player rather than overwritten.
        if (fs::exists(fs::symlink_status(file_, ec))) moveAsideBeforeWrite_ = true;
        return;
    }
    json decoded;
    try {
        decoded = json::parse(bytes.begin(), bytes.end());
        // Valid JSON such as [1] has no keys to read, so it takes the same path as a syntax error.
        if (!decoded.is_object()) throw std::runtime_error("the settings are not a JSON object");
    } catch (const std::exception& e) {
        logError("Ignoring unreadable " + file_.string() + ": " + e.what());
        moveAsideBeforeWrite_ = true;
        return;
    }
    for (auto& [key, value] : decoded.items()) {
        // A member the store cannot hold stays in the file as it is; the others are still read.
        if (isStorable(value)) memory_.set(value, key);
        else logError("Ignoring " + key + " in " + file_.string() + ": unsupported value type");
        // Outside the if, so a member such as 1.5 survives the next save. It comes last because it
        // moves the value away.
        stored_.insert_or_assign(key, std::move(value));
    }
}

void FileSettingsStore::set(std::optional<json> value, const std::string& key) {
    std::lock_guard<std::mutex> guard(lock_);
    // Refused before either map is touched, so the earlier value stays in force.
    if (value && !isStorable(*value)) {
        logError("Not storing " + key + ": unsupported value type");
        return;
    }
    if (value) {
        // Copied here first, since the next line moves the value out.
        stored_.insert_or_assign(key, *value);
        memory_.set(std::move(value), key);
    } else {
        stored_.erase(key);
        memory_.set(std::nullopt, key);
    }
    save();
}

// Called with the lock held. A failed write is only logged; the maps keep the change, and the next
// set() writes everything again.
void FileSettingsStore::save() {
    try {
        if (file_.has_parent_path()) fs::create_directories(file_.parent_path());
        if (moveAsideBeforeWrite_) {
            std::error_code ec;
            if (fs::exists(fs::symlink_status(file_, ec))) fs::rename(file_, unreadableFile());
            // Cleared only after the rename has succeeded. If the rename throws, the write is
            // skipped and the flag stays, so the unusable file is not overwritten.
            moveAsideBeforeWrite_ = false;
        }
        json object = json::object();
        for (const auto& [key, value] : stored_) object[key] = value;
        const std::string text = object.dump(2) + "\n";
        writeFileAtomically(file_, ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    } catch (const std::exception& e) {
        logError("Could not write " + file_.string() + ": " + e.what());
    }
}

} // namespace tarnveil
