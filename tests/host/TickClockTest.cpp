#include <gtest/gtest.h>

#include "host/TickClock.hpp"
#include "tests/support/NonFinite.hpp"

using namespace tarnveil;
using tarnveil::fixtures::inf;
using tarnveil::fixtures::notANumber;
using Outcome = TickClock::Outcome;

namespace {

// A clock driven by hand: the platform time, whether a hold is due before each tick, and whether ticks go on.
struct FakeLoop {
    TickClock clock;
    double time = 100.0;
    std::vector<bool> holdDueAnswers; // consumed one per question; false once used up
    int stopAfter = -1;               // the tick with this number (from 1) answers false
    int ticks = 0;

    Outcome advance(double dt) {
        return clock.advance(
            dt, [&] { return time; },
            [&] {
                if (holdDueAnswers.empty()) return false;
                const bool due = holdDueAnswers.front();
                holdDueAnswers.erase(holdDueAnswers.begin());
                return due;
            },
            [&] { return ++ticks != stopAfter; });
    }
};

} // namespace

TEST(TickClockTest, TurnsTimeIntoTicks) {
    const struct {
        const char* name;
        std::vector<double> dts;
        std::vector<Outcome> outcomes;
        double gameClock;
    } cases[] = {
        {"carry", {0.02, 0.02, 0.02}, {Outcome::ran(0), Outcome::ran(1), Outcome::ran(0)}, 0.06 - 1.0 / 30},
        {"a whole second is capped", {1.0}, {Outcome::ran(8)}, 0},
        {"nine ticks' worth is capped and dropped", {0.3}, {Outcome::ran(8)}, 0},
        {"exactly one tick", {1.0 / 30}, {Outcome::ran(1)}, 0},
        {"seven and a half", {0.25}, {Outcome::ran(7)}, 0.25 - 7.0 / 30},
        {"negative time is none", {0.02, -5.0, 0.02}, {Outcome::ran(0), Outcome::ran(0), Outcome::ran(1)},
         0.04 - 1.0 / 30},
        {"NaN is none", {notANumber, 0.04}, {Outcome::ran(0), Outcome::ran(1)}, 0.04 - 1.0 / 30},
        {"infinity is none", {inf, -inf, 0.02}, {Outcome::ran(0), Outcome::ran(0), Outcome::ran(0)}, 0.02},
    };
    for (const auto& c : cases) {
        FakeLoop loop;
        for (std::size_t i = 0; i < c.dts.size(); ++i) EXPECT_EQ(loop.advance(c.dts[i]), c.outcomes[i]) << c.name << i;
        EXPECT_NEAR(loop.clock.gameClock, c.gameClock, 1e-12) << c.name;
        EXPECT_FALSE(loop.clock.holding()) << c.name;
    }
}

TEST(TickClockTest, PictureHold) {
    FakeLoop loop;
    loop.holdDueAnswers = {true};
    EXPECT_EQ(loop.advance(0.5), Outcome::ran(0));
    EXPECT_EQ(loop.ticks, 0);
    EXPECT_EQ(loop.clock.pictureHoldUntil, 102.0);
    EXPECT_EQ(loop.clock.gameClock, 0.0);

    // Held: no ticks, no time accumulated.
    for (double dt : {0.1, 1.0, 0.25}) {
        loop.time += 0.5;
        EXPECT_EQ(loop.advance(dt), Outcome::holding());
    }
    EXPECT_EQ(loop.clock.gameClock, 0.0);
    EXPECT_EQ(loop.ticks, 0);

    // The hold ends when the clock reaches it exactly, and counting starts from that call's time alone.
    loop.time = 102.0;
    EXPECT_EQ(loop.advance(0.05), Outcome::ran(1));
    EXPECT_FALSE(loop.clock.holding());
    EXPECT_NEAR(loop.clock.gameClock, 0.05 - 1.0 / 30, 1e-12);

    // A hold due after some ticks keeps their count and drops the backlog.
    loop.holdDueAnswers = {false, false, true};
    EXPECT_EQ(loop.advance(0.2), Outcome::ran(2));
    EXPECT_EQ(loop.clock.gameClock, 0.0);
    EXPECT_EQ(loop.clock.pictureHoldUntil, 104.0);

    loop.clock.reset();
    EXPECT_FALSE(loop.clock.holding());
    EXPECT_EQ(loop.clock.gameClock, 0.0);
}

TEST(TickClockTest, StoppingTick) {
    FakeLoop loop;
    loop.stopAfter = 2;
    EXPECT_EQ(loop.advance(0.2), Outcome::stopped());
    EXPECT_EQ(loop.ticks, 2);
    EXPECT_NEAR(loop.clock.gameClock, 0.2 - 2.0 / 30, 1e-12);
}
