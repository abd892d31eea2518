#pragma once

#include <cstdint>
#include <vector>

namespace tarnveil {

// One MIDI channel message due at a time on the music clock.
struct MusicMIDIEvent {
    double time = 0.0;               // seconds on the music clock
    std::vector<std::uint8_t> bytes; // status byte first

    bool operator==(const MusicMIDIEvent&) const = default;
};

} // namespace tarnveil
