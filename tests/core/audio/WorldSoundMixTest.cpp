/*
 * Runs a small scripted game with sound and checks the samples mixed from the world's sound logs.
 * A Session couples one game with the noise script, its tick() advances script and world together,
 * and view() gives the mixer the logs gathered so far. One test runs two sessions side by side and
 * wants equal logs and equal offline mixes. The other feeds a live mixer after each tick, renders
 * in uneven blocks, and wants the offline mix sample for sample behind a silent lead.
 */
#include <gtest/gtest.h>

#include <random>

#include "core/audio/SoundBank.hpp"
#include "core/audio/SoundEffects.hpp"
#include "core/audio/SoundMixer.hpp"
#include "demo/ScriptTokenizer.hpp"
#include "tests/support/WorldFixture.hpp"

using namespace tarnveil;

namespace world_sound_mix_test {

using namespace tarnveil::fixtures;

namespace {

// Effects placed at GUARD1, an ambient loop released and stopped, speech, statements and both ramps, under the
// room's and the camera's ambience.
const char* const kNoise = "{NOISE\n"
                           "~0 = SOUND \"_LONG\" 200\n"
                           "WAIT 3\n"
                           "~1 = AMBIENT \"_HUM\" 180\n"
                           "WAIT 2\n"
                           "SETVOLUME ~1 90\n"
                           "ADDTOPITCH ~1 1000\n"
                           "~2 = MODIFYVOLUMEOVERTIME ~0 200 20 30\n"
                           "WAIT 5\n"
                           "~3 = SUBTITLE \"_SPEECH\" 0 \"Hello there\"\n"
                           "WAIT 10\n"
                           "STOPAMBIENT ~1\n"
                           "~4 = SOUND \"_DOOR\"\n"
                           "WAIT 4\n"
                           "~5 = SOUND 2 255 3000\n"
                           "SETPITCH ~5 8000\n"
                           "~6 = MODIFYPITCHOVERTIME ~5 2000 20\n"
                           "WAIT 25\n"
                           "STOPALLSOUNDS\n"
                           "~7 = AMBIENT \"_HUM\" 100\n"
                           "WAIT 10\n"
                           "STOPSOUND ~7\n"
                           "}\n";

// The script's WAITs add up to 59 ticks (3+2+5+10+4+25+10), so the run goes well past its last
// statement.
constexpr std::int64_t kTicks = 120;
// Counted in samples, not ticks: at 735 samples a tick it is a little under three ticks.
constexpr std::int64_t kLead = 2048; // the host's lead of the mixer over the game

// The member game has to stay declared before world, because members initialise in that order and
// world refers into game.
struct Session {
    RunningGame game = RunningGame::start(GameBuilder::smallGame().withSoundSide());
    World& world = *game.world;

    Session() {
        game.vm->load(decodeScriptText(kNoise, ScriptSymbols()));
        world.camera = "CAM1";
        world.ambientPending = true;
        ScriptContext context;
        context.curFig = "GUARD1";
        game.vm->spawn(ScriptValue("NOISE"), {}, context, true, "level");
    }
    void tick() {
        game.vm->tickOnce();
        world.step();
    }
    // The braces fill the view by position. Stops and releases have the same element type, so
    // swapping them would still compile. The view points into this world and must not outlive the
    // Session.
    SoundLogView view() const {
        return {world.soundLog,  world.soundVolumes,  world.soundRates, world.soundStops,
                world.sfxLog,    world.soundReleases, &world.soundLoops};
    }
};

} // namespace

TEST(WorldSoundMixTest, TheScriptedGameSoundsTheSameEveryTime) {
    Session a, b;
    for (std::int64_t t = 0; t < kTicks; ++t) {
        a.tick();
        b.tick();
    }
    // The streamed front() is evaluated only when the check fails, so an empty list is never read.
    EXPECT_TRUE(a.world.warnings.empty()) << a.world.warnings.front();
    // Six sounds come from the script (four effects and ambients by name, one by number, one
    // speech) and two from the room's and camera's ambience. These minimums keep the comparisons
    // below from passing on empty logs.
    EXPECT_GE(a.world.soundLog.size(), 8u);
    EXPECT_FALSE(a.world.soundRates.empty());
    EXPECT_FALSE(a.world.soundReleases.empty());
    EXPECT_EQ(a.world.soundLog, b.world.soundLog);
    EXPECT_EQ(a.world.soundVolumes, b.world.soundVolumes);
    EXPECT_EQ(a.world.soundRates, b.world.soundRates);
    EXPECT_EQ(a.world.soundStops, b.world.soundStops);
    EXPECT_EQ(a.world.soundReleases, b.world.soundReleases);
    EXPECT_EQ(a.world.subtitleLog, b.world.subtitleLog);
    const auto bank = soundBank(a.world);
    const auto mix = SoundMixer::mix(a.view(), *bank, kTicks);
    EXPECT_EQ(mix, SoundMixer::mix(b.view(), *soundBank(b.world), kTicks));
    EXPECT_TRUE(std::any_of(mix.begin(), mix.end(), [](std::int16_t s) { return s != 0; }));
}

TEST(WorldSoundMixTest, FedTickByTickTheMixerPlaysTheOfflineMixAfterTheLead) {
    Session s;
    const auto bank = soundBank(s.world);
    SoundMixer mixer(0);
    mixer.reset(kLead);
    std::mt19937 random(7);
    std::vector<std::int16_t> played;
    // Renders until exactly target samples have been played. Random block sizes make blocks start
    // and end anywhere within a tick, and the fixed seed repeats them on each run.
    auto renderUpTo = [&](std::int64_t target) {
        while (static_cast<std::int64_t>(played.size()) < target) {
            const auto left = target - static_cast<std::int64_t>(played.size());
            const auto n = std::min<std::int64_t>(left, std::uniform_int_distribution<std::int64_t>(1, 1500)(random));
            std::vector<std::int16_t> block(static_cast<std::size_t>(n));
            mixer.render(block);
            played.insert(played.end(), block.begin(), block.end());
        }
    };
    for (std::int64_t t = 0; t < kTicks; ++t) {
        s.tick();
        const std::int64_t tick = s.game.vm->tick;
        mixer.keepUp(tick, kLead);
        // The logs must reach the mixer before rendering goes on. Rendering stops at tick *
        // samplesPerTick, still kLead samples short of where this tick's sounds are due.
        mixer.sync(s.view(), *bank);
        // The device plays on in real time: the game's tick is now, its sounds kLead samples later.
        renderUpTo(tick * SoundMixer::samplesPerTick);
    }
    const auto offline = SoundMixer::mix(s.view(), *bank, kTicks);
    renderUpTo(kLead + static_cast<std::int64_t>(offline.size()));
    ASSERT_EQ(played.size(), kLead + offline.size());
    EXPECT_TRUE(std::all_of(played.begin(), played.begin() + kLead, [](std::int16_t v) { return v == 0; }));
    // ASSERT stops at the first differing sample instead of reporting thousands; sample 7350, for
    // example, is reported as tick 10.
    for (std::size_t i = 0; i < offline.size(); ++i)
        ASSERT_EQ(played[kLead + i], offline[i]) << "sample " << i << " (tick " << i / 735 << ")";
}

} // namespace world_sound_mix_test
