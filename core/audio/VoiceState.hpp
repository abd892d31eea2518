#pragma once

#include <cstdint>
#include <optional>

namespace tarnveil {

// The state of one playing sound. Its position at tick t is pos30 + (t - t0) * rate, in samples x 30.
struct VoiceState {
    std::int64_t index = 0;             // sample index
    std::int64_t level = 0;             // 0-255
    std::int64_t rate = 0;              // samples per second, kept to 16 bits
    std::optional<std::int64_t> length; // the sample's length; none while the sound loops
    std::int64_t t0 = 0;                // script tick from which the position counts
    std::int64_t pos30 = 0;             // play position at t0, samples x 30

    bool operator==(const VoiceState&) const = default;
};

} // namespace tarnveil
