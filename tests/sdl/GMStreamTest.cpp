/*
 * Drives a MIDI synthesizer stream and checks its queue, clock and samples. Sending stamps a
 * message with the sample at which it is due, counted from the clock; rendering advances the
 * clock, applies messages that have fallen due and writes interleaved stereo floats. A sent
 * message therefore shows in the sound or the programs only after a later render. The helpers find
 * where sound starts and measure pitch on the left channel, using a generated sine SoundFont.
 */
#include "sdl/GMStream.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "demo/SoundFontWriter.hpp"

namespace tarnveil {
namespace {

using Message = GMStream::Message;

std::vector<float> render(GMStream& gm, int frames) {
    // The 7.0 fill makes frames that render leaves unwritten count as sound instead of passing for
    // silence.
    std::vector<float> out(2 * static_cast<std::size_t>(frames), 7.0f);
    gm.render(out.data(), frames);
    return out;
}

// The first frame from `from` on whose left sample is not silent, or -1.
int firstSound(const std::vector<float>& stereo, int from = 0) {
    for (std::size_t i = 2 * static_cast<std::size_t>(from); i < stereo.size(); i += 2)
        if (std::abs(stereo[i]) > 1e-6f) return static_cast<int>(i / 2);
    return -1;
}

// The frequency of the left channel from its upward zero crossings (the test SoundFont is a pure sine).
double frequency(const std::vector<float>& stereo, int from) {
    int first = -1, last = -1, crossings = 0;
    // Starts one frame late so that i - 2, the previous left sample, is not before `from`.
    for (std::size_t i = 2 * static_cast<std::size_t>(from) + 2; i < stereo.size(); i += 2)
        if (stereo[i - 2] < 0 && stereo[i] >= 0) {
            if (first < 0) first = static_cast<int>(i / 2);
            last = static_cast<int>(i / 2);
            ++crossings;
        }
    // n crossings span n - 1 periods: 11 crossings over 1000 frames at 44100 Hz give 10 * 44100 /
    // 1000 = 441 Hz. Fewer than two give 0, which also avoids dividing by zero.
    return crossings > 1 ? (crossings - 1) * static_cast<double>(GMStream::rate) / (last - first) : 0.0;
}

class GMStreamTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(gm.load(fixtures::sineSoundFont()), 2); }
    void send(std::initializer_list<std::uint8_t> bytes, double delay) {
        const std::vector<std::uint8_t> message(bytes);
        gm.send(message, delay);
    }
    GMStream gm;
};

TEST(GMStream, WithoutASoundFontMessagesAreDroppedAndSilenceKeepsTheClock) {
    GMStream gm;
    const std::array<std::uint8_t, 3> note{0x90, 69, 100};
    gm.send(note, 0);
    EXPECT_EQ(gm.queued(), 0u);
    const auto out = render(gm, 100);
    EXPECT_EQ(firstSound(out), -1);
    EXPECT_EQ(gm.clock(), 100);
}

TEST(GMStream, LoadTakesOnlySoundFont2Files) {
    GMStream gm;
    // A RIFF header with the right form type but no chunks after it. Bytes 8 to 11 are the form
    // type, hence the change to wrongForm[8].
    Bytes twelve = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 's', 'f', 'b', 'k'};
    Bytes wrongForm = fixtures::sineSoundFont();
    wrongForm[8] = 'X';
    const Bytes font = fixtures::sineSoundFont();
    const Bytes damaged(font.begin(), font.begin() + 40);
    Bytes thirteen = twelve;
    thirteen.push_back(0);
    for (const Bytes& bytes : {Bytes{}, twelve, thirteen, wrongForm, damaged}) {
        EXPECT_EQ(gm.load(bytes), std::nullopt) << bytes.size();
        EXPECT_FALSE(gm.loaded());
    }
    EXPECT_EQ(gm.load(fixtures::sineSoundFont()), 2);
    EXPECT_TRUE(gm.loaded());
    // A later bad file leaves the loaded one playing.
    EXPECT_EQ(gm.load(twelve), std::nullopt);
    EXPECT_TRUE(gm.loaded());
}

TEST_F(GMStreamTest, MessagesAreStampedInSamplesAndNeverReorder) {
    // With the clock at 1000, a delay of -1 is stamped 1000 and 0.5 s gives 1000 + 22050 = 23050.
    // The shorter and NaN delays that follow are raised to 23050, which keeps the sending order.
    // Data bytes left out are stored as 0.
    render(gm, 1000);
    send({0x90, 69, 100}, -1);
    send({0xB0, 7}, 0.5);
    send({0xC0}, 0.25);
    send({0x80, 69, 0}, std::numeric_limits<double>::quiet_NaN());
    send({0xE0, 1, 2}, 1.0 / 44100 * 2.5); // 2.5 frames round away from zero
    EXPECT_EQ(gm.pending(), (std::vector<Message>{{1000, 0x90, 69, 100},
                                                 {1000 + 22050, 0xB0, 7, 0},
                                                 {1000 + 22050, 0xC0, 0, 0},
                                                 {1000 + 22050, 0x80, 69, 0},
                                                 {1000 + 22050, 0xE0, 1, 2}}));
    EXPECT_EQ(gm.last(), 1000 + 22050);
    send({}, 0);
    EXPECT_EQ(gm.queued(), 5u);
}

TEST_F(GMStreamTest, AnEndlessOrHugeDelayWaitsForEverInsteadOfWrapping) {
    render(gm, 64);
    // 2.1e14 s * 44100 is about 9.26e18 samples, just above the int64 limit of about 9.22e18, so
    // the stamp stays at the maximum.
    for (const double delay : {std::numeric_limits<double>::infinity(), 1e300, 2.1e14}) {
        send({0x90, 69, 100}, delay);
        EXPECT_EQ(gm.last(), std::numeric_limits<std::int64_t>::max()) << delay;
    }
    EXPECT_EQ(firstSound(render(gm, 4096)), -1);
}

