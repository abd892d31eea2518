#include <gtest/gtest.h>

#include <cmath>

#include "core/audio/OPL2.hpp"
#include "tests/core/audio/AudioMeasure.hpp"

using namespace tarnveil;
using namespace tarnveil::audiotest;

namespace {

struct OpSetup {
    bool am = false, vib = false, egt = true, ksr = false;
    int mult = 1, ksl = 0, tl = 0, ar = 15, dr = 0, sl = 0, rr = 0, ws = 0;
};

// A modulator that never sounds: attack rate 0 keeps it at its reset level.
const OpSetup kMuteModulator{.tl = 63, .ar = 0};

void program(OPL2& chip, int c, const OpSetup& mod, const OpSetup& car, int fb = 0, int con = 0) {
    const int offsets[2] = {modulatorOffset(c), carrierOffset(c)};
    const OpSetup* ops[2] = {&mod, &car};
    for (int i = 0; i < 2; ++i) {
        const OpSetup& o = *ops[i];
        chip.write(0x20 + offsets[i], (o.am << 7) | (o.vib << 6) | (o.egt << 5) | (o.ksr << 4) | o.mult);
        chip.write(0x40 + offsets[i], (o.ksl << 6) | o.tl);
        chip.write(0x60 + offsets[i], (o.ar << 4) | o.dr);
        chip.write(0x80 + offsets[i], (o.sl << 4) | o.rr);
        chip.write(0xE0 + offsets[i], o.ws);
    }
    chip.write(0xC0 + c, (fb << 1) | con);
}

void keyOn(OPL2& chip, int c, int fnum, int block) {
    chip.write(0xA0 + c, fnum & 0xFF);
    chip.write(0xB0 + c, 0x20 | (block << 2) | (fnum >> 8));
}

void keyOff(OPL2& chip, int c) { chip.write(0xB0 + c, chip.block()[c] << 2 | chip.fnum()[c] >> 8); }

// A held sine on channel c.
void sine(OPL2& chip, int c, int fnum, int block, const OpSetup& car = {}) {
    program(chip, c, kMuteModulator, car);
    keyOn(chip, c, fnum, block);
}

double expectedHz(int fnum, int block, int mult) {
    const double multiplier[16] = {0.5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 12, 12, 15, 15};
    return fnum * kRate * std::pow(2.0, block - 20) * multiplier[mult];
}

// Samples from a point on until the output stays exactly zero.
std::size_t samplesUntilSilence(std::span<const std::int16_t> s) {
    std::size_t last = 0;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (s[i] != 0) last = i + 1;
    return last;
}

} // namespace

TEST(OPL2Test, FreshChipIsSilentAndCountsTime) {
    OPL2 chip;
    std::vector<std::int16_t> out{7};
    chip.generate(0, out);
    EXPECT_EQ(out.size(), 1u);
    chip.generate(1001, out);
    ASSERT_EQ(out.size(), 1002u);
    for (std::size_t i = 1; i < out.size(); ++i) ASSERT_EQ(out[i], 0);
    EXPECT_EQ(out[0], 7); // appended, not replaced
    EXPECT_EQ(chip.n(), 1001);
    EXPECT_EQ(chip.egCounter(), 500);
    chip.generate(1, out);
    EXPECT_EQ(chip.egCounter(), 501); // sample 1001 is odd
}

TEST(OPL2Test, HeldNoteSoundsAtItsFrequency) {
    struct Case {
        int fnum, block, mult;
    };
    for (const Case& c : {Case{580, 4, 1}, Case{345, 0, 1}, Case{512, 2, 0}, Case{700, 5, 3}, Case{1023, 7, 1},
                          Case{200, 1, 15}, Case{300, 3, 10}}) {
        OPL2 chip;
        OpSetup car;
        car.mult = c.mult;
        sine(chip, 2, c.fnum, c.block, car);
        const auto s = render(chip, OPL2::rate);
        const double want = expectedHz(c.fnum, c.block, c.mult);
        EXPECT_NEAR(pitchHz(s), want, want * 0.005) << "fnum " << c.fnum << " block " << c.block << " mult " << c.mult;
    }
}

