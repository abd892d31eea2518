#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace tarnveil {

// An in-game computer screen. (Only what the World reads of it so far; the screen itself arrives with the
// monitor screens.)
class MonitorScreen {
public:
    std::string name;
    std::optional<std::pair<std::int64_t, std::int64_t>> mouseWarp; // a pointer move the host must make
    bool readableText = false;
    std::string language = "E";
};

} // namespace tarnveil
