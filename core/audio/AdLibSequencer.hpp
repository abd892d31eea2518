#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/audio/AdLibBank.hpp"
#include "core/audio/AdLibDriver.hpp"
#include "core/audio/MusicMIDIEvent.hpp"

namespace tarnveil {

// The clock between timed MIDI messages (seconds) and stamped chip writes (samples at 49716 Hz):
// runs the driver in 1/60-second serves and stamps each serve's writes with its sample position.
class AdLibSequencer final {
public:
    struct Write {
        std::int64_t sample = 0; // chip sample counted from the sequencer's creation
        std::uint8_t reg = 0;
        std::uint8_t value = 0;
        bool operator==(const Write&) const = default;
    };

    struct ServingChange {
        double time = 0.0;
        bool on = false;
        bool operator==(const ServingChange&) const = default;
    };

    explicit AdLibSequencer(AdLibBank bank);

    // The 1/120-second tick nearest to a time.
    static std::int64_t tick(double seconds);

    // Queues the events and serving changes (both in time order across calls), runs every serve due by
    // `time` and hands over all writes stamped so far.
    std::vector<Write> advance(const std::vector<MusicMIDIEvent>& events, const std::vector<ServingChange>& changes,
                               double time);

    const AdLibDriver& driver() const { return driver_; }

private:
    AdLibDriver driver_;
    std::int64_t nextServe_ = 0;
    bool serving_ = false;
    std::vector<MusicMIDIEvent> pending_;
    std::vector<ServingChange> pendingServing_;
    std::vector<Write> output_;

    void stamp(std::int64_t serve);
};

} // namespace tarnveil
