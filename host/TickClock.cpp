#include "host/TickClock.hpp"

#include <cmath>

namespace tarnveil {

void TickClock::reset() {
    gameClock = 0.0;
    pictureHoldUntil.reset();
}

TickClock::Outcome TickClock::advance(double dt, const std::function<double()>& now,
                                      const std::function<bool()>& holdDue, const std::function<bool()>& tick) {
    constexpr double period = 1.0 / rate;
    if (pictureHoldUntil) {
        if (now() < *pictureHoldUntil) return Outcome::holding();
        // Time that passed during the hold is not made up.
        pictureHoldUntil.reset();
        gameClock = 0.0;
    }
    // One NaN would otherwise stay in the clock for good.
    if (!std::isfinite(dt) || dt < 0) dt = 0.0;
    double accumulator = gameClock + dt;
    if (accumulator < period) {
        gameClock = accumulator;
        return Outcome::ran(0);
    }
    std::int64_t count = 0;
    do {
        if (holdDue()) {
            pictureHoldUntil = now() + holdLength;
            gameClock = 0.0;
            return Outcome::ran(count);
        }
        accumulator -= period;
        if (!tick()) {
            gameClock = accumulator;
            return Outcome::stopped();
        }
        ++count;
    } while (accumulator >= period && count < maxCatchUp);
    // A stalled process does not try to catch up.
    if (count == maxCatchUp) accumulator = 0.0;
    gameClock = accumulator;
    return Outcome::ran(count);
}

} // namespace tarnveil
