#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include "core/audio/OPL2Stream.hpp"
#include "tests/core/audio/AudioMeasure.hpp"

using namespace tarnveil;
using namespace tarnveil::audiotest;
using Write = AdLibSequencer::Write;

namespace {

// A short tune on two channels: voice set-up at 0, notes and pitch changes at uneven samples,
// two writes of one register on one sample (the later must win).
std::vector<Write> tune() {
    std::vector<Write> w;
    auto add = [&](std::int64_t s, int r, int v) { w.push_back({s, std::uint8_t(r), std::uint8_t(v)}); };
    for (int c : {0, 1}) {
        add(0, 0x20 + modulatorOffset(c), 0x01);
        add(0, 0x40 + modulatorOffset(c), 0x20);
        add(0, 0x60 + modulatorOffset(c), 0xF4);
        add(0, 0x20 + carrierOffset(c), 0x21);
        add(0, 0x40 + carrierOffset(c), 0x00);
        add(0, 0x60 + carrierOffset(c), 0xF2);
        add(0, 0x80 + carrierOffset(c), 0x36);
    }
    add(0, 0xA0, 0x44);
    add(0, 0xB0, 0x32);
    add(777, 0xA1, 0x10);
    add(777, 0xA1, 0x80);
    add(777, 0xB1, 0x2D);
    add(1500, 0xB0, 0x12);
    add(1501, 0xA0, 0x99);
    add(1501, 0xB0, 0x31);
    add(4096, 0xB1, 0x0D);
    add(6000, 0xC0, 0x0E);
    return w;
}

// The same writes applied to a bare chip at exactly `pad` + their sample.
std::vector<float> reference(const std::vector<Write>& writes, std::int64_t pad, int total) {
    OPL2 chip;
    std::vector<std::int16_t> s;
    std::int64_t at = 0;
    for (const Write& w : writes) {
        const std::int64_t due = w.sample + pad;
        if (due > at) {
            chip.generate(int(due - at), s);
            at = due;
        }
        chip.write(w.reg, w.value);
    }
    chip.generate(int(total - at), s);
    std::vector<float> out;
    for (std::int16_t v : s) out.push_back(float(v) / 32768.0f);
    return out;
}

std::vector<float> renderInBlocks(OPL2Stream& stream, const std::vector<int>& blocks) {
    std::vector<float> out;
    for (int b : blocks) {
        const std::size_t at = out.size();
        out.resize(at + std::size_t(b));
        stream.render(out.data() + at, b);
    }
    return out;
}

} // namespace

TEST(OPL2StreamTest, WritesLandOnTheirSampleHoweverRenderingIsSplit) {
    constexpr int total = 9000;
    constexpr std::int64_t pad = 321;
    const auto want = reference(tune(), pad, total);

    std::mt19937 rng(5);
    std::vector<std::vector<int>> splits{{total}, {321, 1, 777, 1, 1, 3000, 4899}};
    std::vector<int> random;
    for (int left = total; left > 0;) {
        const int b = std::min(left, int(rng() % 700) + 1);
        random.push_back(b);
        left -= b;
    }
    splits.push_back(random);
    for (std::size_t i = 0; i < splits.size(); ++i) {
        OPL2Stream stream;
        stream.reset(pad);
        stream.push(tune());
        EXPECT_EQ(renderInBlocks(stream, splits[i]), want) << "split " << i;
        EXPECT_EQ(stream.clock(), total);
    }
}

TEST(OPL2StreamTest, ResetPadDelaysTheFirstWrite) {
    OPL2Stream stream;
    stream.reset(4617);
    std::vector<Write> w{{0, 0x23, 0x21}, {0, 0x63, 0xF0}, {0, 0x60, 0x00}, {0, 0xA0, 0x44}, {0, 0xB0, 0x32}};
    stream.push(w);
    const auto out = renderInBlocks(stream, {1000, 4000, 1000});
    for (int i = 0; i < 4617; ++i) ASSERT_EQ(out[i], 0.0f) << i;
    EXPECT_GT(out[4618], 0.0f);
}

TEST(OPL2StreamTest, LateWritesAreAppliedAtTheNextSegment) {
    OPL2Stream stream;
    stream.reset(0);
    renderInBlocks(stream, {500});
    stream.push({{100, 0x63, 0xF0}, {100, 0x23, 0x21}, {200, 0xA0, 0x44}, {200, 0xB0, 0x32}});
    const auto out = renderInBlocks(stream, {300});
    EXPECT_NE(out[1], 0.0f); // all four were due in the past: applied before the block's first sample
    EXPECT_EQ(stream.head(), 4u);
}

