/*
 * Checks how a blow lands on a figure's enemy, how the enemy's stance changes it, and how the
 * player's figure turns toward its enemy. The contact tests build a Fight, pose its figures and
 * let swing run one contact step. The outcome shows in the world's hit list, the attacker's
 * hitDone, the target's energy and the script labels caught by a probe. The last tests call the
 * volume, turning and property functions directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "core/figures/Combat.hpp"
#include "core/figures/WeaponContact.hpp"
#include "tests/support/CombatGame.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

// An attacker A at (0, 0, z) and its enemy T at (0, 40, 0) facing it (heading 0 faces -y), both FIGHTERs with
// energy 100; T's soles 100 below its root, so its middle band is 16 units either side of its body's end.
struct Fight {
    RunningGame game = RunningGame::start(combatGame());
    World& world = *game.world;
    ScriptVM& vm = *game.vm;
    std::shared_ptr<Figure> a;
    std::shared_ptr<Figure> t;
    std::vector<std::string> labels;

    explicit Fight(double z = 0, double x = 0) {
        game.loadScripts();
        // Damage to the player depends on the difficulty; the 94 expected further down needs 0
        // here.
        vm.globals["_difficulty_level"] = ScriptValue(0);
        a = standingFigure(world, "A", "FIGHTER", {x, 0, z});
        t = standingFigure(world, "T", "FIGHTER", {0, 40, 0});
        t->footOverride = 100;
        a->enemy = "T";
        for (const char* name : {"A", "T"}) vm.objects[name] = std::vector<ScriptValue>(10, ScriptValue(100));
        // The probe holds this, so a Fight must stay where it was built; a moved one would still
        // write to the old labels.
        world.labelProbe = [this](const std::string&, const std::string& label, std::int64_t) {
            labels.push_back(label);
            return false;
        };
    }

    // The attack on its frame `idx`, not yet having hit.
    void swing(const std::string& motion, std::int64_t idx) {
        // Starting the motion anew also lets A hit again, which OneHitPerStartOrWrap relies on;
        // idx then jumps straight to the wanted frame.
        a->setMotion(motion, false, false, false, false);
        a->idx = idx;
        stepWeaponContact(world, *a);
    }
    // The zone the last hit's stimuli named.
    std::string zone() const {
        // Exactly two characters must follow the eight of the prefix: GOT_HIT_ML gives ML. The
        // first match in labels is returned, or an empty string if no stimulus named a zone.
        for (const std::string& label : labels)
            if (label.rfind("GOT_HIT_", 0) == 0 && label.size() == 10) return label.substr(8);
        return "";
    }
};

TEST(WeaponContactTest, AttackHitsOnlyInsideItsWindow) {
    for (const auto& [motion, frames] : {std::pair<std::string, int>{"ATK_9", 9}, {"ATK_8", 8}}) {
        for (int idx = 0; idx < frames; ++idx) {
            // A new Fight per frame keeps the hitDone of an earlier frame from hiding a hit.
            Fight f;
            f.swing(motion, idx);
            // ATK_9 strikes on frame 4 alone of its 0 to 8, ATK_8 on none of its 0 to 7.
            const bool hits = motion == "ATK_9" && idx == 4;
            EXPECT_EQ(f.world.hits.size(), hits ? 1u : 0u) << motion << " " << idx;
            EXPECT_EQ(f.a->hitDone, hits);
        }
    }
}

TEST(WeaponContactTest, OneHitPerStartOrWrap) {
    Fight f;
    f.swing("ATK_9", 4);
    ASSERT_EQ(f.world.hits.size(), 1u);
    EXPECT_EQ(f.world.hits[0].attacker, "A");
    EXPECT_EQ(f.world.hits[0].motion, "ATK_9");
    stepWeaponContact(f.world, *f.a);
    EXPECT_EQ(f.world.hits.size(), 1u);
    f.swing("ATK_9", 4);
    EXPECT_EQ(f.world.hits.size(), 2u);
    // Two blows of 10 from an energy of 100; a hit from the extra step would have left 70.
    EXPECT_EQ(f.vm.objects["T"][0], ScriptValue(80));
}

TEST(WeaponContactTest, RowsFollowTheBandAroundTheBodysEnd) {
    struct Case {
        double z;
        double x;
        const char* zone;
    };
    // z picks the row: 16 either way is still the middle, 17 the top and -17 the bottom. x picks
    // the side: T faces -y, so -5 lies to its right, while 0 counts as left.
    for (const Case& c : {Case{16, 0, "ML"}, Case{17, 0, "TL"}, Case{-16, 0, "ML"}, Case{-17, 0, "BL"}, Case{0, -5, "MR"},
                          Case{30, -5, "TR"}}) {
        Fight f(c.z, c.x);
        f.swing("ATK_9", 4);
        EXPECT_EQ(f.zone(), c.zone) << c.z << " " << c.x;
    }
}

TEST(WeaponContactTest, GuardsBlockOrStrengthen) {
    {
        Fight f(17);
        f.t->setMotion("GUARD_TOP", true, false, false, false);
        f.swing("ATK_9", 4);
        ASSERT_EQ(f.world.hits.size(), 1u);
        // A block is logged as a hit and uses up the swing, but sends no label and costs no
        // energy.
        EXPECT_EQ(f.world.hits[0], (World::Hit{0, "A", "T", "ATK_9", "BLOCKED"}));
        EXPECT_TRUE(f.labels.empty());
        EXPECT_EQ(f.vm.objects["T"][0], ScriptValue(100));
        EXPECT_TRUE(f.a->hitDone);
    }
    {
        // Facing away, the same guard lets the blow through as a plain one.
        Fight f(17);
        f.t->setMotion("GUARD_TOP", true, false, false, false);
        f.t->heading = 180;
        f.swing("ATK_9", 4);
        EXPECT_EQ(f.world.hits[0].label, "");
        EXPECT_EQ(f.vm.objects["T"][0], ScriptValue(90));
        EXPECT_EQ(std::count(f.labels.begin(), f.labels.end(), "SUPER_RECOIL"), 0);
    }
    {
        // An open middle row makes the weak blow strong.
        Fight f;
        f.t->setMotion("OPEN_MID", true, false, false, false);
        f.swing("ATK_9", 4);
        EXPECT_EQ(std::count(f.labels.begin(), f.labels.end(), "SUPER_RECOIL"), 1);
        // Clearing both lets the count below stand for ATK_HARD alone: on the open row it brings
        // SUPER_RECOIL once, not twice.
        f.a->hitDone = false;
        f.labels.clear();
        f.swing("ATK_HARD", 4);
        EXPECT_EQ(std::count(f.labels.begin(), f.labels.end(), "SUPER_RECOIL"), 1);
    }
}

TEST(WeaponContactTest, EnemySwingingAtThePlayerBecomesItsEnemy) {
    Fight f;
    f.world.setPlayerName("T");
    f.swing("ATK_9", 4);
    EXPECT_EQ(f.t->enemy, "A");
    EXPECT_EQ(f.vm.objects["T"][0], ScriptValue(94)); // the player takes 10 - 4 at difficulty 0
}

// Without a known enemy, a position for it, enough reach or an interpreter, the step ends before
// hitDone is set, so the swing is not used up.
TEST(WeaponContactTest, MissingPiecesEndTheTestSilently) {
    {
        Fight f;
        f.a->enemy = "NOBODY";
        f.swing("ATK_9", 4);
        EXPECT_FALSE(f.a->hitDone);
    }
    {
        Fight f;
        f.t->pos.reset();
        f.swing("ATK_9", 4);
        EXPECT_FALSE(f.a->hitDone);
    }
    {
        // Out of reach.
        Fight f;
        f.t->pos = Vec3{0, 400, 0};
        f.swing("ATK_9", 4);
        EXPECT_FALSE(f.a->hitDone);
        EXPECT_TRUE(f.world.hits.empty());
    }
    {
        Fight f;
        f.game.vm.reset();
        f.swing("ATK_9", 4);
        EXPECT_FALSE(f.a->hitDone);
    }
}

TEST(WeaponContactTest, VolumesAreStrictCubesOnTheirLimbs) {
    Fight f;
    const PosedLimbs limbs = posedLimbs(*f.t);
    ASSERT_EQ(limbs.ends.size(), 3u);
    EXPECT_NEAR(limbs.ends[0][1], 50, 1e-9); // T faces -y; its body reaches +y from its root
    // Limbs laid apart along x, all pointing along +y: BODY's cube, half 60, on its end (0, 0, 0); HEAD's, half
    // 80, on its middle (1000, -2, 0); the cube on limb 9, which the skeleton lacks, counts for nothing.
    const PosedLimbs apart{{{0, 0, 0}, {1000, 0, 0}, {2000, 0, 0}}, {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}}};
    struct Case {
        Vec3 point;
        bool inside;
    };
    // A point on a face is outside. HEAD's cube runs from -82 to 78 in y, so -81.5 is in and 78 is
    // out. (1079.9, -2, 79.9) lies near an edge, where a ball of radius 80 would miss it.
    for (const Case& c : {Case{{0, 59.5, 0}, true}, Case{{60, 0, 0}, false}, Case{{0, 0, -60}, false},
                          Case{{1000, -81.5, 0}, true}, Case{{1000, 78, 0}, false}, Case{{1079.9, -2, 79.9}, true},
                          Case{{2000, 0, 0}, false}, Case{{3000, 0, 0}, false}}) {
        EXPECT_EQ(volumesContain(*f.t, apart, c.point), c.inside) << c.point[0] << " " << c.point[1] << " " << c.point[2];
    }
}

TEST(WeaponContactTest, AutoTurnTurnsHalfwayAtMostSixDegrees) {
    struct Case {
        double angle;
        double turn; // change of heading
    };
    // Half of 10 is 5 and is taken whole; half of 13 is 6.5 and is cut to 6. An angle of 2 brings
    // no turn, and at 55 T is too far to the side. A positive angle puts T on A's left, which
    // lowers the heading.
    for (const Case& c : {Case{2, 0}, Case{10, -5}, Case{13, -6}, Case{30, -6}, Case{-20, 6}, Case{54, -6}, Case{55, 0},
                          Case{-55, 0}}) {
        Fight f;
        f.world.setPlayerName("A");
        f.world.propOverrides["AUTO_TURN_SPEED"] = 1;
        f.a->combat = true;
        f.a->setMotion("ATK_STAND", true, false, false, false);
        const double r = c.angle * std::numbers::pi / 180.0;
        f.t->pos = Vec3{100 * std::sin(r), -100 * std::cos(r), 0};
        stepAutoTurn(f.world, *f.a);
        EXPECT_DOUBLE_EQ(f.a->heading, c.turn) << c.angle;
    }
}

TEST(WeaponContactTest, AutoTurnWaitsItsPeriodAndLooksAtTheMotionThen) {
    Fight f;
    f.world.setPlayerName("A");
    f.world.propOverrides["AUTO_TURN_SPEED"] = 3;
    f.a->combat = true;
    f.t->pos = Vec3{100 * std::sin(0.5), -100 * std::cos(0.5), 0}; // about 29 degrees to the left
    // The WALK step still counts toward the period of 3. The motion matters when the third step
    // comes due, by then ATK_STAND, so A turns and the count restarts at 0.
    f.a->setMotion("WALK", true, false, false, false);
    stepAutoTurn(f.world, *f.a);
    f.a->setMotion("ATK_STAND", true, false, false, false);
    stepAutoTurn(f.world, *f.a);
    EXPECT_EQ(f.a->heading, 0);
    stepAutoTurn(f.world, *f.a);
    EXPECT_EQ(f.a->heading, -6);
    EXPECT_EQ(f.a->autoTurnCount, 0);
    // Not the player, or not fighting: no count at all.
    f.a->combat = false;
    stepAutoTurn(f.world, *f.a);
    EXPECT_EQ(f.a->autoTurnCount, 0);
    f.world.propOverrides.erase("AUTO_TURN_SPEED");
    f.a->combat = true;
    stepAutoTurn(f.world, *f.a);
    EXPECT_EQ(f.a->autoTurnCount, 0);
}

TEST(WeaponContactTest, OverridesWinOverTheFiguresScript) {
    Fight f;
    const auto guard = standingFigure(f.world, "G", "GUARD", {0, 0, 0});
    // The GUARD script's 600 beats the fallback of 7, which serves for a name found nowhere. Once
    // set, the world's override beats both and reaches the FIGHTER too.
    EXPECT_EQ(propOverride(f.world, *guard, "MY_SPEED", 7), 600);
    EXPECT_EQ(propOverride(f.world, *guard, "NO_SUCH", 7), 7);
    f.world.propOverrides["MY_SPEED"] = 5;
    EXPECT_EQ(propOverride(f.world, *guard, "MY_SPEED", 7), 5);
    EXPECT_EQ(propOverride(f.world, *f.a, "MY_SPEED", 7), 5);
}

} // namespace
