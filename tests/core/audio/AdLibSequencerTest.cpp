/*
 * Advances the sequencer in steps and checks which register writes come back and the sample each
 * is stamped with. A call to advance takes new MIDI events, serving changes and an end time in
 * seconds. Event times round to ticks of 1/120 s, two ticks share one serve, and serve n stamps
 * its writes with n * 49716 / 60. A call returns just the writes made since the one before, so
 * tests that look at raw registers take the start-up writes out first.
 */
#include <gtest/gtest.h>

#include "core/audio/AdLibSequencer.hpp"
#include "demo/MusicFlxWriter.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;
using Write = AdLibSequencer::Write;

namespace {

// A note whose program has no timbre writes nothing, so the events below have to stay on channels
// 1 and 2.
AdLibBank sineBank() {
    AdLibBank b;
    for (int program : {68, 48}) b.timbres[program] = AdLibTimbreRecord{}.build(); // channels 1 and 2
    return b;
}

MusicMIDIEvent on(double t, int c, int k) { return {t, {std::uint8_t(0x90 | c), std::uint8_t(k), 100}}; }
MusicMIDIEvent cc(double t, int c, int n, int v) { return {t, {std::uint8_t(0xB0 | c), std::uint8_t(n), std::uint8_t(v)}}; }

// The mask also matches 0xBD, but the start-up value there, 0xC0, has bit 0x20 clear, so start-up
// writes add nothing to the count.
std::vector<std::int64_t> keyOnSamples(const std::vector<Write>& ws) {
    std::vector<std::int64_t> out;
    for (const Write& w : ws)
        if ((w.reg & 0xF0) == 0xB0 && (w.value & 0x20)) out.push_back(w.sample);
    return out;
}

} // namespace

TEST(AdLibSequencerTest, TickRoundsToTheNearestHundredTwentieth) {
    EXPECT_EQ(AdLibSequencer::tick(0.0), 0);
    EXPECT_EQ(AdLibSequencer::tick(0.004), 0);
    EXPECT_EQ(AdLibSequencer::tick(0.009), 1);
    // 0.0125 * 120 = 1.5: a half rounds up.
    EXPECT_EQ(AdLibSequencer::tick(0.0125), 2);
    EXPECT_EQ(AdLibSequencer::tick(1.0 / 60), 2);
    EXPECT_EQ(AdLibSequencer::tick(1.0), 120);
}

TEST(AdLibSequencerTest, StartUpWritesComeFirstAtSampleZero) {
    AdLibSequencer seq(sineBank());
    const auto w = seq.advance({}, {}, 0.004);
    ASSERT_EQ(w.size(), 245u);
    for (const Write& x : w) EXPECT_EQ(x.sample, 0);
    EXPECT_EQ(w.front(), (Write{0, 0x01, 0x20}));
    EXPECT_EQ(w.back(), (Write{0, 0xF5, 0x00}));
    EXPECT_TRUE(seq.advance({}, {}, 0.004).empty());
}

TEST(AdLibSequencerTest, EventsAreServedAtTheirTickAndStampedWithTheServe) {
    AdLibSequencer seq(sineBank());
    seq.advance({}, {}, 0.0);
    // Tick 1 belongs to serve 0; tick 2 waits for serve 1.
    auto w = seq.advance({on(0.009, 1, 60), on(0.0125, 2, 62)}, {}, 1.0 / 60);
    // An end time of exactly 1/60 s does not run serve 1 yet, so the note at tick 2 comes out of
    // the next call.
    EXPECT_EQ(keyOnSamples(w), (std::vector<std::int64_t>{0}));
    w = seq.advance({on(1.0, 1, 64)}, {}, 2.0 / 60);
    EXPECT_EQ(keyOnSamples(w), (std::vector<std::int64_t>{828})); // serve 1: 49716 / 60 truncated
    w = seq.advance({}, {}, 0.99);
    EXPECT_TRUE(keyOnSamples(w).empty());
    w = seq.advance({}, {}, 1.02);
    EXPECT_EQ(keyOnSamples(w), (std::vector<std::int64_t>{49716})); // serve 60
    for (const Write& x : w) EXPECT_EQ(x.sample, 49716);
}

TEST(AdLibSequencerTest, EventsOfOneServeShareItsStampInOrder) {
    AdLibSequencer seq(sineBank());
    seq.advance({}, {}, 0.0); // the start-up image
    // These times round to ticks 2, 3 and 3, which all belong to serve 1.
    const auto w = seq.advance({on(0.02, 1, 60), on(0.021, 1, 64), {0.024, {0x81, 60, 0}}}, {}, 0.1);
    std::vector<std::uint8_t> b0;
    for (const Write& x : w)
        if ((x.reg & 0xF0) == 0xB0) {
            EXPECT_EQ(x.sample, 828);
            b0.push_back(x.reg);
        }
    EXPECT_EQ(b0, (std::vector<std::uint8_t>{0xB0, 0xB1, 0xB0})); // on, on, then off of the first
}

TEST(AdLibSequencerTest, SlotServiceRunsOnlyWhileServing) {
    // Channel 1 holds all nine voices under protection, channel 2 waits; lifting the protection lets the
    // next slot service hand a voice over.
    std::vector<MusicMIDIEvent> crowd{cc(0, 1, 112, 64)};
    for (int k = 60; k < 69; ++k) crowd.push_back(on(0, 1, k));
    crowd.push_back(on(0, 2, 40));
    crowd.push_back(cc(0, 1, 112, 0));

    AdLibSequencer idle(sineBank());
    auto w = idle.advance(crowd, {}, 1.0);
    EXPECT_EQ(keyOnSamples(w).size(), 9u);
    EXPECT_TRUE(idle.driver().slots()[9].waiting());

    AdLibSequencer served(sineBank());
    w = served.advance(crowd, {{0.0, true}}, 1.0);
    const auto ons = keyOnSamples(w);
    ASSERT_EQ(ons.size(), 10u);
    // Multiplying first matters: 1143468 / 60 gives 19057, while 23 * 828 would give 19044.
    EXPECT_EQ(ons.back(), 23 * 49716 / 60); // the 24th serve
    EXPECT_EQ(served.driver().slots()[9].voice, 8);

    // Serving switched off before the 24th serve: no hand-over.
    AdLibSequencer stopped(sineBank());
    // 0.3 s is serve 18, short of serve 23 at about 0.383 s.
    w = stopped.advance(crowd, {{0.0, true}, {0.3, false}}, 1.0);
    EXPECT_EQ(keyOnSamples(w).size(), 9u);
}

TEST(AdLibSequencerTest, FutureEventsWaitAcrossCalls) {
    AdLibSequencer seq(sineBank());
    seq.advance({on(0.5, 1, 60)}, {}, 0.25);
    auto w = seq.advance({}, {}, 0.49);
    EXPECT_TRUE(keyOnSamples(w).empty());
    w = seq.advance({on(0.6, 2, 62)}, {}, 0.7);
    // Ticks 60 and 72 are serves 30 and 36, so the stamps are 24858 and 29829.
    EXPECT_EQ(keyOnSamples(w), (std::vector<std::int64_t>{30 * 49716 / 60, 36 * 49716 / 60}));
}
