#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace tarnveil {

// The music device; no device at all is the absence of a value.
enum class MusicArrangement { generalMIDI, adlib };

inline constexpr std::array<MusicArrangement, 2> allMusicArrangements{MusicArrangement::generalMIDI,
                                                                      MusicArrangement::adlib};

constexpr std::string_view rawValue(MusicArrangement arrangement) {
    return arrangement == MusicArrangement::adlib ? "adlib" : "generalMIDI";
}

// Exactly "generalMIDI" or "adlib"; any other text names no device.
constexpr std::optional<MusicArrangement> musicArrangementFromRawValue(std::string_view raw) {
    for (MusicArrangement arrangement : allMusicArrangements)
        if (rawValue(arrangement) == raw) return arrangement;
    return std::nullopt;
}

} // namespace tarnveil