TEST(OPL2Test, CarrierLevelFollowsTotalLevel) {
    std::vector<int> peaks;
    for (int tl : {0, 8, 16, 32}) {
        OPL2 chip;
        sine(chip, 0, 580, 4, OpSetup{.tl = tl});
        peaks.push_back(peak(render(chip, 4000)));
    }
    EXPECT_GE(peaks[0], 4080); // full scale of one operator is about an eighth of the output range
    EXPECT_LE(peaks[0], 4096);
    // Each step of total level is 0.75 dB.
    EXPECT_NEAR(decibels(double(peaks[0]) / peaks[1]), 6.0, 0.2);
    EXPECT_NEAR(decibels(double(peaks[0]) / peaks[2]), 12.0, 0.2);
    EXPECT_NEAR(decibels(double(peaks[0]) / peaks[3]), 24.0, 0.3);
}

TEST(OPL2Test, NineAdditiveChannelsClampAtTheRangeEnds) {
    OPL2 chip;
    for (int c = 0; c < 9; ++c) {
        program(chip, c, OpSetup{}, OpSetup{}, 0, 1);
        keyOn(chip, c, 580, 4);
    }
    const auto s = render(chip, 2000);
    EXPECT_EQ(*std::max_element(s.begin(), s.end()), 32767);
    EXPECT_EQ(*std::min_element(s.begin(), s.end()), -32768);
}

TEST(OPL2Test, AttackRisesToFullLevelAndReleaseFallsToSilence) {
    OPL2 chip;
    sine(chip, 0, 580, 4, OpSetup{.ar = 6, .rr = 7});
    EXPECT_EQ(chip.ops()[1].state, OPL2::State::attack);
    const auto attack = render(chip, OPL2::rate / 2);
    const auto env = peakEnvelope(attack, 128);
    EXPECT_LT(env.front(), 100);
    EXPECT_GE(env.back(), 4080);
    for (std::size_t i = 1; i < env.size(); ++i) EXPECT_GE(env[i] + 1, env[i - 1]) << "window " << i;

    keyOff(chip, 0);
    const auto release = render(chip, OPL2::rate);
    const std::size_t end = samplesUntilSilence(release);
    EXPECT_GT(end, 1000u);
    EXPECT_LT(end, release.size() - 1000);
    EXPECT_TRUE(chip.ops()[1].silent());
    // The fall is even in decibels: the first and second quarters of it lose the same amount.
    const auto rel = peakEnvelope(release, 128);
    const std::size_t q = end / 128 / 4;
    const double first = decibels(rel[0] / rel[q]);
    const double second = decibels(rel[q] / rel[2 * q]);
    EXPECT_NEAR(first, second, 1.5);
    EXPECT_GT(first, 15.0);
}

TEST(OPL2Test, EachRateStepHalvesTheTime) {
    auto releaseTime = [](int rr) {
        OPL2 chip;
        sine(chip, 0, 580, 4, OpSetup{.rr = rr});
        render(chip, 100);
        keyOff(chip, 0);
        return double(samplesUntilSilence(render(chip, 4 * OPL2::rate)));
    };
    auto attackTime = [](int ar) {
        OPL2 chip;
        sine(chip, 0, 580, 4, OpSetup{.ar = ar});
        const auto s = render(chip, 2 * OPL2::rate);
        for (std::size_t i = 0; i < s.size(); ++i)
            if (s[i] >= 4000) return double(i);
        return 1e9;
    };
    EXPECT_NEAR(releaseTime(5) / releaseTime(6), 2.0, 0.2);
    EXPECT_NEAR(releaseTime(8) / releaseTime(9), 2.0, 0.2);
    EXPECT_NEAR(attackTime(6) / attackTime(7), 2.0, 0.3);
}

