#include <gtest/gtest.h>

#include "core/script/ScriptVM.hpp"
#include "core/world/World.hpp"
#include "host/AudioScheduler.hpp"
#include "tests/core/audio/MusicArchive.hpp"
#include "tests/support/HostFakes.hpp"
#include "demo/TempGameFolder.hpp"
#include "tests/support/WorldFixture.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;
using Message = RecordingSynth::Message;

namespace {

constexpr double lead = 0.09287981859410431;

std::vector<Message> allNotesOff() {
    std::vector<Message> messages;
    for (std::uint8_t c = 0; c < 16; ++c) messages.push_back({{static_cast<std::uint8_t>(0xB0 | c), 123, 0}, lead});
    return messages;
}

// A running small game, a folder with the test music archive and a scheduler with recording fakes.
struct Audio {
    RunningGame game = RunningGame::start();
    TempGameFolder music{false};
    std::shared_ptr<RecordingSynth> synth = std::make_shared<RecordingSynth>();
    std::shared_ptr<RecordingLog> log = std::make_shared<RecordingLog>();
    AudioScheduler scheduler{synth, log};

    Audio() { music.write("MUSIC/MUSIC.FLX", tarnveil::audiotest::MusicArchive().build()); }
    World& world() { return *game.world; }
    void request(std::int64_t tick, ScriptValue value) { world().musicLog.push_back({tick, std::move(value)}); }
    std::vector<Message> take() { return std::exchange(synth->messages, {}); }
};

bool isNoteOn(const Message& m) { return (m.bytes[0] & 0xF0) == 0x90 && m.bytes.size() > 2 && m.bytes[2] > 0; }

} // namespace

TEST(AudioSchedulerTest, NewGameResetsTheEnginesAndLoadsTheMusic) {
    Audio a;
    EXPECT_EQ(a.scheduler.device(), MusicArrangement::generalMIDI);
    a.scheduler.newGame(a.music.folder(), 80, MusicArrangement::generalMIDI);
    EXPECT_EQ(a.take(), allNotesOff());
    EXPECT_EQ(a.scheduler.opl().pad(), AudioScheduler::oplPad);
    EXPECT_TRUE(a.scheduler.musicLoaded());
    EXPECT_FALSE(a.scheduler.adlibLoaded());
    EXPECT_TRUE(a.log->lines.empty());

    a.scheduler.newGame(a.music.folder(), 80, std::nullopt);
    EXPECT_EQ(a.take(), allNotesOff());
    EXPECT_FALSE(a.scheduler.musicLoaded()) << "no device, no music";

    a.scheduler.stop();
    EXPECT_EQ(a.take(), allNotesOff());
    EXPECT_EQ(a.scheduler.opl().pad(), 0);
}

TEST(AudioSchedulerTest, WithoutMusicEffectsStillPlay) {
    Audio a;
    TempGameFolder silent(false);
    a.scheduler.newGame(silent.folder(), 100, MusicArrangement::generalMIDI);
    ASSERT_EQ(a.log->lines.size(), 1u);
    EXPECT_EQ(a.log->lines[0], "error audio: music load failed: MUSIC/MUSIC.FLX not found in " + silent.path().string());
    EXPECT_FALSE(a.scheduler.musicLoaded());

    a.world().soundLog.push_back({3, 0, "DOOR", 200, 0, 7});
    a.request(3, ScriptValue(2));
    a.take();
    a.scheduler.sync(a.world());
    EXPECT_EQ(a.log->lines.back(), "info audio: voice tick 3 #0 DOOR vol 200 pitch 0 handle 7");
    EXPECT_EQ(a.scheduler.logged(), 1u);
    EXPECT_EQ(a.scheduler.musicLogged(), 1u) << "requests without music are counted as fed";
    EXPECT_TRUE(a.take().empty());
}

TEST(AudioSchedulerTest, GeneralMIDIMessagesAreStampedAheadOfNow) {
    Audio a;
    a.scheduler.newGame(a.music.folder(), 100, MusicArrangement::generalMIDI);
    a.take();
    a.game.vm->tick = 3;
    a.request(0, ScriptValue(5));
    a.request(1, ScriptValue("five"));
    a.scheduler.sync(a.world());
    const auto sent = a.take();
    ASSERT_FALSE(sent.empty());
    bool noteOn = false;
    for (const auto& m : sent) {
        EXPECT_GE(m.bytes.size(), 2u);
        EXPECT_GE(m.delay, 0.0);
        EXPECT_LE(m.delay, lead + 1e-12);
        if (isNoteOn(m)) {
            EXPECT_EQ(m.bytes[1], 5) << "the song whose note is its number";
            noteOn = true;
        }
    }
    EXPECT_TRUE(noteOn);
    EXPECT_EQ(a.scheduler.musicLogged(), 2u);

    // Only what was added since is fed; a World with shorter logs (no newGame for it) feeds nothing.
    a.scheduler.sync(a.world());
    for (const auto& m : a.take()) EXPECT_FALSE(isNoteOn(m));
    a.world().musicLog.clear();
    a.world().soundLog.clear();
    a.scheduler.sync(a.world());
    EXPECT_EQ(a.scheduler.musicLogged(), 0u);
    EXPECT_EQ(a.scheduler.logged(), 0u);
}

