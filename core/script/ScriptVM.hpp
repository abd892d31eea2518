#pragma once

#include <cstdint>

namespace tarnveil {

// The script interpreter. (Only its tick counter so far; the scheduler arrives with the compiler and VM.)
class ScriptVM {
public:
    std::int64_t tick = 0;
};

} // namespace tarnveil
