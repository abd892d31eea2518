#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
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

// How far the search for the current subtitle may skip: the entries before `from` had ended by `tick`, the
// last of them being the subtitle of handle `last`.
struct SubtitleScan {
    std::size_t from = 0;
    std::int64_t tick = std::numeric_limits<std::int64_t>::min();
    std::int64_t last = 0;
};

} // namespace tarnveil
