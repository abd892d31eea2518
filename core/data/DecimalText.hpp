#pragma once

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tarnveil {

// A decimal integer with an optional sign and nothing else around it, within the signed 64-bit range
// (sound names, music tables, install options and saved lists write their numbers so).
inline std::optional<std::int64_t> parseDecimalInteger(std::string_view s) {
    const std::string_view digits = !s.empty() && (s[0] == '+' || s[0] == '-') ? s.substr(1) : s;
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    if (s[0] == '+') s.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

} // namespace tarnveil
