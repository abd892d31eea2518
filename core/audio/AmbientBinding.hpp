#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tarnveil {

// The ambience volume of one camera, bound to a script global when the scripts name one.
class AmbientBinding {
public:
    std::optional<std::string> variable;
    std::int64_t cache = 0;
    bool dirty = false;
};

} // namespace tarnveil
