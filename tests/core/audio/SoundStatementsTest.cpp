/*
 * Checks the script statements that change sounds already playing or swap the samples behind sound
 * names. Each test starts a small game, plays a looping voice where it needs one, and issues
 * statements by name through callSound or modifyOverTime. Their effect is read back from state
 * kept in the world: the level and rate per handle, the logs of changes, the name overrides and
 * the warnings. Ramps are processes of the script VM, so their values move on when the test runs
 * ticks.
 */
#include "core/audio/SoundStatements.hpp"

#include <gtest/gtest.h>

#include "core/audio/AmbientBinding.hpp"
#include "core/audio/SoundEffects.hpp"
#include "core/audio/WorldSound.hpp"
#include "tests/support/WorldFixture.hpp"

using namespace tarnveil;

namespace sound_statements_test {

using namespace tarnveil::fixtures;

namespace {

// The samples of GameBuilder::withSoundSide() these tests name; the others are 2 (LONG) and the camera
// ambients 5, 6 and 8.
constexpr std::int64_t STEP = 0, DOOR = 1, HUM = 3, SPEECH = 4;

// The game must stay the first member: the two references are bound from it during initialisation,
// which follows the order of declaration.
struct SoundGame {
    RunningGame game = RunningGame::start(GameBuilder::smallGame().withSoundSide());
    World& world = *game.world;
    ScriptVM& vm = *game.vm;

