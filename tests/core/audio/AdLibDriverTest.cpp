#include <gtest/gtest.h>

#include <cmath>

#include "core/audio/AdLibDriver.hpp"
#include "tests/core/audio/AudioMeasure.hpp"
#include "demo/MusicFlxWriter.hpp"

using namespace tarnveil;

namespace ad_lib_driver_test {

using namespace tarnveil::audiotest;
using namespace tarnveil::fixtures;

using W = AdLibDriver::RegisterWrite;

namespace {

// Distinct bytes in every field, so each register shows where its value came from.
Bytes markedTimbre() {
    AdLibTimbreRecord r;
    r.modulator = {0xE2, 0x8A, 0xF3, 0x45, 0x02};
    r.feedbackConnection = 0x0B; // feedback 5, additive
    r.carrier = {0x31, 0x40, 0xA2, 0x17, 0x01};
    return r.build();
}

Bytes sineTimbre(std::int8_t transpose = 0) {
    AdLibTimbreRecord r;
    r.transpose = transpose;
    return r.build();
}

// Channels 1 to 4 start on programs 68, 48, 95 and 78.
AdLibBank bank() {
    AdLibBank b;
    b.timbres[68] = sineTimbre();
    b.timbres[48] = sineTimbre();
    b.timbres[95] = sineTimbre();
    b.timbres[78] = sineTimbre();
    b.timbres[7] = markedTimbre();
    b.timbres[0x0305] = sineTimbre(-12);
    b.timbres[0x7F24] = sineTimbre(69);  // percussion key 36 plays note 69
    b.timbres[0x7F26] = sineTimbre(57);  // key 38 plays note 57
    return b;
}

std::vector<W> take(AdLibDriver& d) {
    auto w = d.writes();
    d.clearWrites();
    return w;
}

std::vector<std::uint8_t> noteOn(int c, int k, int v = 127) { return {std::uint8_t(0x90 | c), std::uint8_t(k), std::uint8_t(v)}; }
std::vector<std::uint8_t> noteOff(int c, int k) { return {std::uint8_t(0x80 | c), std::uint8_t(k), 0}; }
std::vector<std::uint8_t> cc(int c, int n, int v) { return {std::uint8_t(0xB0 | c), std::uint8_t(n), std::uint8_t(v)}; }

// The last value written to a register, or -1.
int valueOf(const std::vector<W>& ws, int reg) {
    int v = -1;
    for (const W& w : ws)
        if (w.reg == reg) v = w.value;
    return v;
}

int countKeyOns(const std::vector<W>& ws) {
    return int(std::count_if(ws.begin(), ws.end(), [](const W& w) { return (w.reg & 0xF0) == 0xB0 && (w.value & 0x20); }));
}

// Plays the driver's writes on a chip and measures the held note.
double soundedHz(AdLibDriver& d) {
    OPL2 chip;
    for (const W& w : take(d)) chip.write(w.reg, w.value);
    return pitchHz(render(chip, OPL2::rate / 2));
}

double midiHz(double key) { return 440.0 * std::pow(2.0, (key - 69) / 12); }

} // namespace

TEST(AdLibDriverTest, StartUpWritesTheResetImageOnly) {
    AdLibDriver d(bank());
    const auto w = take(d);
    ASSERT_EQ(w.size(), 245u);
    for (int r = 0x01; r <= 0xF5; ++r) {
        int want = 0;
        if (r == 0x01) want = 0x20;
        if (r == 0x04) want = 0x60;
        if (r == 0xBD) want = 0xC0;
        if (r >= 0x20 && r <= 0x35) want = 0x01;
        if (r >= 0x40 && r <= 0x55) want = 0x3F;
        if (r >= 0x60 && r <= 0x75) want = 0xFF;
        if (r >= 0x80 && r <= 0x95) want = 0x0F;
        EXPECT_EQ(w[r - 1], (W{r, want})) << "register " << r;
    }
}

TEST(AdLibDriverTest, NoteOnProgramsAVoiceFromTheTimbre) {
    AdLibDriver d(bank());
    take(d);
    d.send({0xC4, 7});
    EXPECT_TRUE(take(d).empty()); // a program change writes nothing
    d.send(noteOn(4, 69, 127));
    const std::vector<W> first{{0x20, 0xE2}, {0x23, 0x31}, {0x40, 0x8A}, {0x43, 0x40}, {0x60, 0xF3},
                               {0x63, 0xA2}, {0x80, 0x45}, {0x83, 0x17}, {0xE3, 0x01}, {0xE0, 0x02},
                               {0xC0, 0x0B}, {0xA0, 0x44}, {0xB0, 0x32}};
    EXPECT_EQ(take(d), first);

    // The next note takes the next voice; velocity 64 scales to 106 and both operators follow (additive).
    d.send(noteOn(4, 60, 64));
    const std::vector<W> second{{0x21, 0xE2}, {0x24, 0x31}, {0x41, 0x93}, {0x44, 0x4B}, {0x61, 0xF3},
                                {0x64, 0xA2}, {0x81, 0x45}, {0x84, 0x17}, {0xE4, 0x01}, {0xE1, 0x02},
                                {0xC1, 0x0B}, {0xA1, 0xB2}, {0xB1, 0x2E}};
    EXPECT_EQ(take(d), second);

    d.send(noteOff(4, 69));
    EXPECT_EQ(take(d), (std::vector<W>{{0xB0, 0x12}}));
}

TEST(AdLibDriverTest, OutputLevelFollowsVolumeExpressionAndVelocity) {
    struct Case {
        int vol, expr, vel, carrier;
    };
    // Level = scale(scale(vol * expr) * velocity'), scale(p) = p >> 7 plus one when non-zero;
    // the carrier's register holds 63 - 63 * level / 127.
    for (const Case& c : {Case{127, 127, 127, 0}, Case{100, 90, 64, 34}, Case{127, 127, 1, 23}, Case{0, 127, 127, 63},
                          Case{1, 1, 127, 63}, Case{64, 127, 127, 32}}) {
        AdLibDriver d(bank());
        d.send(cc(1, 7, c.vol));
        d.send(cc(1, 11, c.expr));
        take(d);
        d.send(noteOn(1, 69, c.vel));
        const auto w = take(d);
        EXPECT_EQ(valueOf(w, 0x43), c.carrier) << c.vol << " " << c.expr << " " << c.vel;
        EXPECT_EQ(valueOf(w, 0x40), 0x3F); // a frequency-modulating modulator keeps its own level
    }
    // A controller change rewrites the levels of sounding notes.
    AdLibDriver d(bank());
    d.send(noteOn(1, 69));
    take(d);
    d.send(cc(1, 7, 64));
    EXPECT_EQ(take(d), (std::vector<W>{{0x40, 0x3F}, {0x43, 32}}));
}

TEST(AdLibDriverTest, NotesSoundAtTheirPitch) {
    struct Case {
        int key;
        double hz;
    };
    for (const Case& c : {Case{69, 440.0}, Case{60, midiHz(60)}, Case{12, midiHz(12)}, Case{45, midiHz(45)},
                          Case{100, midiHz(100)}, Case{107, midiHz(107)}, Case{5, midiHz(17)}, Case{0, midiHz(12)},
                          Case{120, midiHz(96)}, Case{127, midiHz(103)}}) {
        AdLibDriver d(bank());
        d.send(noteOn(1, c.key));
        EXPECT_NEAR(soundedHz(d), c.hz, c.hz * 0.005) << "key " << c.key;
    }
}

TEST(AdLibDriverTest, TransposePitchBendAndPercussion) {
    struct Case {
        std::vector<std::vector<std::uint8_t>> messages;
        double hz;
    };
    const std::vector<Case> cases{
        {{{0xB1, 114, 3}, {0xC1, 5}, noteOn(1, 69)}, 220.0},   // timbre bank 3, transposed down an octave
        {{{0xE1, 0x00, 0x40}, noteOn(1, 69)}, 440.0},         // centre
        {{{0xE1, 0x7F, 0x7F}, noteOn(1, 57)}, 440.0},         // full bend up: 12 semitones
        {{{0xE1, 0x00, 0x00}, noteOn(1, 81)}, 440.0},         // full bend down
        {{noteOn(1, 69), {0xE1, 0x00, 0x60}}, midiHz(75)},    // a bend moves a sounding note
        {{noteOn(9, 36)}, 440.0},                             // percussion plays its timbre's note
        {{noteOn(9, 38)}, midiHz(57)},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        AdLibDriver d(bank());
        for (const auto& m : cases[i].messages) d.send(m);
        EXPECT_NEAR(soundedHz(d), cases[i].hz, cases[i].hz * 0.005) << "case " << i;
    }
}

TEST(AdLibDriverTest, MessagesThatPlayNothing) {
    const std::vector<std::vector<std::vector<std::uint8_t>>> cases{
        {noteOn(0, 60)}, {noteOn(10, 60)}, {noteOn(15, 60)}, {noteOff(0, 60)}, {noteOn(9, 37)},
        {{0xC1, 99}, noteOn(1, 60)},                // no timbre for the program
        {{0xB1, 114, 3}, {0xC1, 48}, noteOn(1, 60)}, // key 0x330 is not in the bank
        {{}}, {{0xA1, 60, 10}}, {{0xD1, 5}}, {{0xF0, 1, 2}}, {{0x45}}, {cc(1, 110, 5)}, {cc(1, 111, 5)}};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        AdLibDriver d(bank());
        take(d);
        for (const auto& m : cases[i]) d.send(m);
        EXPECT_TRUE(take(d).empty()) << "case " << i;
        for (const auto& s : d.slots()) EXPECT_FALSE(s.inUse()) << "case " << i;
    }
}

