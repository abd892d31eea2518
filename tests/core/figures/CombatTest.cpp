/*
 * Drives resolveHit through its outcomes: zero hits, damage, recoil, energy thresholds, death and
 * push. HitGame supplies two fighters and replaces the script labels with a probe, so a test sees
 * the stimuli in the order they were sent and decides through `runs` which of them count as
 * handled. Results are read from the script records, the figures' motions and World::hits. Tests
 * that need real script blocks clear the probe first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/figures/Combat.hpp"
#include "core/figures/FigureMotion.hpp"
#include "core/items/FigureHull.hpp"
#include "tests/support/CombatGame.hpp"
#include "tests/support/ItemFixtures.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

using Sent = std::tuple<std::string, std::string, std::int64_t>; // figure, label, value

// The combat game on TITLE with its scripts, a hero (the player) and a foe, both FIGHTERs with energy 100, and a
// probe noting every stimulus; the labels in `runs` count as run.
struct HitGame {
    RunningGame game = RunningGame::start(combatGame());
    // These references point into `game`, which must therefore be declared before them and outlive
    // their use.
    World& world = *game.world;
    ScriptVM& vm = *game.vm;
    std::shared_ptr<Figure> hero;
    std::shared_ptr<Figure> foe;
    std::vector<Sent> sent;
    std::vector<std::string> runs;
    std::vector<std::pair<std::string, std::string>> blocks;

    HitGame() {
        game.loadScripts();
        hero = standingFigure(world, "HERO", "FIGHTER", {0, 0, 0});
        foe = standingFigure(world, "FOE", "FIGHTER", {0, 40, 0});
        world.setPlayerName("HERO");
        setEnergy(*hero, 100);
        setEnergy(*foe, 100);
        difficulty(0);
        // The probe captures `this`, so a HitGame must stay where it was built. Its answer
        // matters: the logged hit carries the label of a stimulus that counted as run, and an
        // unhandled one can lead to a further label.
        world.labelProbe = [this](const std::string& figure, const std::string& label, std::int64_t value) {
            sent.emplace_back(figure, label, value);
            return std::find(runs.begin(), runs.end(), label) != runs.end();
        };
        world.blockProbe = [this](const std::string& figure, const std::string& block) { blocks.emplace_back(figure, block); };
    }

    // An empty value removes the global, to cover a game in which the scripts never set a
    // difficulty.
    void difficulty(std::optional<std::int64_t> d) {
        if (d) vm.globals["_difficulty_level"] = ScriptValue(*d);
        else vm.globals.erase("_difficulty_level");
    }
    // Energy is held in elements 0 and 7 of the figure's script record, and a hit lowers both.
    // They start equal here, so tests can compare either one.
    void setEnergy(const Figure& f, std::int64_t e) {
        auto record = std::vector<ScriptValue>(10, ScriptValue(0));
        record[0] = ScriptValue(e);
        record[7] = ScriptValue(e);
        vm.objects[f.name] = record;
    }
    std::int64_t energy(const Figure& f) { return recordInt(world, f, 0); }
    std::vector<std::string> labels() const {
        std::vector<std::string> out;
        for (const auto& s : sent) out.push_back(std::get<1>(s));
        return out;
    }
};

TEST(CombatTest, DamageFollowsDifficultyAndWhoIsHit) {
    struct Case {
        std::optional<std::int64_t> difficulty;
        bool onPlayer;
        std::int64_t lost; // energy lost; 0 for a zero hit
    };
    // For the foe the numbers agree with 4 points off per level: 10 - 2 * 4 = 2, and level 3 would
    // give -2, which is a zero hit. The player loses more as the level rises. A missing difficulty
    // counts as 0 for both.
    for (const Case& c : {Case{0, true, 6}, Case{std::nullopt, true, 6}, Case{2, true, 18}, Case{2, false, 2},
                          Case{std::nullopt, false, 10}, Case{3, false, 0}}) {
        HitGame t;
        t.difficulty(c.difficulty);
        const auto& target = c.onPlayer ? t.hero : t.foe;
        resolveHit(t.world, target, nullptr, 10, 1, 6, false);
        EXPECT_EQ(t.energy(*target), 100 - c.lost) << c.onPlayer << " " << c.difficulty.value_or(-1);
        EXPECT_EQ(recordInt(t.world, *target, 7), 100 - c.lost);
        ASSERT_EQ(t.world.hits.size(), 1u);
        // A hit without an attacker is still logged, with no name and a placeholder for the
        // motion.
        EXPECT_EQ(t.world.hits[0].attacker, std::nullopt);
        EXPECT_EQ(t.world.hits[0].motion, "Unknown");
    }
}

TEST(CombatTest, ZeroHitSendsItsValueAndTheBlockSound) {
    HitGame t;
    t.difficulty(1);
    t.runs = {"HIT_FOR_ZERO"};
    t.foe->enemy = "HERO";
    // Strength 3 at difficulty 1 comes to -1, and the stimuli carry this value unclamped. HERO is
    // told as the foe's enemy, although no attacker was passed. Since that label does not count as
    // run, the target's own label follows and is the one logged.
    resolveHit(t.world, t.foe, nullptr, 3, 1, 6, false);
    EXPECT_EQ(t.sent, (std::vector<Sent>{{"HERO", "HIT_PLAYER_FOR_ZERO", -1}, {"FOE", "HIT_FOR_ZERO", -1}}));
    EXPECT_EQ(t.energy(*t.foe), 100);
    ASSERT_EQ(t.world.hits.size(), 1u);
    EXPECT_EQ(t.world.hits[0].label, "HIT_FOR_ZERO");
    EXPECT_TRUE(t.blocks.empty()); // no wounds for a zero hit

    // An invulnerable target takes the same path whatever the damage.
    t.sent.clear();
    t.hero->invulnerable = true;
    resolveHit(t.world, t.hero, t.foe, 50, 0, 2, true);
    EXPECT_EQ(t.labels(), (std::vector<std::string>{"HIT_FOR_ZERO"}));
    EXPECT_EQ(t.energy(*t.hero), 100);
}

TEST(CombatTest, ArmourAboveTheDamageStillTakesTheDamagingPath) {
    HitGame t;
    // Armour of 50 against 10 takes the damage to 0, not below. What makes a zero hit is the value
    // before armour, so this one still causes stimuli, wounds and a recoil.
    t.world.propOverrides["IMPACT_ARMOR"] = 50;
    t.foe->setMotion("WALK", true, false, false, false);
    resolveHit(t.world, t.foe, t.hero, 10, 0, 2, false);
    EXPECT_EQ(t.energy(*t.foe), 100);
    // The labels go from the most specific, with hit zone and current motion, to the general one.
    EXPECT_EQ(t.sent, (std::vector<Sent>{{"FOE", "GOT_HIT_ML_WALK", 0}, {"FOE", "GOT_HIT_ML", 0}, {"FOE", "GOT_HIT", 0}}));
    EXPECT_EQ(t.foe->motion, "RECOIL_ML");
    EXPECT_EQ(t.foe->taskName, "RECOIL_ML");
    // Ties the recoil to this very run of the motion, as motId changes when another motion starts.
    EXPECT_EQ(t.foe->recoilId, t.foe->motId);
    EXPECT_EQ(recordInt(t.world, *t.foe, 3), 1);
    EXPECT_EQ(t.blocks, (std::vector<std::pair<std::string, std::string>>{{"FOE", "FIGHTER_WOUNDS"}}));

    // A second hit while the recoil runs does not start another; energy armour counts only for energy hits.
    t.sent.clear();
    // The impact armour of 50 is still set, yet the energy hit takes its full 70 and leaves 30.
    resolveHit(t.world, t.foe, t.hero, 70, 1, 0, false);
    EXPECT_EQ(t.energy(*t.foe), 30);
    EXPECT_EQ(t.foe->motion, "RECOIL_ML");
}

TEST(CombatTest, EnergyThresholdsRunInOrder) {
    HitGame t;
    t.setEnergy(*t.foe, 80);
    t.runs = {"MY_HPS_75", "MY_HPS_50", "MY_HPS_25"};
    // 80 - 60 = 20 passes all three thresholds in one hit. They are sent from high to low, and the
    // last one that ran is logged.
    resolveHit(t.world, t.foe, nullptr, 60, 1, 6, false);
    EXPECT_EQ(t.labels(), (std::vector<std::string>{"ENERGY_DAMAGE", "GOT_HIT", "MY_HPS_75", "MY_HPS_50", "MY_HPS_25"}));
    EXPECT_EQ(t.world.hits.back().label, "MY_HPS_25");

    t.sent.clear();
    t.setEnergy(*t.foe, 74);
    // 74 - 30 = 44 passes just the 50 mark; the figure was already below 75 before the hit.
    resolveHit(t.world, t.foe, nullptr, 30, 1, 6, false);
    EXPECT_EQ(t.labels(), (std::vector<std::string>{"ENERGY_DAMAGE", "GOT_HIT", "MY_HPS_50"}));
}

TEST(CombatTest, PlayerHitTellsTheAttacker) {
    HitGame t;
    t.foe->setMotion("ATK_9", false, false, false, false);
    // 60 - 6 = 54 crosses no threshold, which is why the list below has no MY_HPS label.
    t.setEnergy(*t.hero, 60);
    resolveHit(t.world, t.hero, t.foe, 10, 0, 1, true); // 6 damage at difficulty 0
    EXPECT_EQ(t.labels(), (std::vector<std::string>{"GOT_HIT_TR_STAND", "GOT_HIT_TR", "GOT_HIT", "PLAYER_SUPER_RECOILED",
                                                    "HIT_PLAYER", "HIT_PLAYER_ATK_9"}));
    // No SUPER_REC_TR: the strong blow falls back to the top recoil of the right side.
    EXPECT_EQ(t.hero->motion, "RECOIL_TR");
    // The label is empty because no stimulus counted as run.
    EXPECT_EQ(t.world.hits.back(), (World::Hit{0, "FOE", "HERO", "ATK_9", ""}));
}

TEST(CombatTest, StrongHitFallsBackToTheTopRecoilOfItsSide) {
    HitGame t;
    resolveHit(t.world, t.foe, t.hero, 30, 0, 2, true);
    EXPECT_EQ(t.foe->motion, "RECOIL_TL");
    EXPECT_NE(std::find(t.sent.begin(), t.sent.end(), Sent{"FOE", "SUPER_RECOIL", 30}), t.sent.end());

    // A new game, since a recoil already running would keep the second one from starting. Here the
    // strong motion for the zone exists and is used directly.
    HitGame u;
    resolveHit(u.world, u.foe, u.hero, 30, 0, 3, true);
    EXPECT_EQ(u.foe->motion, "SUPER_REC_MR");
}

TEST(CombatTest, KillingHitSkipsTheLivingStimuli) {
    HitGame t;
    t.setEnergy(*t.hero, 5);
    // FOE is now both the attacker and the hero's enemy, and KILLED_PLAYER reaches it twice.
    t.hero->enemy = "FOE";
    t.runs = {"KILLED_PLAYER"};
    t.foe->aiProc = t.vm.spawn(ScriptValue("GUARD_AI"));
    resolveHit(t.world, t.hero, t.foe, 10, 1, 2, true);
    EXPECT_EQ(t.sent, (std::vector<Sent>{{"HERO", "ENERGY_DAMAGE", 6}, {"FOE", "KILLED_PLAYER", 6}, {"FOE", "KILLED_PLAYER", 6}}));
    // 5 - 6 = -1: energy is not clamped at zero, so test for death with a range, not with
    // equality.
    EXPECT_EQ(t.energy(*t.hero), -1);
    EXPECT_TRUE(t.hero->invulnerable);
    EXPECT_EQ(t.hero->hold, 1);
    EXPECT_EQ(t.foe->hold, 1);
    // The death also halts the AI of the foe, which would otherwise go on acting against a dead
    // player.
    EXPECT_TRUE(t.foe->aiProc->suspended);
    EXPECT_EQ(t.hero->motion, "STAND");
    EXPECT_EQ(t.blocks, (std::vector<std::pair<std::string, std::string>>{{"HERO", "FIGHTER_WOUNDS"}, {"HERO", "HERO_DEATH"}}));
    EXPECT_EQ(t.world.hits.back().label, "KILLED_PLAYER");

    // Dead: later hits are not even logged.
    resolveHit(t.world, t.hero, t.foe, 10, 1, 2, true);
    EXPECT_EQ(t.world.hits.size(), 1u);
}

TEST(CombatTest, DyingTargetIsNotStoppedButStillLosesEnergy) {
    HitGame t;
    t.foe->setMotion("DIE", false, false, false, false);
    // The figure is in its death motion but has energy left, so it takes damage and gets stimuli;
    // its motion must simply run on undisturbed.
    resolveHit(t.world, t.foe, nullptr, 10, 1, 2, false);
    EXPECT_EQ(t.foe->motion, "DIE");
    EXPECT_FALSE(t.foe->stopped);
    EXPECT_EQ(t.energy(*t.foe), 90);
    EXPECT_EQ(t.labels(), (std::vector<std::string>{"ENERGY_DAMAGE", "GOT_HIT_ML_DIE", "GOT_HIT_ML", "GOT_HIT"}));
}

TEST(CombatTest, EliteNeverDamages) {
    for (const char* type : {"ELITE", "elite", "Elite"}) {
        HitGame t;
        t.foe->type = type;
        // The label counts as run, so HIT_FOR_ZERO is not sent to the hero. The value is the full
        // strength of 40, although no energy is lost.
        t.runs = {"HIT_PLAYER_FOR_ZERO"};
        resolveHit(t.world, t.hero, t.foe, 40, 0, 2, true);
        EXPECT_EQ(t.sent, (std::vector<Sent>{{"FOE", "HIT_PLAYER_FOR_ZERO", 40}}));
        EXPECT_EQ(t.energy(*t.hero), 100);
        ASSERT_EQ(t.world.hits.size(), 1u);
        EXPECT_EQ(t.world.hits[0].label, "HIT_PLAYER_FOR_ZERO");
    }
}

TEST(CombatTest, BouncyTargetIsPushedAlongTheAttackersFacing) {
    HitGame t;
    t.foe->bouncy = true;
    t.hero->heading = 0;
    resolveHit(t.world, t.foe, t.hero, 30, 0, 6, false);
    const IMat3 m = headingMatrix(t.world, *t.hero);
    // The push is the second row of the attacker's heading matrix with its sign reversed.
    EXPECT_EQ(t.foe->vx, -m[1][0]);
    EXPECT_EQ(t.foe->vy, -m[1][1]);
    // Keeps the two checks above from passing with a push of zero.
    EXPECT_NE(t.foe->vy, 0);
}

TEST(CombatTest, NothingWithoutAnInterpreter) {
    HitGame t;
    // Destroys the interpreter, so the reference t.vm must not be used from here on.
    t.game.vm.reset();
    // The World's link to the interpreter is weak: with the interpreter gone no hit lands.
    const auto world = t.game.world;
    EXPECT_TRUE(world->vm.expired());
    resolveHit(*world, t.foe, t.hero, 30, 0, 2, false);
    EXPECT_TRUE(world->hits.empty());
}

// Real stimulus blocks: the value arrives as the first local, the figure is the current one, and a record
// too short for the element is neither read nor written.
TEST(CombatTest, StimulusBlocksRunAtTheirLabels) {
    HitGame t;
    // Without the probe the labels are looked up in the loaded script blocks.
    t.world.labelProbe = nullptr;
    loadScriptText(t.game, "{FOE_STIMULUS\n:GOT_HIT\n_got = ~0\nRETURN 0\n:MY_HPS_75\n_hps = ~0\nRETURN 0\n");
    // The label is found although it is written in lower case. Both a missing label and a figure
    // without a matching block give false.
    EXPECT_TRUE(sendStimulus(t.world, *t.foe, "got_hit", 7));
    EXPECT_EQ(t.vm.globals["_got"], ScriptValue(7));
    EXPECT_FALSE(sendStimulus(t.world, *t.foe, "NO_SUCH_LABEL", 1));
    EXPECT_FALSE(sendStimulus(t.world, *t.hero, "GOT_HIT", 1));

    t.vm.objects["FOE"] = {ScriptValue(100), ScriptValue(0)};
    EXPECT_EQ(recordInt(t.world, *t.foe, 7), 0);
    // A write beyond the two elements is dropped and does not lengthen the record.
    setRecordInt(t.world, *t.foe, 7, 5);
    EXPECT_EQ(t.vm.objects["FOE"].size(), 2u);
    resolveHit(t.world, t.foe, nullptr, 30, 1, 6, false);
    // The script gets the damage of 30, not the 70 energy left. Falling from 100 to 70 crosses the
    // 75 mark.
    EXPECT_EQ(t.vm.globals["_hps"], ScriptValue(30));
    EXPECT_EQ(t.energy(*t.foe), 70);
}

TEST(CombatTest, MaterialComesFromTheTypesProperties) {
    HitGame t;
    EXPECT_EQ(material(t.world, *t.foe), "FLESH");
    t.foe->type = "GUARD";
    // A type without the property gives no value, which differs from an empty string.
    EXPECT_EQ(material(t.world, *t.foe), std::nullopt);
}

// Signed overflow is undefined in C++, so the extreme values must go through wrapping arithmetic.
// A dead target's hits are not logged, so a count of three also shows that the foe still counted
// as alive at the third call.
TEST(CombatTest, HugeStrengthsWrapInsteadOfOverflowing) {
    HitGame t;
    t.difficulty(std::numeric_limits<std::int64_t>::max());
    resolveHit(t.world, t.foe, nullptr, std::numeric_limits<std::int64_t>::min(), 1, 6, false);
    resolveHit(t.world, t.hero, nullptr, std::numeric_limits<std::int64_t>::max(), 1, 6, false);
    t.world.propOverrides["ENERGY_ARMOR"] = std::numeric_limits<std::int64_t>::min();
    resolveHit(t.world, t.foe, nullptr, std::numeric_limits<std::int64_t>::max(), 1, 6, false);
    EXPECT_EQ(t.world.hits.size(), 3u);
}

} // namespace

namespace {

// A stimulus whose script deals a zero hit to its own figure sends the stimulus again from inside itself: the
// nesting stops at the interpreter's bound instead of at the end of the stack.
TEST(CombatTest, StimulusHittingItsOwnFigureNestsOnlySoDeep) {
    HitGame t;
    t.world.labelProbe = nullptr;
    loadScriptText(t.game, "{FOE_STIMULUS\n:HIT_FOR_ZERO\nDAMAGE 0\n}\n");
    resolveHit(t.world, t.foe, nullptr, 0, 1, 6, false);
    EXPECT_GE(t.world.hits.size(), 1u);
    // One hit comes from the test itself, and at most one more from each nested script run.
    EXPECT_LE(t.world.hits.size(), static_cast<std::size_t>(ScriptVM::maxRunDepth) + 1);
    // More than one hit means that the script did nest, and stopping it must then leave a warning.
    if (t.world.hits.size() > 1) {
        EXPECT_FALSE(t.vm.warnings.empty());
    }
    EXPECT_EQ(t.energy(*t.foe), 100);
}

} // namespace
