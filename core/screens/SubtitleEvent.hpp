#pragma once

#include <cstdint>
#include <string>

namespace tarnveil {

// One subtitle or caption as logged when it was shown.
struct SubtitleEvent {
    std::int64_t tick = 0;
    std::int64_t handle = 0;
    std::int64_t colour = 0;
    std::string text; // "~" separates lines
    std::int64_t end = 0;

    bool operator==(const SubtitleEvent&) const = default;
};

} // namespace tarnveil