TEST(AudioSchedulerTest, OnOneTickTheRequestGoesBeforeTheVolume) {
    // Music starts silent: a request alone is only remembered, and raising the volume plays the last song asked
    // for (song 4 when none was), so the order of the two shows in what plays.
    Audio a;
    a.scheduler.newGame(a.music.folder(), 0, MusicArrangement::generalMIDI);
    a.take();
    a.game.vm->tick = 9;
    a.request(6, ScriptValue(5));
    a.world().musicVolLog.push_back({6, 80});
    a.scheduler.sync(a.world());
    std::vector<std::vector<std::uint8_t>> got;
    for (const auto& m : a.take()) got.push_back(m.bytes);

    // The same two calls straight on a sequencer, in both orders: only one of them matches.
    auto direct = [&](bool requestFirst) {
        MusicSequencer music(tarnveil::audiotest::MusicArchive().library(), 0);
        const double at = 6 * (1.0 / 30);
        if (requestFirst) music.request(5, at);
        music.setVolume(80, at);
        if (!requestFirst) music.request(5, at);
        std::vector<std::vector<std::uint8_t>> bytes;
        for (const auto& event : music.advance(9 * (1.0 / 30)))
            if (event.bytes.size() >= 2) bytes.push_back(event.bytes);
        return bytes;
    };
    ASSERT_NE(direct(true), direct(false));
    EXPECT_EQ(got, direct(true));
}

TEST(AudioSchedulerTest, ChangingTheMusicDevice) {
    Audio a;
    // Before a game only the device is remembered.
    a.scheduler.setMusicDevice(MusicArrangement::adlib, &a.world());
    EXPECT_EQ(a.scheduler.device(), MusicArrangement::adlib);
    EXPECT_TRUE(a.take().empty());
    EXPECT_FALSE(a.scheduler.musicLoaded());

    a.scheduler.newGame(a.music.folder(), 100, MusicArrangement::adlib);
    ASSERT_TRUE(a.scheduler.adlibLoaded()) << a.log->lines.size();
    a.take();
    a.scheduler.setMusicDevice(MusicArrangement::adlib, &a.world());
    EXPECT_TRUE(a.take().empty()) << "the same device changes nothing";

    // AdLib music goes to the chip: the first write keeps the stream up, then all are queued.
    a.request(0, ScriptValue(5));
    a.game.vm->tick = 2;
    a.scheduler.sync(a.world());
    EXPECT_TRUE(a.take().empty());
    const std::size_t queued = a.scheduler.opl().queued();
    EXPECT_GT(queued, 0u);

    // Leaving AdLib keys off its nine channels; the new device hears the whole history up to now.
    a.game.vm->tick = 60;
    a.scheduler.setMusicDevice(MusicArrangement::generalMIDI, &a.world());
    EXPECT_EQ(a.scheduler.opl().queued(), queued + 9);
    auto sent = a.take();
    ASSERT_GE(sent.size(), 16u);
    EXPECT_EQ(std::vector<Message>(sent.begin(), sent.begin() + 16), allNotesOff());
    bool replayed = false;
    for (auto m = sent.begin() + 16; m != sent.end(); ++m) {
        EXPECT_FALSE(isNoteOn(*m)) << "a note-on before the replay point";
        EXPECT_EQ(m->delay, 0.0) << "already due";
        replayed = true;
    }
    EXPECT_TRUE(replayed);
    EXPECT_EQ(a.scheduler.musicLogged(), 1u);

    // Later note-ons are sent again.
    a.request(60, ScriptValue(7));
    a.scheduler.sync(a.world());
    sent = a.take();
    EXPECT_TRUE(std::any_of(sent.begin(), sent.end(), isNoteOn));

    a.scheduler.setMusicDevice(std::nullopt, &a.world());
    EXPECT_EQ(a.take(), allNotesOff());
    EXPECT_FALSE(a.scheduler.musicLoaded());
}
