#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace tarnveil {

// Turns elapsed time into game ticks at 30 a second, at most 8 a call, and holds the game while a still picture
// is shown.
struct TickClock {
    static constexpr double rate = 30.0;
    static constexpr std::int64_t maxCatchUp = 8;
    static constexpr double holdLength = 2.0;

    struct Outcome {
        enum class Kind { ran, holding, stopped };
        Kind kind = Kind::ran;
        std::int64_t ticks = 0; // for `ran`

        static constexpr Outcome ran(std::int64_t ticks) { return {Kind::ran, ticks}; }
        static constexpr Outcome holding() { return {Kind::holding, 0}; }
        static constexpr Outcome stopped() { return {Kind::stopped, 0}; }
        bool operator==(const Outcome&) const = default;
    };

    // Seconds accumulated and not yet turned into ticks.
    double gameClock = 0.0;
    // On the platform clock; while set the game is held.
    std::optional<double> pictureHoldUntil;

    bool holding() const { return pictureHoldUntil.has_value(); }
    void reset();

    // `now` reads the platform clock, `holdDue` asks whether a picture hold starts now, `tick` runs one game
    // tick and answers false when the loop must stop. A `dt` that is negative or not finite counts as 0.
    Outcome advance(double dt, const std::function<double()>& now, const std::function<bool()>& holdDue,
                    const std::function<bool()>& tick);
};

} // namespace tarnveil
