#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include "core/audio/MasterVolume.hpp"
#include "core/audio/SoundMixer.hpp"
#include "demo/SoundBankWriter.hpp"

using namespace tarnveil;

namespace sound_mixer_test {

using tarnveil::fixtures::SoundBankWriter;
using tarnveil::fixtures::TempGameFolder;

namespace {

SoundSample sampleAt(std::int64_t rate, std::int64_t loopStart = 0, std::int64_t loopEnd = 0) {
    SoundSample s;
    s.rate = rate;
    s.loopStart = loopStart;
    s.loopEnd = loopEnd;
    return s;
}

std::vector<std::int16_t> render(SoundMixer& m, std::size_t n) {
    std::vector<std::int16_t> out(n);
    m.render(out);
    return out;
}

// What one voice of frame value v contributes at a volume after the level table.
std::int16_t level(double v, double volume) {
    return static_cast<std::int16_t>(std::nearbyint(v * 256 * volume / 255));
}

// Frames that tell their own index apart from their neighbours'.
std::vector<std::int8_t> indexedFrames(std::size_t n) {
    std::vector<std::int8_t> pcm(n);
    for (std::size_t i = 0; i < n; ++i) pcm[i] = static_cast<std::int8_t>(int(i * 7 % 250) - 125);
    return pcm;
}

} // namespace

TEST(MasterVolumeTest, Tables) {
    EXPECT_EQ(MasterVolume::table(100)[255], 254);
    EXPECT_EQ(MasterVolume::table(50)[255], 126);
    EXPECT_EQ(MasterVolume::table(100)[100], 99);
    EXPECT_EQ(MasterVolume::table(250), MasterVolume::table(100));
    EXPECT_EQ(MasterVolume::table(std::numeric_limits<std::int64_t>::max()), MasterVolume::table(100));
    for (std::int64_t silent : {0, -5}) EXPECT_EQ(MasterVolume::table(silent), std::vector<int>(256, 0));
    EXPECT_EQ(MasterVolume::table(1)[255], 1); // 255 / 100 = 2: 255 * 2 >> 8
}

TEST(SoundMixerTest, SoundsStartAtTheirTicksSample) {
    struct Case {
        std::int64_t origin, tick, start;
    };
    for (const Case& c :
         std::vector<Case>{{0, 0, 0}, {0, 1, 735}, {2048, 30, 2048 + 22050}, {-735, 3, 1470}}) {
        SoundMixer m(c.origin);
        m.play(sampleAt(22050), std::vector<std::int8_t>(100, 100), c.tick, 255, 0, 1, false);
        const auto out = render(m, std::size_t(c.start + 50));
        if (c.start > 0) {
            EXPECT_EQ(out[std::size_t(c.start - 1)], 0) << c.origin << " " << c.tick;
        }
        EXPECT_EQ(out[std::size_t(c.start)], 25500) << c.origin << " " << c.tick;
        EXPECT_EQ(m.playhead(), c.start + 50);
    }
}

TEST(SoundMixerTest, KeepUpMovesOnlyLateTicks) {
    SoundMixer m(0);
    render(m, 100000);
    m.keepUp(200, 2048); // 147000 lies ahead: nothing changes
    m.keepUp(10, 2048);  // 7350 has played: tick 10 now sounds at 100000 + 2048
    m.play(sampleAt(22050), std::vector<std::int8_t>(10, 100), 10, 255, 0, 1, false);
    const auto out = render(m, 2100);
    EXPECT_EQ(out[2047], 0);
    EXPECT_EQ(out[2048], 25500);

    m.reset(100); // tick 0 plays 100 samples from now
    m.play(sampleAt(22050), std::vector<std::int8_t>(10, 100), 0, 255, 0, 1, false);
    const auto again = render(m, 200);
    EXPECT_EQ(again[99], 0);
    EXPECT_EQ(again[100], 25500);
}

TEST(SoundMixerTest, PitchSetsTheStepThroughTheFrames) {
    // 11025 Hz plays half a frame per output sample, interpolated; past the last frame the voice is done.
    SoundMixer m(0);
    m.play(sampleAt(11025), {0, 100, -100}, 0, 255, 0, 1, false);
    auto out = render(m, 8);
    EXPECT_EQ(out, (std::vector<std::int16_t>{0, level(50, 254), 25500, level(0, 254), -25500, 0, 0, 0}));

    // Pitch at or above the rate leaves 1 Hz: 1/22050 frame per sample.
    for (std::int64_t pitch : {11025, 40000}) {
        SoundMixer slow(0);
        slow.play(sampleAt(11025), {0, 100}, 0, 255, 0 + pitch, 1, false);
        out = render(slow, 22051);
        EXPECT_EQ(out[11025], level(50, 254));
        EXPECT_EQ(out[22050], 25500);
    }

    // Fewer than two frames: no voice at all.
    SoundMixer none(0);
    none.play(sampleAt(22050), {100}, 0, 255, 0, 1, false);
    EXPECT_EQ(render(none, 4), std::vector<std::int16_t>(4, 0));
}

TEST(SoundMixerTest, LoopsWrapAndPlayOutAfterRelease) {
    const auto pcm = indexedFrames(1000);
    auto frame = [&](std::size_t i) { return level(pcm[i], 254); };

    SoundMixer m(0);
    m.play(sampleAt(22050, 100, 200), pcm, 0, 255, 0, 7, true);
    m.release(7, 1); // output sample 735: the loop is at frame 135
    const auto out = render(m, 1700);
    struct Case {
        std::size_t sample, frame;
    };
    for (const Case& c : std::vector<Case>{
             {99, 99}, {199, 199}, {200, 100}, {250, 150}, {734, 134}, {735, 135}, {736, 136}, {1599, 999}})
        EXPECT_EQ(out[c.sample], frame(c.frame)) << c.sample;
    EXPECT_EQ(out[1600], 0); // played out: the voice is gone
    EXPECT_EQ(render(m, 10), std::vector<std::int16_t>(10, 0));

    // Never released, it loops for good; a looped sample without a loop range plays once.
    SoundMixer forever(0);
    forever.play(sampleAt(22050, 100, 200), pcm, 0, 255, 0, 7, true);
    forever.play(sampleAt(22050), {100, 100}, 0, 255, 0, 8, true);
    const auto long_ = render(forever, 5001);
    EXPECT_EQ(long_[0], frame(0) + 25500);
    EXPECT_EQ(long_[2], frame(2));
    EXPECT_EQ(long_[5000], frame(100));
}

TEST(SoundMixerTest, VolumeChangesRampOverThePreviousTick) {
    const std::vector<std::int8_t> flat(20000, 100);
    SoundMixer m(0);
    m.play(sampleAt(22050), flat, 0, 100, 0, 3, false); // start volume 99 after the table
    m.setVolume(3, 10, 200);                            // 199: points (0, 99), (0.3, 99), (1/3, 199)
    const auto out = render(m, 8000);
    EXPECT_EQ(out[0], level(100, 99));
    EXPECT_EQ(out[6615], level(100, 99)); // 0.3 s
    EXPECT_NEAR(out[6615 + 367], level(100, 99 + 100 * 367.0 / 735), 1);
    EXPECT_EQ(out[7350], level(100, 199));
    EXPECT_EQ(out[7999], level(100, 199));

    // keepUp moving the origin on puts envelope time back behind the ramp: the level holds, then ramps again.
    SoundMixer moved(0);
    moved.play(sampleAt(22050), flat, 0, 100, 0, 3, false);
    moved.setVolume(3, 10, 200);
    render(moved, 7000); // inside the ramp
    moved.keepUp(1, 0);  // origin 7000 - 735: now sample 7000 is 1/30 s
    const auto after = render(moved, 7000);
    EXPECT_EQ(after[0], level(100, 99));
    EXPECT_EQ(after[6615 - 735 - 1], level(100, 99));
    EXPECT_EQ(after[6265 + 7350 - 7000], level(100, 199));

    // A second change in the same tick only replaces the target.
    SoundMixer twice(0);
    twice.play(sampleAt(22050), flat, 0, 100, 0, 3, false);
    twice.setVolume(3, 10, 200);
    twice.setVolume(3, 10, 50);
    EXPECT_EQ(render(twice, 7351)[7350], level(100, 49));

    // The most recent voice of a handle is the one changed; an unknown handle changes nothing.
    SoundMixer pair(0);
    pair.play(sampleAt(22050), flat, 0, 255, 0, 4, false);
    pair.play(sampleAt(22050), flat, 0, 255, 0, 4, false);
    pair.setVolume(4, 0, 0);
    pair.setVolume(99, 0, 0);
    EXPECT_EQ(render(pair, 1)[0], 25500);
}

TEST(SoundMixerTest, EffectLevelsApplyFromTheirTick) {
    const std::vector<std::int8_t> flat(10000, 100);
    SoundMixer m(0);
    m.setLevel(0, 50); // replaces the starting entry
    m.setLevel(5, 0);  // later sounds are silent
    m.play(sampleAt(22050), flat, 0, 255, 0, 1, false);
    m.play(sampleAt(22050), flat, 4, 255, 0, 2, false);
    m.play(sampleAt(22050), flat, 5, 255, 0, 3, false);
    const auto out = render(m, 4000);
    EXPECT_EQ(out[0], level(100, 126));
    EXPECT_EQ(out[4 * 735], 2 * level(100, 126) + 1); // two voices summed before rounding
    EXPECT_EQ(out[5 * 735], out[4 * 735]);
}

TEST(SoundMixerTest, OutputIsClampedAndRoundedToEven) {
    SoundMixer one(0);
    one.play(sampleAt(22050), {127, 127}, 0, 255, 0, 1, false);
    EXPECT_EQ(render(one, 1)[0], 32385); // 32384.50...

    SoundMixer loud(0);
    for (int h = 1; h <= 2; ++h) loud.play(sampleAt(22050), {127, -128}, 0, 255, 0, h, false);
    const auto out = render(loud, 2);
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[1], -32768);
}