TEST(OPL2StreamTest, KeepUpMovesTheScheduleForwardOnly) {
    OPL2Stream stream;
    stream.reset(100);
    renderInBlocks(stream, {1000});
    stream.keepUp(950); // due at 1050, still ahead of the clock
    EXPECT_EQ(stream.pad(), 100);
    stream.keepUp(900); // due exactly at the clock: not behind
    EXPECT_EQ(stream.pad(), 100);
    stream.keepUp(400); // behind: lands `lead` after the clock
    EXPECT_EQ(stream.pad(), 1000 + 100 - 400);
    stream.keepUp(800);
    EXPECT_EQ(stream.pad(), 700);
}

TEST(OPL2StreamTest, EmptyPushAndEmptyQueue) {
    OPL2Stream stream;
    stream.reset(10);
    stream.push({});
    EXPECT_EQ(stream.queued(), 0u);
    const auto out = renderInBlocks(stream, {256, 0});
    EXPECT_EQ(out, std::vector<float>(256, 0.0f));
    EXPECT_EQ(stream.clock(), 256);
}

TEST(OPL2StreamTest, QueueIsCompactedOnlyPastManyAppliedWrites) {
    OPL2Stream stream;
    stream.reset(0);
    std::vector<Write> w;
    for (int i = 0; i < 6000; ++i) w.push_back({i, 0x08, 0x00});
    stream.push(w);
    renderInBlocks(stream, {4096});
    EXPECT_EQ(stream.head(), 4096u); // 4096 applied writes are kept
    EXPECT_EQ(stream.queued(), 6000u);
    renderInBlocks(stream, {1});
    EXPECT_EQ(stream.head(), 0u); // one more and the applied ones go
    EXPECT_EQ(stream.queued(), 6000u - 4097u);
    renderInBlocks(stream, {2000});
    EXPECT_EQ(stream.head(), 1903u); // the rest still land on their samples
}

TEST(OPL2StreamTest, OneThreadPushesWhileAnotherRenders) {
    constexpr int batches = 300;
    constexpr int batchSamples = 829; // about one driver step
    constexpr std::int64_t pad = 64;
    // Every batch keys a note with a new pitch, so a misplaced write would change the sound.
    std::vector<std::vector<Write>> plan;
    std::vector<Write> all;
    for (int b = 0; b < batches; ++b) {
        const std::int64_t s = std::int64_t(b) * batchSamples;
        std::vector<Write> batch{{s, 0x23, 0x21}, {s, 0x63, 0xF4}, {s, 0x60, 0x00},
                                 {s, 0xA0, std::uint8_t(b * 7)}, {s, 0xB0, std::uint8_t(0x30 | (b & 1) << 5)},
                                 {s + 300, 0xB0, 0x11}};
        plan.push_back(batch);
        all.insert(all.end(), batch.begin(), batch.end());
    }
    const int total = batches * batchSamples;
    const auto want = reference(all, pad, total);

    OPL2Stream stream;
    stream.reset(pad);
    // The game side stays about one batch ahead of the audio side, so pushes land while rendering runs;
    // the audio side never renders past what has been pushed, so the result is exact.
    std::atomic<int> pushed{0};
    std::atomic<int> rendered{0};
    std::thread game([&] {
        for (int b = 0; b < batches; ++b) {
            while (rendered.load(std::memory_order_acquire) < (b - 1) * batchSamples) std::this_thread::yield();
            stream.keepUp(plan[b].front().sample);
            stream.push(plan[b]);
            pushed.store(b + 1, std::memory_order_release);
        }
    });
    std::vector<float> got(total);
    std::mt19937 rng(9);
    int at = 0;
    while (at < total) {
        const int done = pushed.load(std::memory_order_acquire);
        const int ready = done == batches ? total : std::min(total, done * batchSamples + int(pad));
        if (ready <= at) {
            std::this_thread::yield();
            continue;
        }
        const int n = std::min(ready - at, int(rng() % 256) + 1);
        stream.render(got.data() + at, n);
        at += n;
        rendered.store(at, std::memory_order_release);
    }
    game.join();
    EXPECT_EQ(got, want);
    EXPECT_EQ(stream.pad(), pad);
}
