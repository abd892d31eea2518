/*
 * Parses a frame count, hashes bytes into a 64-bit digest and formats such a value with level,
 * tick and camera as one line of text. The functions share no state.
 */
#include "sdl/SmokeTest.hpp"

#include <cinttypes>
#include <cstdio>

namespace tarnveil::SmokeTest {

std::optional<std::int64_t> parseFrames(const std::string& text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return std::nullopt;
    // Accumulate toward the sign so that the most negative value fits.
    std::uint64_t magnitude = 0;
    const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return std::nullopt;
        const auto d = static_cast<std::uint64_t>(c - '0');
        // Testing before multiplying keeps the magnitude within the limit: after
        // 922337203685477580, a positive number's digit 8 gives (limit - 8) / 10 =
        // 922337203685477579, which is smaller, so it is refused.
        if (magnitude > (limit - d) / 10) return std::nullopt;
        magnitude = magnitude * 10 + d;
    }
    if (!negative) return static_cast<std::int64_t>(magnitude);
    // Two to the 63rd does not fit the signed type, so it cannot be cast and negated.
    return magnitude == (std::uint64_t{1} << 63) ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
}

std::uint64_t digest(std::span<const std::uint8_t> bytes) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (std::uint8_t b : bytes) {
        h ^= b;
        h *= 0x100000001b3ULL;
    }
    return h;
}

std::string line(const std::string& level, std::int64_t tick, const std::optional<std::string>& camera,
                 std::uint64_t value) {
    char tail[64];
    std::snprintf(tail, sizeof tail, "%" PRIx64 "\n", value);
    return "smoke: level " + level + " tick " + std::to_string(tick) + " camera " + camera.value_or("-") +
           " frame " + tail;
}

} // namespace tarnveil::SmokeTest