TEST(SoundMixerTest, RateChangesStopsAndNegativeRates) {
    const auto pcm = indexedFrames(3000);
    SoundMixer m(0);
    m.play(sampleAt(22050), pcm, 0, 255, 0, 1, false);
    m.setRate(1, 1, 44100); // from sample 735 two frames per sample
    m.stop(1, 2);           // cut off at 1470
    const auto out = render(m, 1500);
    EXPECT_EQ(out[734], level(pcm[734], 254));
    EXPECT_EQ(out[735], level(pcm[735], 254));
    EXPECT_EQ(out[736], level(pcm[737], 254));
    EXPECT_EQ(out[1469], level(pcm[735 + 2 * 734], 254));
    EXPECT_EQ(out[1470], 0);

    // Run backwards past frame 0 the voice is silent, never read before its data.
    const std::vector<std::int8_t> ramp{10, 20, 30, 40};
    SoundMixer back(0);
    back.play(sampleAt(22050), ramp, 0, 255, 0, 1, false);
    back.setRate(1, 0, -22050);
    back.play(sampleAt(22050, 1, 3), ramp, 0, 255, 0, 2, true);
    back.setRate(2, 0, -44100);
    const auto rev = render(back, 3000);
    EXPECT_EQ(rev[0], level(10, 254) * 2);
    EXPECT_EQ(rev[1], 0); // both at negative positions: silent
    EXPECT_EQ(rev[2999], 0);
}