TEST(OPL2Test, KeyScaleRateShortensEnvelopesOfHighNotes) {
    auto releaseTime = [](bool ksr) {
        OPL2 chip;
        sine(chip, 0, 580, 6, OpSetup{.ksr = ksr, .rr = 5});
        render(chip, 100);
        keyOff(chip, 0);
        return double(samplesUntilSilence(render(chip, 4 * OPL2::rate)));
    };
    // Without ksr the rate rises by block/2 = 3, with it by 2*block = 12 quarter-octaves.
    EXPECT_NEAR(releaseTime(false) / releaseTime(true), std::pow(2.0, 9 / 4.0), 1.0);
}

TEST(OPL2Test, DecayStopsAtTheSustainLevel) {
    for (int sl : {4, 15}) {
        OPL2 chip;
        sine(chip, 0, 580, 4, OpSetup{.dr = 10, .sl = sl});
        render(chip, OPL2::rate);
        const double level = decibels(peak(render(chip, 4000)) / 4090.0);
        EXPECT_NEAR(level, -0.1875 * 16 * sl, 1.0) << "sl " << sl; // sl 15 is 45 dB down, not silence
        EXPECT_EQ(chip.ops()[1].state, OPL2::State::sustain);
    }
}

TEST(OPL2Test, WithoutSustainBitTheHeldNoteFadesAtTheReleaseRate) {
    OPL2 chip;
    sine(chip, 0, 580, 4, OpSetup{.egt = false, .dr = 12, .sl = 2, .rr = 8});
    const auto s = render(chip, 2 * OPL2::rate);
    EXPECT_LE(peak(std::span(s).last(1000)), 1);
    EXPECT_TRUE(chip.kon()[0]);
    EXPECT_EQ(chip.ops()[1].state, OPL2::State::sustain);
    EXPECT_EQ(chip.ops()[1].env, 511);
    EXPECT_FALSE(chip.ops()[1].silent());
}

TEST(OPL2Test, KeyOnAtFullAttackRateStartsAtFullLevel) {
    OPL2 chip;
    sine(chip, 0, 580, 4, OpSetup{.ar = 15});
    EXPECT_EQ(chip.ops()[1].env, 0);
    EXPECT_EQ(chip.ops()[1].state, OPL2::State::decay);
    const auto s = render(chip, 120); // a quarter period reaches the crest
    EXPECT_GE(peak(s), 4080);
}

TEST(OPL2Test, AttackRateZeroNeverSounds) {
    OPL2 chip;
    sine(chip, 0, 580, 4, OpSetup{.ar = 0});
    const auto s = render(chip, OPL2::rate);
    EXPECT_LE(peak(s), 1);
    EXPECT_EQ(chip.ops()[1].state, OPL2::State::attack);
    EXPECT_EQ(chip.ops()[1].env, 511);
}

TEST(OPL2Test, RepeatedKeyOnDoesNotRestartTheNote) {
    OPL2 chip;
    sine(chip, 0, 580, 4, OpSetup{.dr = 4, .sl = 8});
    render(chip, 5000);
    const OPL2::Op before = chip.ops()[1];
    keyOn(chip, 0, 580, 4);
    EXPECT_EQ(chip.ops()[1].phase, before.phase);
    EXPECT_EQ(chip.ops()[1].env, before.env);
    EXPECT_EQ(chip.ops()[1].state, before.state);
}

TEST(OPL2Test, UnmodelledRegistersChangeNothing) {
    auto play = [](bool extra) {
        OPL2 chip;
        sine(chip, 0, 580, 4, OpSetup{.ar = 12, .dr = 3, .sl = 5});
        sine(chip, 8, 400, 3);
        if (extra) {
            for (int r : {0x02, 0x03, 0x04, 0x08, 0x10, 0x26, 0x27, 0x36, 0x3F, 0x46, 0x5E, 0xA9, 0xAF, 0xB9, 0xC9, 0xF6,
                          0xFF, 0x100, 0x1B0, -1})
                chip.write(r, 0xFF);
            chip.write(0xBD, 0x3F); // rhythm bits with the depths left off
        }
        return render(chip, 20000);
    };
    EXPECT_EQ(play(false), play(true));
}

