/*
 * Keeps JSON values by key in memory and reads them back as the type the caller asks for. The
 * readers share one lookup and don't throw on a missing key or an unsuitable type: they give zero,
 * false or an empty optional.
 */
#include "host/MemoryStore.hpp"

#include "core/world/IntegerGeometry.hpp"

namespace tarnveil {

const nlohmann::json* MemoryStore::find(const std::string& key) const {
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
}

// Returns a copy of the value whatever its JSON type, not just objects.
std::optional<nlohmann::json> MemoryStore::object(const std::string& key) const {
    const nlohmann::json* value = find(key);
    if (!value) return std::nullopt;
    return *value;
}

std::int64_t MemoryStore::integer(const std::string& key) const {
    const nlohmann::json* value = find(key);
    if (!value) return 0;
    if (value->is_boolean()) return value->get<bool>() ? 1 : 0;
    // Tested before is_number_integer, which is also true for unsigned numbers. Values above the
    // signed range wrap to negative.
    if (value->is_number_unsigned()) return static_cast<std::int64_t>(value->get<std::uint64_t>());
    if (value->is_number_integer()) return value->get<std::int64_t>();
    if (value->is_number_float()) return truncateToInt64(value->get<double>());
    return 0;
}

bool MemoryStore::boolean(const std::string& key) const {
    const nlohmann::json* value = find(key);
    if (!value) return false;
    if (value->is_boolean()) return value->get<bool>();
    if (value->is_number_unsigned()) return value->get<std::uint64_t>() != 0;
    if (value->is_number_integer()) return value->get<std::int64_t>() != 0;
    // Any nonzero number is true, so 0.5 counts; a string such as "true" does not.
    if (value->is_number_float()) return value->get<double>() != 0.0;
    return false;
}

std::optional<std::string> MemoryStore::string(const std::string& key) const {
    const nlohmann::json* value = find(key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

// The result is a copy, so changes to it need a call to set to be kept.
std::optional<nlohmann::json::object_t> MemoryStore::dictionary(const std::string& key) const {
    const nlohmann::json* value = find(key);
    if (!value || !value->is_object()) return std::nullopt;
    return value->get<nlohmann::json::object_t>();
}

// An empty optional removes the key, whereas a JSON null is stored as a value.
void MemoryStore::set(std::optional<nlohmann::json> value, const std::string& key) {
    if (value) values_.insert_or_assign(key, std::move(*value));
    else values_.erase(key);
}

} // namespace tarnveil