TEST(SoundMixerTest, AStoppedVoiceIsGoneWithTheBlockThatReachesItsEnd) {
    // Two voices of one handle: a loop that plays on, and a later one cut off at sample 735.
    const auto pcm = indexedFrames(3000);
    SoundMixer m(0);
    m.play(sampleAt(22050, 100, 200), pcm, 0, 255, 0, 1, true);
    m.play(sampleAt(22050), pcm, 0, 255, 0, 1, false);
    m.stop(1, 1);
    const auto first = render(m, 735); // ends exactly at the cut
    EXPECT_EQ(first[734], level(pcm[134], 254) + level(pcm[734], 254));
    // The cut voice is finished, so the next stop of the handle reaches the loop.
    m.stop(1, 2);
    const auto second = render(m, 1000);
    EXPECT_EQ(second[0], level(pcm[135], 254));
    EXPECT_EQ(second[734], level(pcm[169], 254));
    EXPECT_EQ(std::count(second.begin() + 735, second.end(), 0), 265);
}

namespace {

struct Logs {
    std::vector<SoundEvent> log;
    std::vector<SoundVolumeChange> volumes;
    std::vector<SoundRateChange> rates;
    std::vector<SoundTickHandle> stops;
    std::vector<SfxLevel> sfx{{0, 100}};
    std::vector<SoundTickHandle> releases;
    SoundHandleSet loops;
    SoundLogView view() const { return {log, volumes, rates, stops, sfx, releases, &loops}; }
};

SoundBank syntheticBank() {
    TempGameFolder tmp;
    SoundBankWriter w;
    w.add("FLAT", std::vector<std::int8_t>(5000, 100), 22050);
    w.add("LOOP", indexedFrames(1000), 22050, 100, 100);
    w.add("ONE", {100}, 22050);
    SoundBankWriter::Sample stub;
    stub.raw = Bytes{200, 0, 0, 0};
    w.samples.push_back(stub);
    w.writeTo(tmp);
    return SoundBank(tmp.folder(), "E");
}

} // namespace

