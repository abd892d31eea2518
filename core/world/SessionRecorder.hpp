#pragma once

#include <cstdint>
#include <filesystem>

namespace tarnveil {

// The recording of one play session. (Only its folder and call depth so far; writing arrives with session
// recording.)
class SessionRecorder {
public:
    explicit SessionRecorder(std::filesystem::path folder) : directory(std::move(folder)) {}

    std::filesystem::path directory;
    std::int64_t depth = 0;
};

} // namespace tarnveil
