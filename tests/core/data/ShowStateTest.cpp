/*
 * Pins down the starting values of ShowState and FlicPlayer, and the arithmetic of the world clock
 * during and after a freeze. The player takes its bytes through a shared pointer and has its
 * decoder ready once constructed.
 */
#include "core/data/ShowState.hpp"

#include <gtest/gtest.h>

#include "tests/support/ErrorText.hpp"
#include "demo/FlicWriter.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

TEST(ShowStateTest, NewRecords) {
    const ShowState show;
    EXPECT_EQ(show.flic, nullptr);
    EXPECT_EQ(show.clock, 0);
    EXPECT_FALSE(show.frozen);
    EXPECT_TRUE(show.freezeMarks.empty());
    EXPECT_EQ(show.keyHookOwner, "level");
    EXPECT_EQ(show.installOpt, std::nullopt);

    FlicWriter flc;
    flc.frame({FlicWriter::black()});
    const FlicPlayer player("Intro", std::make_shared<const Bytes>(flc.build()));
    EXPECT_EQ(player.name, "INTRO");
    EXPECT_EQ(player.interval, 2);
    EXPECT_EQ(player.index, 0);
    EXPECT_EQ(player.limit, 0);
    EXPECT_TRUE(player.running);
    EXPECT_FALSE(player.armed);
    EXPECT_EQ(player.mark, std::nullopt);
    EXPECT_EQ(player.frame, std::nullopt);
    EXPECT_EQ(player.decoder->frameCount(), 1);
    EXPECT_EQ(player.decoder->data(), player.data);

    // Bad data is reported by the constructor, so no half-built player comes into being.
    EXPECT_EQ(errorOf([] { FlicPlayer("BAD", std::make_shared<const Bytes>(Bytes{1, 2, 3})); }),
              "FLC header is truncated");
}

TEST(ShowStateTest, WorldClockStandsStillWhileFrozen) {
    ShowState show;
    EXPECT_EQ(show.worldClock(40), 40);
    // While frozen, the clock is the freeze start less the ticks lost earlier: 30 - 5 = 25,
    // whatever the current tick.
    show.frozenSince = 30;
    show.frozenTicks = 5;
    EXPECT_EQ(show.worldClock(40), 25);
    EXPECT_EQ(show.worldClock(90), 25);
    show.frozenSince.reset();
    // Thawing at 90 adds 90 - 30 = 60 lost ticks to the 5. The result, 90 - 65 = 25, continues
    // from the frozen value without a jump.
    show.frozenTicks = 65;
    EXPECT_EQ(show.worldClock(90), 25);
}
