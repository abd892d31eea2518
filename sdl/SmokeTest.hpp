#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tarnveil::SmokeTest {

// The frame count of TARNVEIL_SDL_SMOKE: an optional sign and decimal digits within the signed 64-bit range;
// anything else (empty, letters, a fraction, out of range) leaves the interactive run.
std::optional<std::int64_t> parseFrames(const std::string& text);

// 64-bit FNV-1a over the bytes.
std::uint64_t digest(std::span<const std::uint8_t> bytes);

// "smoke: level <level> tick <tick> camera <camera or -> frame <digest in lower-case hex>" and a newline.
std::string line(const std::string& level, std::int64_t tick, const std::optional<std::string>& camera,
                 std::uint64_t digest);

} // namespace tarnveil::SmokeTest