TEST(OPL2Test, WaveformsNeedWaveformSelect) {
    struct Case {
        bool wse;
        int ws;
        bool negative;     // has a negative half
        double zeroShare;  // share of samples that are exactly zero
    };
    for (const Case& c : {Case{false, 1, true, 0.0}, Case{true, 0, true, 0.0}, Case{true, 1, false, 0.5},
                          Case{true, 2, false, 0.0}, Case{true, 3, false, 0.5}}) {
        OPL2 chip;
        chip.write(0x01, c.wse ? 0x20 : 0x00);
        sine(chip, 0, 580, 4, OpSetup{.ws = c.ws});
        const auto s = render(chip, 10000);
        const int lowest = *std::min_element(s.begin(), s.end());
        const double zeros = double(std::count(s.begin(), s.end(), 0)) / double(s.size());
        EXPECT_EQ(lowest < -4000, c.negative) << "wse " << c.wse << " ws " << c.ws;
        if (!c.negative) {
            EXPECT_GE(lowest, 0);
        }
        EXPECT_NEAR(zeros, c.zeroShare, 0.05) << "wse " << c.wse << " ws " << c.ws;
        EXPECT_GE(peak(s), 4080);
    }
}

TEST(OPL2Test, KeyScaleLevelAttenuatesByOctave) {
    auto level = [](int ksl, int block) {
        OPL2 chip;
        sine(chip, 0, 580, block, OpSetup{.ksl = ksl});
        return double(peak(render(chip, 8000)));
    };
    // Key-scale base for F-number 580 at block 4: 4 * 58 - 32 * 4 = 104 steps of 0.1875 dB.
    EXPECT_NEAR(decibels(level(0, 4) / level(3, 4)), 19.5, 0.3);
    EXPECT_NEAR(decibels(level(0, 4) / level(1, 4)), 9.75, 0.3);
    EXPECT_NEAR(decibels(level(0, 4) / level(2, 4)), 4.875, 0.3);
    // One octave up adds 32 steps (6 dB) at the steepest setting; the lowest notes are not attenuated.
    EXPECT_NEAR(decibels(level(3, 4) / level(3, 5)), 6.0, 0.3);
    EXPECT_EQ(level(3, 0), level(0, 0));
}

TEST(OPL2Test, TremoloPeriodAndDepth) {
    for (bool deep : {true, false}) {
        OPL2 chip;
        chip.write(0xBD, deep ? 0x80 : 0x00);
        sine(chip, 0, 580, 4, OpSetup{.am = true});
        const auto s = render(chip, 2 * OPL2::rate);
        const auto env = peakEnvelope(s, 128);
        const double period = double(dominantPeriod(env, 40, 200)) * 128 / kRate;
        EXPECT_NEAR(1.0 / period, 3.7, 0.1) << "deep " << deep;
        const double depth = decibels(*std::max_element(env.begin(), env.end()) / *std::min_element(env.begin(), env.end()));
        EXPECT_NEAR(depth, deep ? 4.875 : 1.125, 0.3) << "deep " << deep;
    }
}

TEST(OPL2Test, VibratoPeriodAndDepth) {
    for (bool deep : {true, false}) {
        OPL2 chip;
        chip.write(0xBD, deep ? 0x40 : 0x00);
        sine(chip, 0, 1023, 3, OpSetup{.vib = true});
        const auto s = render(chip, 2 * OPL2::rate);
        const auto c = risingCrossings(s);
        // Six cycles a reading: shorter than one vibrato step, long enough to average out the crossing jitter.
        std::vector<double> hz;
        for (std::size_t i = 6; i < c.size(); ++i) hz.push_back(6 * kRate / (c[i] - c[i - 6]));
        const double centre = expectedHz(1023, 3, 1);
        const double meanPeriod = (c.back() - c.front()) / double(c.size() - 1);
        const double period = double(dominantPeriod(hz, 20, 150)) * meanPeriod / kRate;
        EXPECT_NEAR(1.0 / period, 6.07, 0.2) << "deep " << deep;
        const double up = *std::max_element(hz.begin(), hz.end()) / centre - 1;
        const double down = 1 - *std::min_element(hz.begin(), hz.end()) / centre;
        // Deep: 7/1023 of the F-number (about 12 cents); shallow: 3/1023.
        EXPECT_NEAR(up * 100, deep ? 0.684 : 0.293, 0.06) << "deep " << deep;
        EXPECT_NEAR(down * 100, deep ? 0.684 : 0.293, 0.06) << "deep " << deep;
    }
}

