#include <gtest/gtest.h>

#include "core/audio/AdLibBank.hpp"
#include "core/audio/AdLibSequencer.hpp"
#include "core/audio/OPL2Stream.hpp"
#include "tests/core/audio/AudioMeasure.hpp"
#include "demo/MusicFlxWriter.hpp"
#include "demo/TempGameFolder.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

// From the game folder to the listener: a one-timbre MUSIC.FLX, a note-on on channel 1 key 69 through
// the sequencer at game ticks, the stream rendered in device-sized blocks.
TEST(AdLibChainTest, NoteA4FromTheMusicArchiveSoundsAt440Hz) {
    TempGameFolder game;
    MusicFlxWriter flx;
    flx.timbre(68, 0, AdLibTimbreRecord{}.build()).song(128, {68});
    game.write("MUSIC/MUSIC.FLX", flx.build());

    const AdLibBank bank = AdLibBank::load(game.folder());
    ASSERT_EQ(bank.count(), 1u);
    AdLibSequencer seq(bank);
    OPL2Stream stream;
    stream.reset(4617);

    std::vector<float> heard;
    std::vector<float> block(1024);
    for (int tick = 1; tick <= 60; ++tick) {
        std::vector<MusicMIDIEvent> events;
        if (tick == 1) events.push_back({0.0, {0x91, 69, 127}});
        const auto writes = seq.advance(events, {}, tick / 30.0);
        if (!writes.empty()) {
            stream.keepUp(writes.front().sample);
            stream.push(writes);
        }
        while (std::int64_t(heard.size()) < std::int64_t(tick) * OPL2::rate / 30) {
            stream.render(block.data(), int(block.size()));
            heard.insert(heard.end(), block.begin(), block.end());
        }
    }

    // Silent until the pad has passed, then the note.
    for (int i = 0; i < 4617; ++i) ASSERT_EQ(heard[i], 0.0f) << i;
    std::vector<std::int16_t> second;
    for (int i = 8000; i < 8000 + OPL2::rate; ++i) second.push_back(std::int16_t(std::lround(heard[i] * 32768)));
    EXPECT_NEAR(audiotest::pitchHz(second), 440.0, 440.0 * 0.005);
    EXPECT_GT(audiotest::peak(second), 3000);
}