TEST(SoundMixerTest, SyncFeedsEachLogEntryOnce) {
    const SoundBank bank = syntheticBank();
    Logs logs;
    logs.log = {{0, 0, "FLAT", 255, 0, 1}, {0, -1, "", 255, 0, 2}, {0, 99, "", 255, 0, 3},
                {0, 2, "ONE", 255, 0, 4},  {0, 3, "", 255, 0, 5},  {1, 1, "LOOP", 255, 0, 6}};
    logs.loops = {6};
    logs.sfx.push_back({1, 50}); // the loop starts at tick 1 and takes the new level
    logs.stops = {{2, 1}};
    logs.releases = {{2, 6}};

    SoundMixer m(0);
    m.sync(logs.view(), bank);
    m.sync(logs.view(), bank); // nothing new: nothing doubles
    const auto pcm = bank.pcm(1);
    const auto out = render(m, 3000);
    EXPECT_EQ(out[0], 25500);
    EXPECT_EQ(out[735 + 250], 25500 + level(pcm[150], 126));
    EXPECT_EQ(out[1470], level(pcm[135], 126)); // stopped FLAT; the loop released at its frame 135
    EXPECT_EQ(out[1470 + 864], level(pcm[999], 126));
    EXPECT_EQ(out[1470 + 865], 0);

    // New entries after a sync are fed by the next one.
    logs.log.push_back({100, 0, "FLAT", 255, 0, 9});
    logs.volumes.push_back({100, 9, 100});
    m.sync(logs.view(), bank);
    const auto later = render(m, 100 * 735 - 3000 + 1);
    EXPECT_EQ(later.back(), level(100, 49));

    // Offline: the same logs mixed from the start.
    const auto mixed = SoundMixer::mix(logs.view(), bank, 101);
    ASSERT_EQ(mixed.size(), 101u * 735);
    EXPECT_EQ(std::vector<std::int16_t>(mixed.begin(), mixed.begin() + 3000), out);
    EXPECT_EQ(mixed[100 * 735], level(100, 49));
    EXPECT_TRUE(SoundMixer::mix(logs.view(), bank, 0).empty());
}

TEST(SoundMixerTest, GameAndAudioThreadsShareTheMixer) {
    const SoundBank bank = syntheticBank();
    auto mixer = std::make_shared<SoundMixer>(0);
    std::atomic<bool> done{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        std::vector<std::int16_t> block(256);
        while (!done.load() || blocks.load() < 50) {
            mixer->render(block);
            blocks.fetch_add(1);
            std::this_thread::yield(); // a real device asks once per block, not in a tight loop
        }
    });

    Logs logs;
    for (std::int64_t tick = 0; tick < 600; ++tick) {
        const std::int64_t handle = tick + 1;
        logs.log.push_back({tick, tick % 2, "", 200, tick % 7 * 100, handle});
        if (tick % 2) logs.loops.insert(handle);
        logs.volumes.push_back({tick, handle - 1, tick % 256});
        logs.rates.push_back({tick, handle - 2, 11025 + tick});
        logs.releases.push_back({tick, handle - 3});
        logs.stops.push_back({tick, handle - 5});
        if (tick % 50 == 0) logs.sfx.push_back({tick, 100 - tick / 10});
        mixer->keepUp(tick, 2048);
        mixer->sync(logs.view(), bank);
        mixer->play(bank.samples[0], bank.pcm(0), tick, 255, 0, -handle, false);
        mixer->stop(-handle, tick + 1);
        if (tick == 300) mixer->reset(2048);
    }
    done.store(true);
    audio.join();
    EXPECT_EQ(mixer->playhead(), std::int64_t(blocks.load()) * 256);
}

} // namespace sound_mixer_test