TEST(AdLibDriverTest, TenthNoteTakesTheLastVoice) {
    AdLibDriver d(bank());
    for (int k = 60; k < 69; ++k) d.send(noteOn(1, k));
    take(d);
    d.send(noteOn(1, 69));
    const auto w = take(d);
    ASSERT_FALSE(w.empty());
    EXPECT_EQ(w.front(), (W{0xB8, 0x12})); // key 68 on voice 8 ends first
    EXPECT_EQ(w.back(), (W{0xB8, 0x32}));
    EXPECT_FALSE(d.slots()[8].inUse());
    EXPECT_EQ(d.slots()[9].voice, 8);
}

TEST(AdLibDriverTest, ProtectedChannelKeepsItsVoicesUntilOneIsFreed) {
    AdLibDriver d(bank());
    d.send(cc(1, 112, 64));
    for (int k = 60; k < 69; ++k) d.send(noteOn(1, k));
    take(d);
    d.send(noteOn(2, 40));
    EXPECT_TRUE(take(d).empty()); // waits in its slot
    EXPECT_TRUE(d.slots()[9].waiting());

    d.send(noteOff(1, 63)); // voice 3
    const auto w = take(d);
    ASSERT_GE(w.size(), 2u);
    EXPECT_EQ(w.front().reg, 0xB3);
    EXPECT_EQ(w.front().value & 0x20, 0);
    EXPECT_EQ(w.back().reg, 0xB3);
    EXPECT_EQ(w.back().value & 0x20, 0x20);
    EXPECT_EQ(d.slots()[9].voice, 3);
    EXPECT_EQ(d.owner()[3], 2);
}