TEST(OPL2Test, ConnectionChoosesModulationOrMixing) {
    // Carrier at 440 Hz, modulator at twice that.
    const double f = expectedHz(580, 4, 1);
    auto play = [](int con, int fb, int modulatorLevel) {
        OPL2 chip;
        program(chip, 0, OpSetup{.mult = 2, .tl = modulatorLevel}, OpSetup{}, fb, con);
        keyOn(chip, 0, 580, 4);
        return render(chip, OPL2::rate / 2);
    };
    const auto mixed = play(1, 0, 8);
    EXPECT_NEAR(partial(mixed, f), 4090, 100);
    EXPECT_NEAR(partial(mixed, 2 * f), 2045, 100); // the modulator, 6 dB down
    EXPECT_LT(partial(mixed, 3 * f), 40);

    // A modulator 36 dB down gives a modulation index of about 0.4: sidebands at carrier ± modulator.
    const auto fm = play(0, 0, 48);
    EXPECT_GT(partial(fm, 3 * f), 500);
    EXPECT_LT(partial(fm, 2 * f), 100);
    EXPECT_NEAR(pitchHz(fm), f, f * 0.005);

    // Feedback bends the modulator's own sine: its overtones appear in the mix.
    const auto fed = play(1, 7, 8);
    EXPECT_GT(partial(fed, 4 * f), 200);
    EXPECT_LT(partial(mixed, 4 * f), 40);
}

TEST(OPL2Test, RhythmBitsDoNotChangeTheSound) {
    auto play = [](int bd) {
        OPL2 chip;
        chip.write(0xBD, bd);
        for (int c = 6; c < 9; ++c) sine(chip, c, 500 + 40 * c, 4);
        return render(chip, 10000);
    };
    EXPECT_EQ(play(0x00), play(0x20));
    EXPECT_EQ(play(0x00), play(0x3F));
}

TEST(OPL2Test, ChangesToASoundingNoteAreHeardAtOnce) {
    OPL2 chip;
    sine(chip, 0, 580, 4);
    render(chip, 2000);

    chip.write(0x43, 16); // carrier 12 dB down
    EXPECT_NEAR(decibels(4090.0 / peak(render(chip, 500))), 12.0, 0.3);

    chip.write(0xA0, 0xC8); // F-number 712
    EXPECT_NEAR(pitchHz(render(chip, OPL2::rate / 2)), expectedHz(712, 4, 1), expectedHz(712, 4, 1) * 0.005);

    chip.write(0x23, 0x22); // multiplier 2
    EXPECT_NEAR(pitchHz(render(chip, OPL2::rate / 2)), expectedHz(712, 4, 2), expectedHz(712, 4, 2) * 0.005);

    chip.write(0xE3, 1);
    EXPECT_LT(std::ranges::min(render(chip, 500)), -800); // still a sine: waveform select is off
    chip.write(0x01, 0x20);
    EXPECT_GE(std::ranges::min(render(chip, 500)), 0); // now the half sine

    chip.write(0x23, 0xA2); // tremolo on the carrier, shallow, then deep
    const auto shallow = peakEnvelope(render(chip, OPL2::rate / 2), 128);
    chip.write(0xBD, 0x80);
    const auto deep = peakEnvelope(render(chip, OPL2::rate / 2), 128);
    auto depth = [](const std::vector<double>& e) {
        return decibels(*std::max_element(e.begin(), e.end()) / *std::min_element(e.begin(), e.end()));
    };
    EXPECT_NEAR(depth(shallow), 1.125, 0.3);
    EXPECT_NEAR(depth(deep), 4.875, 0.3);

    chip.write(0xB0, 0x12); // key off with release rate 0: the note holds
    chip.write(0x83, 0x0F); // release rate 15: gone within a few milliseconds
    const auto tail = render(chip, 1000);
    EXPECT_EQ(peak(std::span(tail).last(500)), 0);
}