TEST_F(GMStreamTest, ANoteSoundsFromTheFirstBlockBoundaryAtOrAfterItsStamp) {
    // With 64-frame blocks, 961 just misses the boundary at 15 * 64 = 960, so all three stamps
    // start at 16 * 64 = 1024.
    for (const int stamp : {961, 1000, 1024}) {
        GMStream fresh;
        ASSERT_TRUE(fresh.load(fixtures::sineSoundFont()));
        const std::array<std::uint8_t, 3> note{0x90, 69, 100};
        fresh.send(note, stamp / 44100.0);
        const auto out = render(fresh, 4096);
        const int sound = firstSound(out);
        EXPECT_GE(sound, stamp) << stamp;
        EXPECT_LE(sound, 1024 + 2) << stamp;
    }
}

TEST_F(GMStreamTest, TheSamplesDoNotDependOnHowRenderingIsSplit) {
    GMStream other;
    ASSERT_TRUE(other.load(fixtures::sineSoundFont()));
    for (GMStream* g : {&gm, &other}) {
        const std::array<std::uint8_t, 3> on{0x90, 69, 100}, off{0x80, 69, 0}, bend{0xE0, 0, 96};
        g->send(on, 0.01);
        g->send(bend, 0.03);
        g->send(off, 0.06);
    }
    const auto whole = render(gm, 4000);
    std::vector<float> pieces;
    // The pieces add up to 4000 frames. Some end inside a 64-frame block, such as the one ending
    // at 764, so the rest of that block must carry over for the samples to match exactly.
    for (const int n : {1, 63, 700, 1, 2048, 1187}) {
        const auto part = render(other, n);
        pieces.insert(pieces.end(), part.begin(), part.end());
    }
    EXPECT_EQ(whole, pieces);
}

TEST_F(GMStreamTest, ChannelMessagesActAsGeneralMIDISays) {
    // A4 plays 440 Hz; bent fully up it plays two semitones higher.
    send({0x90, 69, 100}, 0);
    auto out = render(gm, 8192);
    EXPECT_NEAR(frequency(out, 2048), 440.0, 440.0 * 0.01);
    send({0xE0, 127, 127}, 0);
    out = render(gm, 8192);
    EXPECT_NEAR(frequency(out, 2048), 440.0 * std::pow(2.0, 2.0 / 12), 5.0);

    // A note on with velocity 0 ends the note like a note off.
    send({0x90, 69, 0}, 0);
    out = render(gm, 44100);
    // Searching from frame 40000 gives the note about 0.9 s to fade out.
    EXPECT_EQ(firstSound(out, 40000), -1);

    // Program changes: channel 9 takes drum kits, channel 3 melodic presets; aftertouch changes nothing.
    send({0xC9, 0}, 0);
    send({0xC3, 0}, 0);
    send({0xA3, 69, 100}, 0);
    send({0xD3, 100}, 0);
    // The programs change only once a render applies the messages. Drum kits are in bank 128.
    render(gm, 64);
    EXPECT_EQ(gm.program(9), std::make_pair(128, 0));
    EXPECT_EQ(gm.program(3), std::make_pair(0, 0));
    send({0x99, 69, 100}, 0);
    EXPECT_NE(firstSound(render(gm, 4096)), -1);
}

TEST_F(GMStreamTest, AppliedMessagesAreDroppedPastTheCompactionMark) {
    // Exactly 1024 applied messages stay stored; one more passes the mark and all 1025 are
    // dropped, leaving the one due a second later.
    for (int i = 0; i < 1024; ++i) send({0xB0, 7, 100}, 0);
    render(gm, 64);
    EXPECT_EQ(gm.queued(), 1024u);
    send({0xB0, 7, 100}, 0);
    send({0xB0, 7, 100}, 1.0);
    render(gm, 64);
    EXPECT_EQ(gm.queued(), 1u);
    EXPECT_EQ(gm.pending().size(), 1u);
}

TEST_F(GMStreamTest, ResetSilencesAndEmptiesTheQueue) {
    send({0xC3, 5}, 0);
    send({0x90, 69, 100}, 0);
    render(gm, 2048);
    send({0x90, 70, 100}, 1.0);
    gm.reset();
    EXPECT_EQ(gm.queued(), 0u);
    EXPECT_EQ(gm.last(), gm.clock());
    EXPECT_EQ(gm.program(3), std::make_pair(0, 0));
    // The discarded note was due 44100 frames after the reset, so a search from there would catch
    // it, while the note already sounding gets a second to fade.
    EXPECT_EQ(firstSound(render(gm, 44100 * 2), 44100), -1);
}

// The game thread sends while the audio thread renders: the sanitizers see every access.
TEST_F(GMStreamTest, SendingWhileRenderingIsSafe) {
    std::thread audio([this] {
        std::vector<float> out(2 * 512);
        for (int i = 0; i < 200; ++i) gm.render(out.data(), 512);
    });
    for (int i = 0; i < 2000; ++i) send({static_cast<std::uint8_t>(0x90 | (i % 16)), static_cast<std::uint8_t>(40 + i % 40), 90}, 0.001 * (i % 7));
    // Only after the join is the clock final: 200 * 512 = 102400 frames, however the sends fell
    // between renders.
    audio.join();
    EXPECT_EQ(gm.clock(), 200 * 512);
}

} // namespace
} // namespace tarnveil