TEST(AdLibDriverTest, SixteenNotesFillEverySlot) {
    AdLibDriver d(bank());
    d.send(cc(1, 112, 127));
    for (int k = 60; k < 69; ++k) d.send(noteOn(1, k));
    for (int k = 40; k < 47; ++k) d.send(noteOn(2, k));
    for (const auto& s : d.slots()) ASSERT_TRUE(s.inUse());
    const auto before = d.slots();
    take(d);
    d.send(noteOn(3, 50));
    EXPECT_TRUE(take(d).empty());
    for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(d.slots()[i].key, before[i].key);
}

TEST(AdLibDriverTest, WaitingNoteThatEndsNeverSounds) {
    AdLibDriver d(bank());
    d.send(cc(1, 112, 64));
    for (int k = 60; k < 69; ++k) d.send(noteOn(1, k));
    d.send(noteOn(2, 40));
    d.send(noteOff(2, 40));
    EXPECT_FALSE(d.slots()[9].inUse());
    take(d);
    d.send(noteOff(1, 60));
    EXPECT_EQ(countKeyOns(take(d)), 0); // the freed voice stays free
    EXPECT_EQ(d.owner()[0], 255);
}

TEST(AdLibDriverTest, SlotServiceRunsEveryTwentyFourthServe) {
    AdLibDriver d(bank());
    d.send(cc(1, 112, 64));
    for (int k = 60; k < 69; ++k) d.send(noteOn(1, k));
    d.send(noteOn(2, 40));
    d.send(cc(1, 112, 0)); // the crowded channel now gives way at the next service
    take(d);
    for (int i = 0; i < 23; ++i) d.serve();
    EXPECT_TRUE(take(d).empty());
    d.serve();
    const auto w = take(d);
    EXPECT_EQ(countKeyOns(w), 1);
    EXPECT_EQ(d.slots()[9].voice, 8); // equal priorities: the later voiced slot gives way
    EXPECT_FALSE(d.slots()[8].inUse());
}