// Exact values from the chip's tables, so that a changed table row, envelope parity, attack step or feedback
// shift cannot pass unnoticed.
namespace {

std::vector<std::int16_t> samplesOf(OPL2& chip, int count) {
    std::vector<std::int16_t> s;
    chip.generate(count, s);
    return s;
}

} // namespace

TEST(OPL2Test, AttackReachesFullLevelAfterAnExactNumberOfSamples) {
    // Block 4 without key-scale rate: R = 4 × ar + 2.
    const std::vector<std::pair<int, int>> cases = {{6, 2946}, {10, 186}};
    for (const auto& [ar, samples] : cases) {
        OPL2 chip;
        sine(chip, 0, 580, 4, OpSetup{.ar = ar});
        samplesOf(chip, samples - 1);
        EXPECT_EQ(chip.ops()[1].state, OPL2::State::attack) << ar;
        EXPECT_GT(chip.ops()[1].env, 0) << ar;
        samplesOf(chip, 1);
        EXPECT_EQ(chip.ops()[1].state, OPL2::State::decay) << ar;
        EXPECT_EQ(chip.ops()[1].env, 0) << ar;
    }
}

TEST(OPL2Test, FirstSamplesOfAModulatorWithFeedback) {
    // An additive channel whose modulator sounds at full level; the carrier stays at its reset level.
    auto first = [](int fb) {
        OPL2 chip;
        program(chip, 0, OpSetup{}, kMuteModulator, fb, 1);
        keyOn(chip, 0, 580, 4);
        return samplesOf(chip, 16);
    };
    EXPECT_EQ(first(5), (std::vector<std::int16_t>{12, 238, 833, 2216, 4020, 1868, 2132, 3838, 1623, 2132, 3726, 1150,
                                                   2344, 3606, 363, 2896}));
    EXPECT_EQ(first(0), (std::vector<std::int16_t>{12, 238, 463, 686, 906, 1126, 1342, 1550, 1760, 1961, 2156, 2344,
                                                   2522, 2700, 2866, 3016}));
}

TEST(OPL2Test, EnvelopeStepsOnOddSamplesAtItsRate) {
    // Decay rate 9 at block 4: R = 38, one step every fourth envelope tick, and row 2 of the table skips the
    // first of each four steps.
    OPL2 chip;
    sine(chip, 0, 580, 4, OpSetup{.dr = 9, .sl = 15});
    std::vector<int> stepped;
    for (int i = 0; i < 64; ++i) {
        const int before = chip.ops()[1].env;
        samplesOf(chip, 1);
        if (chip.ops()[1].env != before) stepped.push_back(i);
    }
    EXPECT_EQ(stepped, (std::vector<int>{9, 17, 25, 41, 49, 57}));
}

TEST(OPL2Test, RateIncrementRows) {
    // At R = 46 every envelope tick steps by row 2 of the low table; at R = 54 by row 2 of the high table,
    // doubled.
    const std::vector<std::pair<int, std::vector<int>>> cases = {
        {11, {0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1}},
        {13, {2, 4, 2, 4, 2, 4, 2, 4, 2, 4, 2, 4, 2, 4, 2, 4}},
    };
    for (const auto& [dr, increments] : cases) {
        OPL2 chip;
        sine(chip, 0, 580, 4, OpSetup{.dr = dr, .sl = 15});
        std::vector<int> seen;
        for (std::size_t i = 0; i < increments.size(); ++i) {
            const int before = chip.ops()[1].env;
            samplesOf(chip, 2);
            seen.push_back(chip.ops()[1].env - before);
        }
        EXPECT_EQ(seen, increments) << dr;
    }
}
