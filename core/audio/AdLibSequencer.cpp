/*
 * Runs the driver on a fixed 1/60-second grid and turns its register writes into sample-stamped
 * ones. Messages and serving changes wait in queues until a serve reaches their time, so callers
 * may advance in steps of any size.
 */
#include "core/audio/AdLibSequencer.hpp"

#include <cmath>

#include "core/audio/OPL2.hpp"

namespace tarnveil {

// The driver's start-up writes are stamped at sample 0.
AdLibSequencer::AdLibSequencer(AdLibBank bank) : driver_(std::move(bank)) { stamp(0); }

std::int64_t AdLibSequencer::tick(double seconds) { return static_cast<std::int64_t>(std::floor(seconds * 120 + 0.5)); }

void AdLibSequencer::stamp(std::int64_t serve) {
    // Multiplying before dividing keeps rounding from building up: serve 1 lands at 828, serve 60
    // at exactly 49716.
    const std::int64_t sample = serve * OPL2::rate / 60;
    for (const AdLibDriver::RegisterWrite& w : driver_.writes())
        output_.push_back({sample, static_cast<std::uint8_t>(w.reg), static_cast<std::uint8_t>(w.value)});
    driver_.clearWrites();
}

std::vector<AdLibSequencer::Write> AdLibSequencer::advance(const std::vector<MusicMIDIEvent>& events,
                                                           const std::vector<ServingChange>& changes, double time) {
    pending_.insert(pending_.end(), events.begin(), events.end());
    pendingServing_.insert(pendingServing_.end(), changes.begin(), changes.end());

    const std::int64_t last = tick(time);
    std::size_t sent = 0, applied = 0;
    // Serve k sits on the odd tick 2k + 1. Time 0.5 is tick 60, so serves 0 to 29 run.
    while (2 * nextServe_ < last) {
        const std::int64_t k = nextServe_;
        const std::int64_t s = 2 * k + 1;
        for (; sent < pending_.size() && tick(pending_[sent].time) <= s; ++sent) driver_.send(pending_[sent].bytes);
        for (; applied < pendingServing_.size() && tick(pendingServing_[applied].time) <= s; ++applied)
            serving_ = pendingServing_[applied].on;
        // Messages reach the driver even while serving is off; only the slot service clock stops.
        if (serving_) driver_.serve();
        stamp(k);
        ++nextServe_;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(sent));
    pendingServing_.erase(pendingServing_.begin(), pendingServing_.begin() + static_cast<std::ptrdiff_t>(applied));

    std::vector<Write> out;
    out.swap(output_);
    return out;
}

} // namespace tarnveil
