#include "core/audio/WorldSound.hpp"

#include <gtest/gtest.h>

#include "core/audio/SoundBank.hpp"
#include "core/audio/SoundEffects.hpp"
#include "core/audio/SoundStatements.hpp"
#include "tests/support/WorldFixture.hpp"

using namespace tarnveil;

namespace world_sound_test {

using namespace tarnveil::fixtures;

namespace {

// The samples of GameBuilder::withSoundSide().
constexpr std::int64_t STEP = 0, DOOR = 1, LONG = 2, HUM = 3, SPEECH = 4, CAM_AMBIENT = 5, CAM1_AMBIENT = 6,
                       CAM2_AMBIENT = 8;

// The small game with the sound side's bank, on TITLE, whose first camera CAM1 stands at (0, -500, 100).
struct SoundGame {
    RunningGame game = RunningGame::start(GameBuilder::smallGame().withSoundSide());
    World& world = *game.world;
    ScriptVM& vm = *game.vm;

    std::shared_ptr<Figure> guard() const { return *world.figures.find("GUARD1"); }
    std::int64_t wake(std::int64_t handle) const { return vm.process(handle)->wake; }
    bool playing(std::int64_t handle) const { return vm.process(handle) != nullptr; }
    std::int64_t play(std::int64_t index, std::int64_t priority = 1, bool loop = false) {
        return playEffect(world, index, 255, 0, loop, priority, nullptr, nullptr);
    }
};

} // namespace

TEST(WorldSoundTest, LookUps) {
    SoundGame t;
    t.world.soundOverrides = {{"_step", 3}, {"_door", 9}, {"_hum", -1}};
    const struct {
        ScriptValue sound;
        std::optional<std::int64_t> index;
    } cases[] = {
        {ScriptValue(8), 8},
        {ScriptValue(9), std::nullopt}, // 9 of 9 samples
        {ScriptValue(-1), std::nullopt},
        {ScriptValue("_LONG"), LONG},    // names are looked up lower-cased
        {ScriptValue("_step"), HUM},     // an override in range
        {ScriptValue("_Door"), std::nullopt}, // an override out of range
        {ScriptValue("_hum"), std::nullopt},
        {ScriptValue("_WALK_3_GUARD"), DOOR}, // SOUNDS2.DEF alias
        {ScriptValue("_BROKEN"), std::nullopt}, // SOUNDS2.DEF gives -3, which the bank keeps
        {ScriptValue("_nothing"), std::nullopt},
        {ScriptValue::list({ScriptValue(1)}), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(soundIndex(t.world, c.sound), c.index) << pyRepr(c.sound);
    EXPECT_EQ(soundNameIndex(t.world, "_STEP"), STEP); // names only; overrides belong to soundIndex

    // The hook may answer anything: only a sample of the bank counts.
    for (const std::optional<std::int64_t> answer : {std::optional<std::int64_t>(4), std::optional<std::int64_t>(9),
                                                     std::optional<std::int64_t>(-2), std::optional<std::int64_t>()}) {
        t.world.soundNameProbe = [&](const std::string&) { return answer; };
        const auto expected = answer && *answer == 4 ? answer : std::nullopt;
        EXPECT_EQ(soundNameIndex(t.world, "_ANY"), expected);
        EXPECT_EQ(soundIndex(t.world, ScriptValue("_ANY")), expected);
    }
}

TEST(WorldSoundTest, ResolveDropsTrailingParts) {
    SoundGame t;
    std::vector<std::string> asked;
    t.world.soundNameProbe = [&](const std::string& name) -> std::optional<std::int64_t> {
        asked.push_back(name);
        return name == "_ECHO" ? std::optional<std::int64_t>(STEP) : std::nullopt;
    };
    EXPECT_EQ(resolveSoundName(t.world, "_ECHO_ONE_TWO"), STEP);
    EXPECT_EQ(asked, (std::vector<std::string>{"_ECHO_ONE_TWO", "_ECHO_ONE", "_ECHO"}));

    asked.clear();
    const std::string thirty = "_ABCDEFGHIJ_KLMNOPQRST_UVWXYZ1"; // 30 characters
    EXPECT_EQ(resolveSoundName(t.world, thirty), -1);
    EXPECT_EQ(asked, (std::vector<std::string>{thirty.substr(0, 24), "_ABCDEFGHIJ_KLMNOPQRST", "_ABCDEFGHIJ"}));

    t.world.soundNameProbe = nullptr;
    EXPECT_EQ(resolveSoundName(t.world, "_X"), -1);
    EXPECT_EQ(resolveSoundName(t.world, "NOPE"), -1);
    EXPECT_EQ(resolveSoundName(t.world, "_CAM1_AMBIENT_EXTRA"), CAM1_AMBIENT);
    t.world.soundOverrides["_cam1_ambient"] = 99; // passed over: out of the bank
    EXPECT_EQ(resolveSoundName(t.world, "_CAM1_AMBIENT"), -1);
}

TEST(WorldSoundTest, MotionCueNamesInOrder) {
    SoundGame t;
    std::vector<std::string> asked;
    t.world.soundNameProbe = [&](const std::string& name) -> std::optional<std::int64_t> {
        asked.push_back(name);
        return std::nullopt;
    };
    auto guard = t.guard();
    guard->motion = "WALK";
    t.world.camera = "C01A";
    t.world.switchingTo = "C02B"; // wins over the camera
    playMotionCueSound(t.world, *guard, 3);
    EXPECT_EQ(asked, (std::vector<std::string>{"_WALK_3_GUARD_C02B", "_WALK_3_GUARD_C02", "_WALK_3_C02B",
                                               "_WALK_3_C02", "_WALK_3_GUARD", "_WALK_3", "_WALK"}));
    EXPECT_TRUE(t.world.soundLog.empty());

    // Without the hook: _WALK_3_GUARD_CAM1, _CAM and _WALK_3_CAM1 do not exist, _WALK_3_CAM does.
    t.world.soundNameProbe = nullptr;
    t.world.switchingTo.reset();
    t.world.camera = "CAM1";
    playMotionCueSound(t.world, *guard, 3);
    ASSERT_EQ(t.world.soundLog.size(), 1u);
    EXPECT_EQ(t.world.soundLog[0].index, STEP);
    EXPECT_EQ(t.world.soundPos.at(t.world.soundLog[0].handle).key, "GUARD1");
    // An override of a candidate out of the bank passes it over; the type's own name is found last.
    t.world.soundOverrides["_walk_3_cam"] = 50;
    playMotionCueSound(t.world, *guard, 3);
    EXPECT_EQ(t.world.soundLog.back().index, DOOR);

    std::vector<std::int64_t> cues;
    t.world.motionCueProbe = [&](Figure&, std::int64_t cue) { cues.push_back(cue); };
    playMotionCueSound(t.world, *guard, 7);
    EXPECT_EQ(cues, std::vector<std::int64_t>{7});
    EXPECT_EQ(t.world.soundLog.size(), 2u);
}

TEST(WorldSoundTest, EffectVolumeAndDuration) {
    SoundGame t;
    t.vm.runTicks(4);
    auto guard = t.guard();
    const struct {
        std::optional<Vec3> pos;
        std::int64_t asked, volume;
    } cases[] = {
        {Vec3{0, -400, 100}, 50, 255},   // 100 units from CAM1: 255 whatever was asked
        {Vec3{0, 2500, 100}, 255, 123},  // 3000 units: 65536 / 23^2
        {Vec3{0, 1675, 100}, 255, 255},  // 2175 units: still 255 ...
        {Vec3{0, 1676, 100}, 255, 226},  // ... one more: u = 17
        {Vec3{0, 3596, 100}, 255, 64},   // 4096 units
        {Vec3{0, 1e300, 100}, 255, 0},
        {std::nullopt, 201, 100},        // no position: half, rounded down
        {std::nullopt, 999, 127},        // capped at 255 first
    };
    for (const auto& c : cases) {
        guard->pos = c.pos;
        const std::int64_t handle = playEffect(t.world, STEP, c.asked, 0, false, 1, guard, nullptr);
        ASSERT_NE(handle, 0);
        EXPECT_EQ(t.world.soundLog.back().volume, c.volume);
        EXPECT_EQ(t.world.voiceState.at(handle).level, c.volume);
        EXPECT_EQ(t.world.soundPos.at(handle), (World::SoundPosition{"GUARD1", c.volume}));
        EXPECT_EQ(t.world.soundVolumes.back(), (SoundVolumeChange{4, handle, c.volume}));
    }
    const std::int64_t loud = playEffect(t.world, STEP, 300, 0, false, 1, nullptr, nullptr);
    EXPECT_EQ(t.world.soundLog.back().handle, loud);
    EXPECT_EQ(t.world.soundLog.back().volume, 255);
    EXPECT_EQ(t.world.soundVolumes.size(), std::size(cases)); // a sound without an object logs no volume

    const struct {
        std::int64_t index, pitch;
        bool loop;
        std::int64_t ticks;
    } durations[] = {
        {LONG, 0, false, 60},         {LONG, 11025, false, 661500}, {LONG, -11025, false, 30},
        {HUM, 0, true, 1000000000},   {HUM, 0, false, 30},          {LONG, 0, true, 60}, // no loop in LONG
        {STEP, INT64_MIN, false, 1}, {STEP, INT64_MAX, false, 120},
    };
    for (const auto& d : durations) {
        const std::int64_t handle = playEffect(t.world, d.index, 255, d.pitch, d.loop, 1, nullptr, nullptr);
        ASSERT_NE(handle, 0);
        EXPECT_EQ(t.wake(handle) - 4, d.ticks) << d.index << " " << d.pitch;
        EXPECT_EQ(t.world.soundLoops.count(handle), d.ticks == 1000000000 ? 1u : 0u);
        EXPECT_EQ(t.world.voiceState.at(handle).length.has_value(), d.ticks != 1000000000);
        t.world.voices = std::vector<World::Voice>(8); // room for every case
    }
    EXPECT_EQ(t.world.voiceState.at(t.world.soundLog.back().handle).rate, 11026); // 11025 - (2^63 - 1), low 16 bits
}

TEST(WorldSoundTest, EffectLogsAndVoiceSlots) {
    SoundGame t;
    t.vm.runTicks(2);
    std::vector<std::int64_t> handles;
    for (int i = 0; i < 8; ++i) handles.push_back(t.play(LONG));
    // A ninth of the same priority stops the first slot's sound and takes it.
    const std::int64_t ninth = t.play(LONG);
    EXPECT_FALSE(t.playing(handles[0]));
    EXPECT_EQ(t.world.soundStops, (std::vector<SoundTickHandle>{{2, handles[0]}}));
    EXPECT_EQ(t.world.voices[0], (World::Voice{ninth, 1}));
    // A motion-cue sound finds no slot of lower priority: only the drop is logged.
    const auto logged = t.world.soundLog.size();
    EXPECT_EQ(t.play(DOOR, 0), 0);
    EXPECT_EQ(t.world.soundDrops, (std::vector<SoundDrop>{{2, DOOR, "DOOR"}}));
    EXPECT_EQ(t.world.soundLog.size(), logged);
    EXPECT_EQ(t.world.soundStops.size(), 1u);
    // A slot whose sound ended is free again, the first such slot first.
    t.vm.finish(t.vm.process(handles[3]));
    const std::int64_t freed = t.play(STEP, 0);
    EXPECT_EQ(t.world.voices[3], (World::Voice{freed, 0}));
    // Then the lowest priority, first of equals, is the one a higher priority takes.
    const std::int64_t speech = t.play(SPEECH, 2);
    EXPECT_EQ(t.world.voices[3], (World::Voice{speech, 2}));
    EXPECT_FALSE(t.playing(freed));

    ASSERT_EQ(t.world.soundLog.size(), 11u);
    EXPECT_EQ(t.world.soundLog[8], (SoundEvent{2, LONG, "LONG", 255, 0, ninth}));
    EXPECT_EQ(t.world.soundHandles.back(), (World::SoundHandle{speech, SPEECH}));
    EXPECT_EQ(t.world.voiceState.at(speech), (VoiceState{SPEECH, 255, 11025, 11025, 2, 0}));

    // An index outside the bank is refused without a trace; so is every sound of a name the bank lacks.
    for (const std::int64_t index : {-3, 9, 1000}) EXPECT_EQ(t.play(index, 2), 0);
    EXPECT_EQ(t.world.soundLog.size(), 11u);
    EXPECT_EQ(t.world.soundDrops.size(), 1u);
}

TEST(WorldSoundTest, WithoutInterpreterASoundIsOnlyLogged) {
    RunningGame game = RunningGame::start(GameBuilder::smallGame().withSoundSide(), "TITLE", false);
    World& world = *game.world;
    EXPECT_EQ(playEffect(world, LONG, 255, 0, false, 1, nullptr, nullptr), 0);
    EXPECT_EQ(world.soundLog, (std::vector<SoundEvent>{{0, LONG, "LONG", 255, 0, 0}}));
    EXPECT_TRUE(world.soundHandles.empty());
    EXPECT_EQ(world.voices, std::vector<World::Voice>(8));
    EXPECT_EQ(world.subtitle({ScriptValue("_SPEECH"), ScriptValue("Hello")}, false, std::nullopt), 0);
    stepSoundPositions(world);
    stepAmbience(world);
    EXPECT_EQ(world.soundLog.size(), 1u);
}

TEST(WorldSoundTest, VoiceVolumeRateAndStops) {
    SoundGame t;
    const std::int64_t handle = t.play(LONG);
    t.world.soundPos[handle] = {"GUARD1", 10};
    for (const auto& [asked, level] : std::vector<std::pair<std::int64_t, std::int64_t>>{
             {300, 255}, {-1, 255}, {65536 + 40, 40}, {INT64_MIN, 0}}) {
        setVoiceVolume(t.world, handle, asked);
        EXPECT_EQ(t.world.voiceState.at(handle).level, level);
        EXPECT_EQ(t.world.soundVolumes.back(), (SoundVolumeChange{0, handle, level}));
        EXPECT_EQ(t.world.soundPos.at(handle).volume, level);
    }

    // LONG: 22050 samples, 60 ticks at 11025. After 20 ticks a third is played.
    t.vm.runTicks(20);
    setVoiceRate(t.world, handle, 22050);
    EXPECT_EQ(t.world.soundRates.back(), (SoundRateChange{20, handle, 22050}));
    EXPECT_EQ(t.world.voiceState.at(handle), (VoiceState{LONG, 0, 22050, 22050, 20, 20 * 11025}));
    EXPECT_EQ(t.wake(handle), 20 + 20); // 14700 samples left at 22050: 20 ticks
    setVoiceRate(t.world, handle, 0);
    EXPECT_EQ(t.wake(handle), 1000000000);
    t.vm.runTicks(10);
    setVoiceRate(t.world, handle, 7);
    EXPECT_EQ(t.world.voiceState.at(handle).pos30, 20 * 11025); // nothing played at rate 0
    // Nothing left: it ends at the next tick.
    t.world.voiceState.at(handle).pos30 = 22050 * 30;
    setVoiceRate(t.world, handle, 11025);
    EXPECT_EQ(t.wake(handle), 31);
    t.vm.runTicks(2);
    EXPECT_FALSE(t.playing(handle));
    const auto rates = t.world.soundRates.size();
    setVoiceRate(t.world, handle, 11025); // no voice any more
    setVoiceVolume(t.world, handle, 9);
    EXPECT_EQ(t.world.soundRates.size(), rates);
    EXPECT_EQ(t.world.soundVolumes.back().volume, 0);

    // stopSound: once, and only for listed sounds.
    const std::int64_t a = t.play(STEP);
    const std::int64_t unlisted = t.vm.timedHandle(50, "level");
    stopSound(t.world, a);
    stopSound(t.world, a);
    stopSound(t.world, unlisted);
    stopSound(t.world, 12345);
    EXPECT_FALSE(t.playing(unlisted));
    EXPECT_EQ(t.world.soundStops, (std::vector<SoundTickHandle>{{32, a}}));
}

TEST(WorldSoundTest, ReleasePlaysALoopOut) {
    SoundGame t;
    // HUM: 11025 samples looping over 2205-11025 at 11025 Hz.
    const std::int64_t hum = t.play(HUM, 1, true);
    t.vm.runTicks(50); // 50/30 s: sample 18375, past the loop's end
    releaseVoice(t.world, hum);
    const std::int64_t pos = (2205 + (18375 - 2205) % 8820) * 30;
    EXPECT_EQ(t.world.voiceState.at(hum), (VoiceState{HUM, 255, 11025, 11025, 50, pos}));
    EXPECT_EQ(t.world.soundReleases, (std::vector<SoundTickHandle>{{50, hum}}));
    EXPECT_EQ(t.wake(hum), 50 + (11025 * 30 - pos + 11024) / 11025);
    releaseVoice(t.world, hum); // it no longer loops
    EXPECT_EQ(t.world.soundReleases.size(), 1u);
    const std::int64_t once = t.play(LONG);
    releaseVoice(t.world, once);
    EXPECT_EQ(t.world.soundReleases.size(), 1u);

    // Within the loop nothing wraps; the end is the sample's end.
    const std::int64_t early = t.play(HUM, 1, true);
    t.vm.runTicks(3);
    releaseVoice(t.world, early);
    EXPECT_EQ(t.world.voiceState.at(early).pos30, 3 * 11025);
    EXPECT_EQ(t.wake(early), 53 + 27);

    // The player switched to a language whose bank lacks the sample: the sound cannot play out and ends.
    const std::int64_t ambient = t.play(CAM2_AMBIENT, 1, true);
    t.world.settings->language = "G";
    releaseVoice(t.world, ambient);
    EXPECT_FALSE(t.playing(ambient));
    EXPECT_EQ(t.world.soundStops.back(), (SoundTickHandle{53, ambient}));
    EXPECT_EQ(t.world.soundReleases.size(), 2u);
}

TEST(WorldSoundTest, SpeechAndSubtitles) {
    SoundGame t;
    t.vm.runTicks(5);
    // Argument 0 names the speech; the longest other string is the text.
    const std::int64_t first = t.world.subtitle(
        {ScriptValue("_SPEECH"), ScriptValue(0), ScriptValue("Hi"), ScriptValue(99), ScriptValue("0123456789")},
        false, std::nullopt);
    ASSERT_NE(first, 0);
    ASSERT_TRUE(t.world.subtitleVoice);
    const std::int64_t speech = *t.world.subtitleVoice;
    EXPECT_EQ(t.world.soundLog.back(), (SoundEvent{5, SPEECH, "SPEECH", 99, 0, speech}));
    EXPECT_EQ(t.world.voices[0], (World::Voice{speech, 2}));
    EXPECT_EQ(t.world.subtitleLog.back(), (SubtitleEvent{5, first, 117, "0123456789", 5 + 40}));
    EXPECT_EQ(*t.world.curSubtitle, std::make_pair(first, std::int64_t{0}));

    t.vm.runTicks(3);
    EXPECT_EQ(t.world.subtitle({ScriptValue("_STEP"), ScriptValue(5), ScriptValue("minor")}, true, std::nullopt), 0);
    EXPECT_EQ(t.world.subtitleLog.size(), 1u);
    EXPECT_EQ(t.world.soundLog.size(), 1u);

    // A new subtitle cuts the old one short and stops its speech. Colour from a non-zero argument 1.
    const std::int64_t second =
        t.world.subtitle({ScriptValue("_nothing"), ScriptValue(40), ScriptValue("_nothing")}, false, std::nullopt);
    EXPECT_FALSE(t.playing(first));
    EXPECT_FALSE(t.playing(speech));
    EXPECT_EQ(t.world.soundStops, (std::vector<SoundTickHandle>{{8, speech}}));
    EXPECT_EQ(t.world.subtitleLog[0].end, 8);
    EXPECT_FALSE(t.world.subtitleVoice);
    EXPECT_EQ(t.world.subtitleLog[1], (SubtitleEvent{8, second, 40, "", 9})); // argument 0's own text is skipped

    // The language picks the caption.
    t.world.settings->language = "G";
    t.world.subtitle({ScriptValue(-1), ScriptValue(0), ScriptValue("/EHello/GHallo")}, false, std::nullopt);
    EXPECT_EQ(t.world.subtitleLog.back().text, "Hallo");
    t.world.settings->language = "E";

    // A caption's own duration; none of the sound fields change.
    const std::int64_t shown = t.world.subtitle({ScriptValue(-1), ScriptValue(0), ScriptValue("abc")}, false, 7);
    EXPECT_EQ(t.world.subtitleLog.back().end, 8 + 7);
    EXPECT_EQ(t.wake(shown), 8 + 7);

    // After a restore the current subtitle may point past the log: the entry is not touched.
    t.world.curSubtitle = std::make_pair(shown, std::int64_t{99});
    t.world.subtitle({ScriptValue(-1), ScriptValue(0), ScriptValue("after")}, false, std::nullopt);
    EXPECT_FALSE(t.playing(shown));
    EXPECT_EQ(t.world.subtitleLog.size(), 5u);
    EXPECT_EQ(t.world.subtitleLog[3].end, 8 + 7);
}

TEST(WorldSoundTest, PositionsFollowObjectsAndCamera) {
    SoundGame t;
    auto guard = t.guard();
    guard->pos = Vec3{0, -400, 100};
    auto sword = *t.world.items.find("SWORD");
    sword->pos = Vec3{0, 2500, 100};
    const std::int64_t a = playEffect(t.world, LONG, 255, 0, false, 1, guard, nullptr);
    const std::int64_t b = playEffect(t.world, LONG, 255, 0, false, 1, nullptr, sword);
    const std::int64_t c = playEffect(t.world, STEP, 255, 0, false, 1, guard, nullptr);
    EXPECT_EQ(t.world.soundPos.at(b), (World::SoundPosition{"SWORD", 123}));
    const auto logged = t.world.soundVolumes.size();

    t.vm.runTicks(2); // c (4 samples, 1 tick) has ended
    stepSoundPositions(t.world);
    EXPECT_EQ(t.world.soundVolumes.size(), logged); // nothing moved
    EXPECT_EQ(t.world.soundPos.count(c), 0u);

    guard->pos = Vec3{0, 2500, 100};
    sword->pos = Vec3{0, -400, 100};
    stepSoundPositions(t.world);
    EXPECT_EQ(std::vector<SoundVolumeChange>(t.world.soundVolumes.begin() + std::ptrdiff_t(logged),
                                             t.world.soundVolumes.end()),
              (std::vector<SoundVolumeChange>{{2, a, 123}, {2, b, 255}})); // ascending handles
    EXPECT_EQ(t.world.voiceState.at(a).level, 255); // the voice keeps its own level

    // A camera without a record: 127 on the next step.
    t.world.camera = "NOWHERE";
    stepSoundPositions(t.world);
    EXPECT_EQ(t.world.soundPos.at(a).volume, 127);
    EXPECT_EQ(t.world.soundPos.at(b).volume, 127);
    // An object gone or without a position drops its entry.
    t.world.items.setValue(std::nullopt, "SWORD");
    guard->pos.reset();
    stepSoundPositions(t.world);
    EXPECT_TRUE(t.world.soundPos.empty());
}

TEST(WorldSoundTest, AmbienceFollowsCamerasAndItsVariable) {
    struct Case {
        std::vector<std::pair<std::string, std::int64_t>> globals;
        std::int64_t volume;
    };
    for (const Case& c : std::vector<Case>{{{{"_cam1_volume", 90}, {"_cam_volume", 70}}, 90},
                                           {{{"_cam_volume", 70}}, 70},
                                           {{}, 255}}) {
        SoundGame t;
        for (const auto& [name, value] : c.globals) t.vm.setGlobal(name, ScriptValue(value));
        t.world.camera = "CAM1";
        t.world.ambientPending = true;
        stepAmbience(t.world);
        EXPECT_FALSE(t.world.ambientPending);
        ASSERT_NE(t.world.cameraAmbient, 0);
        ASSERT_NE(t.world.roomAmbient, 0);
        EXPECT_EQ(t.world.voiceState.at(t.world.cameraAmbient).index, CAM1_AMBIENT);
        EXPECT_EQ(t.world.voiceState.at(t.world.roomAmbient).index, CAM_AMBIENT);
        EXPECT_EQ(t.world.soundLog[0].volume, c.volume);
        EXPECT_EQ(t.world.soundLog[1].volume, c.volume);
        EXPECT_TRUE(t.world.soundLoops.count(t.world.cameraAmbient));
    }

    SoundGame t;
    t.vm.setGlobal("_cam_volume", ScriptValue(200));
    t.world.camera = "CAM1";
    t.world.ambientPending = true;
    stepAmbience(t.world);
    const std::int64_t room = t.world.roomAmbient;
    const std::int64_t cam1 = t.world.cameraAmbient;

    // A script writing 40 lowers both at the next step; the same value again changes nothing.
    t.vm.setGlobal("_cam_volume", ScriptValue(40));
    const auto logged = t.world.soundVolumes.size();
    stepAmbience(t.world);
    EXPECT_EQ(std::vector<SoundVolumeChange>(t.world.soundVolumes.begin() + std::ptrdiff_t(logged),
                                             t.world.soundVolumes.end()),
              (std::vector<SoundVolumeChange>{{0, room, 40}, {0, cam1, 40}}));
    t.vm.setGlobal("_cam_volume", ScriptValue(40));
    stepAmbience(t.world);
    EXPECT_EQ(t.world.soundVolumes.size(), logged + 2);

    // SETVOLUME on an ambient handle writes the variable back; the ambience then does not change it again.
    t.vm.runTicks(2);
    setVoiceVolume(t.world, room, 1); // not through the statement: the variable stays
    callSound(t.world, "SETVOLUME", {ScriptValue(cam1), ScriptValue(77)});
    EXPECT_EQ(t.vm.globals.at("_cam_volume"), ScriptValue(77));
    stepAmbience(t.world);
    EXPECT_EQ(t.world.voiceState.at(room).level, 1);

    // CAM2 of the same room: the room sound plays on at the new camera's volume; the camera sound is replaced.
    t.world.camera = "CAM2";
    t.world.ambientPending = true;
    stepAmbience(t.world);
    EXPECT_EQ(t.world.roomAmbient, room);
    EXPECT_EQ(t.world.voiceState.at(room).level, 77); // CAM2 binds the room's variable too
    EXPECT_NE(t.world.cameraAmbient, cam1);
    EXPECT_FALSE(t.playing(cam1));
    EXPECT_EQ(t.world.soundStops, (std::vector<SoundTickHandle>{{2, cam1}}));
    EXPECT_EQ(t.world.voiceState.at(t.world.cameraAmbient).index, CAM2_AMBIENT);

    // Once a camera sound has ended, replacing it still logs its stop, once.
    const std::int64_t cam2 = t.world.cameraAmbient;
    t.vm.finish(t.vm.process(cam2));
    t.world.camera = "CAM1";
    t.world.ambientPending = true;
    stepAmbience(t.world);
    EXPECT_EQ(t.world.soundStops.back(), (SoundTickHandle{2, cam2}));
    EXPECT_EQ(std::count(t.world.soundStops.begin(), t.world.soundStops.end(), SoundTickHandle{2, cam2}), 1);

    // A camera whose names resolve to nothing ends both and leaves the handles 0.
    t.world.soundOverrides = {{"_cam1_ambient", 500}, {"_cam1", 500}, {"_cam_ambient", 500}, {"_cam", 500}};
    t.world.ambientPending = true;
    stepAmbience(t.world);
    EXPECT_EQ(t.world.roomAmbient, 0);
    EXPECT_EQ(t.world.cameraAmbient, 0);
    EXPECT_FALSE(t.playing(room));
}

TEST(WorldSoundTest, UnboundAmbienceKeepsItsOwnVolume) {
    SoundGame t;
    t.world.camera = "CAM2";
    t.world.ambientPending = true;
    stepAmbience(t.world);
    const auto binding = ambientBinding(t.world, "CAM2");
    EXPECT_FALSE(binding->variable);
    EXPECT_EQ(binding->cache, 255);
    EXPECT_EQ(binding, ambientBinding(t.world, "CAM2")); // made once
    // A ramp on the ambience writes the binding; the next step carries it to both sounds.
    callSound(t.world, "SETVOLUME", {ScriptValue(t.world.roomAmbient), ScriptValue(30)});
    EXPECT_TRUE(binding->changed(&t.vm));
    stepAmbience(t.world);
    EXPECT_FALSE(binding->changed(&t.vm));
    EXPECT_EQ(t.world.voiceState.at(t.world.cameraAmbient).level, 30);
}

TEST(WorldSoundTest, HandleIndexFollowsItsLog) {
    SoundHandleIndex index;
    std::vector<SoundTickHandle> log{{0, 5}, {0, 7}};
    EXPECT_TRUE(index.contains(log, 7));
    EXPECT_FALSE(index.contains(log, 9));
    log.push_back({1, 9}); // appended
    EXPECT_TRUE(index.contains(log, 9));
    log = {{0, 3}}; // replaced by a shorter log
    EXPECT_FALSE(index.contains(log, 5));
    EXPECT_TRUE(index.contains(log, 3));
    log = {{0, 4}, {0, 6}}; // replaced by a longer one
    EXPECT_TRUE(index.contains(log, 6));
    EXPECT_FALSE(index.contains(log, 3));
}

} // namespace world_sound_test
