#pragma once

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tarnveil {

// A decimal integer with an optional sign and nothing else around it, within the signed 64-bit range
// (sound names, music tables, install options and saved lists write their numbers so).
namespace detail {

inline std::optional<std::int64_t> parseDecimal(std::string_view s, bool plusAllowed) {
    const bool signed_ = !s.empty() && (s[0] == '-' || (plusAllowed && s[0] == '+'));
    const std::string_view digits = signed_ ? s.substr(1) : s;
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    if (s[0] == '+') s.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

} // namespace detail

inline std::optional<std::int64_t> parseDecimalInteger(std::string_view s) { return detail::parseDecimal(s, true); }

// The same with only a minus sign allowed (the integer words of the MOTION statement).
inline std::optional<std::int64_t> parseSignedDecimal(std::string_view s) { return detail::parseDecimal(s, false); }

} // namespace tarnveil