TEST(AdLibDriverTest, SustainPedalHoldsReleasedNotes) {
    AdLibDriver d(bank());
    d.send(noteOn(1, 60));
    d.send(noteOn(1, 64));
    d.send(cc(1, 64, 64));
    take(d);
    d.send(noteOff(1, 60));
    EXPECT_TRUE(take(d).empty());
    EXPECT_TRUE(d.slots()[0].sustained);
    d.send(cc(1, 64, 100));
    EXPECT_TRUE(take(d).empty());
    d.send(cc(1, 64, 63));
    EXPECT_EQ(take(d), (std::vector<W>{{0xB0, 0x2E & 0xDF}})); // only the released note ends
    EXPECT_TRUE(d.slots()[1].inUse());
}

TEST(AdLibDriverTest, ResetControllerKeepsVolume) {
    AdLibDriver d(bank());
    d.send(cc(1, 7, 50));
    d.send(cc(1, 11, 30));
    d.send(cc(1, 1, 100));
    d.send({0xE1, 0x00, 0x7F});
    d.send(noteOn(1, 69));
    d.send(cc(1, 64, 127));
    d.send(noteOff(1, 69));
    take(d);
    d.send(cc(1, 121, 0));
    // The sustained (bent) note is released; with nothing left sounding there is nothing else to write.
    EXPECT_EQ(take(d), (std::vector<W>{{0xB0, 0x16}}));

    d.send(noteOn(1, 69)); // on voice 1, the next in turn
    const auto w = take(d);
    // Expression back to 127, volume still 50: level 50, carrier register 63 - 63 * 50 / 127 = 39.
    EXPECT_EQ(valueOf(w, 0x44), 39);
    EXPECT_EQ(valueOf(w, 0x24), 0x21); // modulation off again: no vibrato bit
    EXPECT_EQ(w.back(), (W{0xB1, 0x32})); // bend centred
}

TEST(AdLibDriverTest, ModulationSetsVibratoOnSoundingNotes) {
    AdLibDriver d(bank());
    d.send(noteOn(1, 69));
    take(d);
    d.send(cc(1, 1, 64));
    EXPECT_EQ(take(d), (std::vector<W>{{0x20, 0x41}, {0x23, 0x61}}));
    d.send(cc(1, 1, 63));
    EXPECT_EQ(take(d), (std::vector<W>{{0x20, 0x01}, {0x23, 0x21}}));
}

TEST(AdLibDriverTest, AllNotesOffEndsTheChannel) {
    AdLibDriver d(bank());
    d.send(noteOn(1, 60));
    d.send(noteOn(2, 62));
    d.send(noteOn(1, 64));
    take(d);
    d.send(cc(1, 123, 0));
    const auto w = take(d);
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0].reg, 0xB0);
    EXPECT_EQ(w[1].reg, 0xB2);
    EXPECT_EQ(countKeyOns(w), 0);
    EXPECT_TRUE(d.slots()[1].inUse()); // channel 2 untouched
}

} // namespace ad_lib_driver_test
