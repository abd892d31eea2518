#pragma once

#include <cstdint>
#include <span>

namespace tarnveil {

// A General MIDI synthesiser fed time-stamped channel messages. Implemented by a shared object.
class MIDISynth {
public:
    virtual ~MIDISynth() = default;

    // One channel message of 1 to 3 bytes (a missing data byte counts as 0), taking effect `delay` seconds after
    // the current playback position (a negative delay counts as 0), never before the message sent before it.
    virtual void send(std::span<const std::uint8_t> message, double delay) = 0;
};

} // namespace tarnveil