    // Starts a voice at level 100 and rate 11025, the values the expectations below build on. The
    // handle returned is also the number of the voice's process in the VM.
    std::int64_t loop() { return playEffect(world, HUM, 100, 0, true, 1, nullptr, nullptr); }
    std::int64_t level(std::int64_t handle) const { return world.voiceState.at(handle).level; }
    std::int64_t rate(std::int64_t handle) const { return world.voiceState.at(handle).rate; }
    std::int64_t ramp(const std::string& name, std::vector<ScriptValue> args) {
        return modifyOverTime(world, name, args);
    }
};

} // namespace

// The rows share one voice and run in order, each starting from what the last one left. Rates keep
// their low 16 bits: 11025 - 1000 = 10025, -1 becomes 65535, and 65535 + 2 wraps to 1. INT64_MIN
// is a multiple of 65536, so adding it changes nothing. Volumes stop at 255 instead, and a missing
// value counts as 0.
TEST(SoundStatementsTest, VolumeAndPitch) {
    SoundGame t;
    const std::int64_t h = t.loop();
    const struct {
        const char* name;
        std::vector<ScriptValue> args;
        std::int64_t rate, level;
    } cases[] = {
        {"ADDTOPITCH", intValues({h, -1000}), 10025, 100},
        {"SETPITCH", intValues({h, -1}), 65535, 100},
        {"ADDTOPITCH", intValues({h, 2}), 1, 100}, // 65537 wraps
        {"ADDTOPITCH", intValues({h, INT64_MIN}), 1, 100},
        {"SETPITCH", intValues({h, INT64_MAX}), 65535, 100},
        {"SETPITCH", {ScriptValue(h), ScriptValue("x")}, 0, 100}, // a non-integer value counts 0
        {"SETVOLUME", intValues({h, 300}), 0, 255},
        {"SETVOLUME", intValues({h, -1}), 0, 255},
        {"SETVOLUME", intValues({h}), 0, 0},
        {"SETVOLUME", intValues({0, 50}), 0, 0},
        {"SETVOLUME", intValues({-1, 50}), 0, 0},
        {"SETPITCH", {ScriptValue("h"), ScriptValue(5)}, 0, 0},
        {"BANKINSFX", intValues({h, 9}), 0, 0},
        {"REVERTSOUNDCACHE", intValues({h, 9}), 0, 0},
    };
    for (const auto& c : cases) {
        callSound(t.world, c.name, c.args);
        EXPECT_EQ(t.rate(h), c.rate) << c.name << " " << pyRepr(ScriptValue::list(c.args));
        EXPECT_EQ(t.level(h), c.level) << c.name << " " << pyRepr(ScriptValue::list(c.args));
    }
    // Handles that name no sound and the two statements without effect pass silently.
    EXPECT_TRUE(t.world.warnings.empty());

    // SETVOLUME on an ended ambient sound still carries the volume into the ambience variable.
    t.vm.setGlobal("_cam_volume", ScriptValue(200));
    t.world.roomAmbient = h;
    // Finishing the process ends the sound while roomAmbient still holds its handle. That match is
    // what lets the volume reach the variable; once it is cleared, 44 goes nowhere.
    t.vm.finish(t.vm.process(h));
    const auto logged = t.world.soundVolumes.size();
    callSound(t.world, "SETVOLUME", intValues({h, 33}));
    EXPECT_EQ(t.vm.globals.at("_cam_volume"), ScriptValue(33));
    EXPECT_EQ(t.world.soundVolumes.size(), logged);
    t.world.roomAmbient = 0;
    callSound(t.world, "SETVOLUME", intValues({h, 44}));
    EXPECT_EQ(t.vm.globals.at("_cam_volume"), ScriptValue(33));
}

TEST(SoundStatementsTest, ReplaceAndRevert) {
    SoundGame t;
    callSound(t.world, "REPLACESOUND", {ScriptValue("_DOOR")});
    EXPECT_EQ(soundIndex(t.world, ScriptValue("_door")), STEP); // no second argument: sample 0
    EXPECT_EQ(soundIndex(t.world, ScriptValue(DOOR)), DOOR);    // numbers are not replaced
    callSound(t.world, "REPLACESOUND", {ScriptValue("_LONG"), ScriptValue("_Door")});
    // The second name is resolved when the statement runs, so _LONG gets sample 0, which _DOOR
    // stood for at that moment.
    EXPECT_EQ(soundIndex(t.world, ScriptValue("_LONG")), STEP); // through the replacement of _DOOR
    callSound(t.world, "REPLACESOUND", {ScriptValue("_HUM"), ScriptValue("_SPEECH")});
    EXPECT_EQ(soundIndex(t.world, ScriptValue("_hum")), SPEECH);
    callSound(t.world, "REPLACESOUND", {ScriptValue("_STEP"), ScriptValue(77)}); // kept, found by nothing
    EXPECT_EQ(t.world.soundOverrides.at("_step"), 77);
    EXPECT_EQ(soundIndex(t.world, ScriptValue("_STEP")), std::nullopt);
    callSound(t.world, "REVERTSOUND", {ScriptValue("_door")});
    EXPECT_EQ(soundIndex(t.world, ScriptValue("_DOOR")), DOOR);
    EXPECT_TRUE(t.world.warnings.empty());

    // The second pass repeats the same mistakes to show that a warning text is recorded once. Both
    // bad names for REPLACESOUND share one text, as do the two bad SETSOUNDCACHE calls; the call
    // with 1, 2, 3 is accepted.
    for (int twice = 0; twice < 2; ++twice) {
        callSound(t.world, "REPLACESOUND", {ScriptValue("_HUM"), ScriptValue::list({ScriptValue(1)})});
        callSound(t.world, "REPLACESOUND", {ScriptValue("_HUM"), ScriptValue("_nothing")});
        callSound(t.world, "REPLACESOUND", {ScriptValue("_nothing"), ScriptValue(1)});
        callSound(t.world, "REPLACESOUND", {ScriptValue("_BROKEN"), ScriptValue(1)}); // names sample -3
        callSound(t.world, "REVERTSOUND", {ScriptValue(3)});
        callSound(t.world, "SETSOUNDCACHE", intValues({1, 2, 3}));
        callSound(t.world, "SETSOUNDCACHE", intValues({1, 2}));
        callSound(t.world, "SETSOUNDCACHE", intValues({1, 0, 3}));
    }
    EXPECT_EQ(t.world.warnings, (std::vector<std::string>{"REPLACESOUND _HUM: unknown value [1]",
                                                          "REPLACESOUND _HUM: unknown value '_nothing'",
                                                          "REPLACESOUND: not a sound name (error 0x34)",
                                                          "REVERTSOUND: not a sound name (error 0x34)",
                                                          "SETSOUNDCACHE: needs three non-zero values (error 0x17c)"}));
    // A refused replacement leaves the earlier one in force.
    EXPECT_EQ(soundIndex(t.world, ScriptValue("_hum")), SPEECH);
}

// Three values after the handle are start, end and ticks; two are a change from the present value
// and ticks. A change at least as large as the tick count moves on each tick by the whole
// quotient: -100 over 50 gives -2. A smaller one moves by 1 each time a period has passed: 7 over
// 60 gives a period of 60 / 7 = 8.
TEST(SoundStatementsTest, RampPlans) {
    struct Case {
        const char* name;
        std::vector<std::int64_t> args; // after the handle
        std::int64_t start;             // the level or rate once the ramp is made
        std::int64_t ticks;             // runs after the first
        std::int64_t period, step, end;
    };
    const Case cases[] = {
        {"MODIFYVOLUMEOVERTIME", {200, 100, 50}, 200, 50, 1, -2, 100},
        {"MODIFYVOLUMEOVERTIME", {100, 90, 60}, 100, 60, 6, -1, 90},
        {"MODIFYVOLUMEOVERTIME", {10, 30}, 100, 30, 3, 1, 110},
        {"MODIFYVOLUMEOVERTIME", {7, 60}, 100, 60, 8, 1, 107},
        {"MODIFYVOLUMEOVERTIME", {9, 60}, 100, 60, 6, 1, 110},  // ten units
        {"MODIFYVOLUMEOVERTIME", {-25, 10}, 100, 10, 1, -2, 75}, // remainder -5 at the end
        {"MODIFYPITCHOVERTIME", {1000, 1100, 20}, 1000, 20, 1, 5, 1100},
        {"MODIFYPITCHOVERTIME", {-3, 9}, 11025, 9, 3, -1, 11022},
    };
    for (const Case& c : cases) {
        SoundGame t;
        const bool volume = std::string(c.name) == "MODIFYVOLUMEOVERTIME";
        const std::int64_t h = t.loop();
        std::vector<std::int64_t> args{h};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::vector<ScriptValue> script;
        for (const std::int64_t n : args) script.emplace_back(n);
        const std::int64_t ramp = t.ramp(c.name, script);
        ASSERT_NE(ramp, 0) << c.name;
        const auto process = t.vm.process(ramp);
        EXPECT_EQ(process->block->name, c.name);
        EXPECT_EQ(process->owner, "level");
        const auto now = [&] { return volume ? t.level(h) : t.rate(h); };
        EXPECT_EQ(now(), c.start);
        t.vm.runTicks(1); // the ramp's first run was at its making
        for (std::int64_t k = 1; k <= c.ticks; ++k) {
            t.vm.runTicks(1);
            // Integer division counts the steps made so far. The last tick is left out because it
            // also adds the remainder: -25 over 10 stands at 100 - 18 = 82 after nine ticks, then
            // drops by 2 and 5 to 75.
            if (k < c.ticks) {
                EXPECT_EQ(now(), c.start + c.step * (k / c.period)) << c.name << " tick " << k;
            }
        }
        EXPECT_EQ(now(), c.end) << c.name;
        // The ramp's process is gone as soon as its last tick has run.
        EXPECT_EQ(t.vm.process(ramp), nullptr) << c.name;
    }
}

TEST(SoundStatementsTest, RampsStopAtTheEndsOfTheirRange) {
    SoundGame t;
    const std::int64_t h = t.loop(); // level 100
    const std::int64_t g = t.loop();
    // Close enough to the top that 2000 more, in steps of 500, passes 65535 on the second step.
    setVoiceRate(t.world, g, 65000);
    const struct {
        const char* name;
        std::vector<ScriptValue> args;
    } ramps[] = {
        {"MODIFYVOLUMEOVERTIME", intValues({h, -300, 10})},                // would pass 0 and wrap to full volume
        {"MODIFYPITCHOVERTIME", intValues({g, 2000, 4})},                  // would pass 65535
        {"MODIFYVOLUMEOVERTIME", intValues({h, INT32_MIN, 5})},            // the smallest 32-bit change
        {"MODIFYVOLUMEOVERTIME", intValues({h, INT64_MAX, INT64_MIN, 3})}, // ends far apart: 1 in 32 bits
    };
    // All four ramps exist before a tick runs, so three of them work on h at once. The last one
    // outlasts neither of the falling ramps' pull, and the level ends at 0.
    for (const auto& r : ramps) ASSERT_NE(t.ramp(r.name, r.args), 0) << pyRepr(ScriptValue::list(r.args));
    EXPECT_EQ(t.level(h), 255); // set to INT64_MAX modulo 65536, capped
    t.vm.runTicks(12);
    EXPECT_EQ(t.level(h), 0);
    EXPECT_EQ(t.rate(g), 65535);
    // The logs are checked as well as the final values, so a value out of range on the way would
    // show.
    for (const SoundVolumeChange& v : t.world.soundVolumes) EXPECT_LE(v.volume, 255);
    for (const SoundRateChange& r : t.world.soundRates) EXPECT_LE(r.rate, 65535);

    // Nothing to ramp: one warning per function, and no ramp.
    for (int twice = 0; twice < 2; ++twice) {
        // No ticks, equal ends, and a change that is 0 in 32 bits are all refused with 0 in place
        // of a process number.
        EXPECT_EQ(t.ramp("MODIFYPITCHOVERTIME", intValues({g, 5, 0})), 0);
        EXPECT_EQ(t.ramp("MODIFYVOLUMEOVERTIME", intValues({h, 7, 7, 20})), 0);
        EXPECT_EQ(t.ramp("MODIFYVOLUMEOVERTIME", intValues({h, 4294967296, 20})), 0); // 2^32: 0 in 32 bits
    }
    EXPECT_EQ(t.world.warnings, (std::vector<std::string>{"MODIFYPITCHOVERTIME: nothing to ramp (error 0x3a)",
                                                          "MODIFYVOLUMEOVERTIME: nothing to ramp (error 0x3a)"}));

    // A ramp on a sound that ended runs its ticks without effect.
    t.vm.finish(t.vm.process(h));
    const auto logged = t.world.soundVolumes.size();
    const std::int64_t idle = t.ramp("MODIFYVOLUMEOVERTIME", intValues({h, 5, 3}));
    t.vm.runTicks(5);
    EXPECT_EQ(t.vm.process(idle), nullptr);
    EXPECT_EQ(t.world.soundVolumes.size(), logged);
}

TEST(SoundStatementsTest, AmbienceRampsCarryIntoTheVariable) {
    SoundGame t;
    t.vm.setGlobal("_cam1_volume", ScriptValue(100));
    t.world.camera = "CAM1";
    // The pending flag makes the next stepAmbience start the ambient sounds for the camera; the
    // variable is set first so that they start at 100.
    t.world.ambientPending = true;
    stepAmbience(t.world);
    const std::int64_t cam = t.world.cameraAmbient;
    ASSERT_NE(cam, 0);
    t.ramp("MODIFYVOLUMEOVERTIME", intValues({cam, 100, 80, 20}));
    // The fall from 100 to 80 takes 20 ticks at -1 each, and 25 passes leave room for the first
    // run. stepAmbience follows each tick, so it has the chance to react to the variable the ramp
    // has just written.
    for (int k = 0; k < 25; ++k) {
        t.vm.runTicks(1);
        stepAmbience(t.world);
    }
    EXPECT_EQ(t.vm.globals.at("_cam1_volume"), ScriptValue(80));
    EXPECT_EQ(t.level(cam), 80);
    EXPECT_EQ(t.level(t.world.roomAmbient), 100); // the ramp wrote the variable itself: nothing changed under it
    // The fade survives the next camera change.
    t.world.ambientPending = true;
    stepAmbience(t.world);
    EXPECT_EQ(t.world.cameraAmbient, cam);
    // The room's sound takes its level from the variable at the camera change, which is why it
    // moves to 80 here and not during the ramp.
    EXPECT_EQ(t.level(t.world.roomAmbient), 80);
}

} // namespace sound_statements_test
