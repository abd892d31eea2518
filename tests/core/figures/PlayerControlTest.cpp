#include "core/figures/PlayerControl.hpp"

#include <gtest/gtest.h>

#include "core/figures/FigureMotion.hpp"
#include "core/items/FigureHull.hpp"
#include "core/items/Item.hpp"
#include "core/screens/Options.hpp"
#include "tests/core/figures/StatementGame.hpp"

using namespace tarnveil;

namespace player_control_test {

using namespace tarnveil::fixtures;

namespace {

// DOS scan codes of the keypad and command keys the tests press (out of combat).
constexpr std::int64_t kWalkKey = 72;      // walk
constexpr std::int64_t kTurnLeftKey = 75;  // turn_left
constexpr std::int64_t kTurnRightKey = 77; // turn_right
constexpr std::int64_t kBackKey = 80;      // walk_back

// The player standing on ROOM's floor, with items in hands possible.
struct Control {
    StatementGame g;
    World& world;
    std::shared_ptr<Figure> hero;

    explicit Control(const Vec3& at = {0, 0, 0}) : g(GameBuilder::smallGame().withHands()), world(g.world) {
        hero = g.player(at);
        setFigurePosition(world, *hero, at, false);
        g.process->curFig = "PLAYER";
    }
    void tick() { stepPlayer(world); }
    void press(KeyAction action) { world.keyPending.push_back(std::move(action)); }
    // The player's motion played on by the frame clock for a number of ticks.
    void clock(int ticks) {
        for (int t = 0; t < ticks; ++t) {
            hero->phase += 512;
            for (std::int64_t d = motionDuration(world, *hero); d >= 1 && hero->phase >= d; d = motionDuration(world, *hero)) {
                hero->phase -= d;
                advanceFrame(world, *hero);
            }
        }
    }
    std::int64_t global(const std::string& name) {
        const auto it = g.vm.globals.find(name);
        return it == g.vm.globals.end() ? 0 : it->second.asInt();
    }
};

} // namespace

TEST(PlayerControlTest, QueueIsConsumedWhenThePlayerCannotAct) {
    const struct {
        const char* what;
        void (*block)(Figure&);
    } cases[] = {
        {"walking a GO", [](Figure& f) { f.go = std::make_shared<Go>(std::pair<double, double>{0, 500}, 0, "WALK", 614); }},
        {"unplaced", [](Figure& f) { f.pos.reset(); }},
        {"falling", [](Figure& f) { f.falling = true; }},
        {"rising", [](Figure& f) { f.vz = 3; }},
        {"AI held", [](Figure& f) { f.hold = 1; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Control t;
        c.block(*t.hero);
        t.press(KeyAction(KeyAction::Kind::combatToggle));
        t.press(KeyAction::oneshot("atk_h1"));
        const std::int64_t motId = t.hero->motId;
        t.tick();
        EXPECT_TRUE(t.world.keyPending.empty());
        EXPECT_FALSE(t.hero->combat);
        EXPECT_EQ(t.hero->motId, motId);
        EXPECT_TRUE(t.world.inputWasActive);
    }
    // Without a player figure at all.
    StatementGame g;
    g.world.keyPending.push_back(KeyAction(KeyAction::Kind::use));
    stepPlayer(g.world);
    EXPECT_TRUE(g.world.keyPending.empty());
}

TEST(PlayerControlTest, WalkingAndTurning) {
    Control t;
    t.world.keysHeld = {kWalkKey, kTurnLeftKey};
    t.tick();
    EXPECT_EQ(t.hero->motion, "WALK");
    EXPECT_TRUE(t.hero->manualControl);
    EXPECT_TRUE(t.hero->loop);
    EXPECT_EQ(t.hero->heading, 0.0);
    t.tick();
    EXPECT_EQ(t.hero->heading, -4.0);
    t.world.keysHeld = {kWalkKey, kTurnRightKey};
    t.world.playerInput.turn = 5;
    t.tick();
    t.tick();
    EXPECT_EQ(t.hero->heading, 4.0);
    t.world.playerInput.turn = -9; // the stick against the key
    t.tick();
    EXPECT_EQ(t.hero->heading, 0.0);

    // The turn key alone plays its turning motion, without the 4 degrees.
    t.world.playerInput.turn = 0;
    t.world.keysHeld = {kTurnLeftKey};
    t.tick(); // still walking this tick: the last 4 degrees
    EXPECT_EQ(t.hero->motion, "TURN_LEFT");
    const double turned = t.hero->heading;
    t.tick();
    t.tick();
    EXPECT_EQ(t.hero->heading, turned);

    // The stick: forward walks, with run it runs; letting go returns to the stance.
    t.world.keysHeld.clear();
    t.world.playerInput = {1, 0, false, false};
    t.tick();
    EXPECT_EQ(t.hero->motion, "WALK");
    t.world.playerInput.run = true;
    t.tick();
    EXPECT_EQ(t.hero->motion, "RUN");
    t.world.playerInput = {};
    t.tick();
    EXPECT_EQ(t.hero->motion, "STAND");
    EXPECT_FALSE(t.world.inputWasActive);
    EXPECT_TRUE(t.world.warnings.empty());
}

TEST(PlayerControlTest, MissingMotionsOfKeysWarnOnce) {
    Control t;
    t.world.keysHeld = {kBackKey};
    t.tick();
    t.tick();
    EXPECT_EQ(t.world.warnings, (std::vector<std::string>{"KAI has no motion WALK_BACK"}));
    // A queued motion the type lacks warns and the next action is taken.
    t.world.keysHeld.clear();
    t.press(KeyAction::motion("dance"));
    t.press(KeyAction::oneshot("atk_h1"));
    t.tick();
    EXPECT_EQ(t.world.warnings.back(), "KAI has no motion DANCE");
    EXPECT_EQ(t.hero->motion, "ATK_H1");
    // The stick backward asks for WALK_BACK without a word.
    Control quiet;
    quiet.world.playerInput.forward = -1;
    quiet.tick();
    EXPECT_EQ(quiet.hero->motion, "STAND");
    EXPECT_TRUE(quiet.world.warnings.empty());
}

TEST(PlayerControlTest, AttacksPlayOutThenTheStanceReturns) {
    for (const bool combat : {false, true}) {
        SCOPED_TRACE(combat);
        Control t;
        t.hero->combat = combat;
        t.press(KeyAction::oneshot("atk_h1"));
        t.tick();
        EXPECT_EQ(t.hero->motion, "ATK_H1");
        EXPECT_FALSE(t.hero->loop);
        const std::int64_t attack = t.hero->motId;

        // Pressed again while it plays: dropped, the queue consumed.
        t.press(KeyAction::oneshot("atk_h1"));
        t.tick();
        EXPECT_TRUE(t.world.keyPending.empty());
        EXPECT_EQ(t.hero->motId, attack);
        t.clock(2);
        t.tick();
        EXPECT_EQ(t.hero->motId, attack);

        t.clock(20);
        ASSERT_TRUE(t.hero->finished);
        t.tick();
        EXPECT_EQ(t.hero->motion, combat ? "ATK_STAND" : "STAND");
        EXPECT_TRUE(t.hero->loop);
    }
}

TEST(PlayerControlTest, ShootRunsTheFiguresBlockAndStartsNoMotion) {
    Control t;
    t.g.load("{PLAYER_ATK_SHOOT\n_shots = 1\n}\n");
    t.world.playerInput.attack = true;
    t.tick();
    EXPECT_EQ(t.global("_shots"), 1);
    EXPECT_EQ(t.hero->motion, "STAND");
    // Queued as a key, in either spelling.
    t.world.playerInput.attack = false;
    t.g.vm.globals["_shots"] = ScriptValue(0);
    t.press(KeyAction::oneshot("atk_shoot"));
    t.tick();
    EXPECT_EQ(t.global("_shots"), 1);
    EXPECT_TRUE(t.world.warnings.empty());
}

TEST(PlayerControlTest, CombatToggleSwitchesTheStanceAndRunsABlock) {
    const struct {
        const char* scripts;
        std::int64_t enter;
        std::int64_t leave;
    } cases[] = {
        {"{PLAYER_ENTER_COMBAT\n_enter = 1\n}\n{KAI_ENTER_COMBAT\n_enter = 2\n}\n{KAI_LEAVE_COMBAT\n_leave = 2\n}\n", 1, 2},
        {"{KAI_ENTER_COMBAT\n_enter = 2\n}\n", 2, 0},
        {"", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scripts);
        Control t;
        if (*c.scripts) t.g.load(c.scripts);
        t.press(KeyAction(KeyAction::Kind::combatToggle));
        t.tick();
        EXPECT_TRUE(t.hero->combat);
        EXPECT_EQ(t.hero->motion, "ATK_STAND");
        EXPECT_EQ(t.global("_enter"), c.enter);
        ASSERT_FALSE(t.world.keyLog.empty());
        EXPECT_EQ(t.world.keyLog.back().action, "combat");
        EXPECT_EQ(t.world.keyLog.back().detail, LogValue::boolean(true));

        EXPECT_EQ(toggleCombat(t.world, *t.hero), c.leave != 0);
        EXPECT_FALSE(t.hero->combat);
        EXPECT_EQ(t.global("_leave"), c.leave);
        EXPECT_EQ(t.world.keyLog.back().detail, LogValue::boolean(false));
    }
}

TEST(PlayerControlTest, UseTriesTriggerAndItemBlocksInOrder) {
    const std::vector<std::string> blocks{"DOOR_K_USE", "DOOR_T_USE", "T_DOOR_USE", "DOOR_USE", "K_USE", "T_USE"};
    for (std::size_t first = 0; first <= blocks.size(); ++first) {
        Control t({0, 950, 0});
        std::string scripts;
        for (std::size_t i = first; i < blocks.size(); ++i)
            scripts += "{" + blocks[i] + "\n_used = " + std::to_string(i + 1) + "\n}\n";
        if (!scripts.empty()) t.g.load(scripts);
        auto item = t.world.addItem(std::make_shared<Item>("K", "T", std::string("PLAYER")));
        item->slot = "LTHAND";
        EXPECT_EQ(touchedTriggers(t.world, *t.hero), (std::vector<std::string>{"DOOR"}));

        t.press(KeyAction(KeyAction::Kind::use));
        t.tick();
        if (first == blocks.size()) {
            EXPECT_EQ(t.global("_used"), 0);
            EXPECT_TRUE(t.world.keyLog.empty());
            continue;
        }
        EXPECT_EQ(t.global("_used"), static_cast<std::int64_t>(first + 1)) << blocks[first];
        ASSERT_EQ(t.world.keyLog.size(), 1u);
        EXPECT_EQ(t.world.keyLog[0].action, "use");
        EXPECT_EQ(t.world.keyLog[0].detail, LogValue::text(blocks[first]));
    }

    // Away from the door only the item's blocks count; the block runs with the item as its current item.
    Control t({0, -500, 0});
    EXPECT_TRUE(touchedTriggers(t.world, *t.hero).empty());
    t.g.load("{DOOR_USE\n_used = 1\n}\n{T_USE\n_used = 6\n}\n");
    auto item = t.world.addItem(std::make_shared<Item>("K", "T", std::string("PLAYER")));
    item->slot = "RTHAND";
    EXPECT_EQ(useAction(t.world, *t.hero), "T_USE");
    EXPECT_EQ(t.global("_used"), 6);
    EXPECT_EQ(uniqueNames({"A", "B", "A", "C", "B"}), (std::vector<std::string>{"A", "B", "C"}));
}

TEST(PlayerControlTest, PickupStartsTheHandMotionWhichPlaysOut) {
    Control t({10, 120, 0}); // the lying SWORD is 100 ahead
    t.press(KeyAction(KeyAction::Kind::pickup));
    t.tick();
    EXPECT_EQ(t.hero->motion, "PICK_UP_RTHAND");
    t.world.keysHeld = {kWalkKey};
    t.tick();
    EXPECT_EQ(t.hero->motion, "PICK_UP_RTHAND");
    t.clock(10);
    t.tick();
    EXPECT_EQ(t.hero->motion, "WALK");
}

TEST(PlayerControlTest, ScriptMotionsAndFreshInput) {
    // A looping CONTINUE motion: a key held since before it started does not cut it, a fresh press does.
    Control t;
    t.world.keysHeld = {kWalkKey};
    t.tick();
    ASSERT_EQ(t.hero->motion, "WALK");
    t.g.stmt("MOTION", {"WAVE", "CONTINUE"});
    ASSERT_TRUE(t.hero->loop);
    t.tick();
    t.tick();
    EXPECT_EQ(t.hero->motion, "WAVE");
    t.world.keysHeld.clear();
    t.tick();
    t.world.keysHeld = {kWalkKey};
    t.tick();
    EXPECT_EQ(t.hero->motion, "WALK");

    // A RECOIL is never cut, not even by a fresh press.
    Control r;
    r.g.stmt("MOTION", {"RECOIL", "CONTINUE"});
    r.tick();
    r.world.keysHeld = {kWalkKey};
    r.tick();
    EXPECT_EQ(r.hero->motion, "RECOIL");
    r.press(KeyAction::oneshot("atk_h1"));
    r.tick();
    EXPECT_EQ(r.hero->motion, "RECOIL");

    // A pose frozen by a script holds until input comes; then a fresh press takes over.
    Control f;
    f.g.stmt("SNAPTOPOSE", {"TEN", 4, "FREEZE"});
    f.tick();
    EXPECT_EQ(f.hero->motion, "TEN");
    f.world.keysHeld = {kWalkKey};
    f.tick();
    EXPECT_EQ(f.hero->motion, "WALK");
}

TEST(PlayerControlTest, OpenDialogsForgetHeldKeys) {
    for (const bool monitor : {false, true}) {
        SCOPED_TRACE(monitor);
        Control t;
        if (monitor) t.world.setMonitor(std::make_shared<MonitorScreen>());
        else t.world.setOptions(std::make_shared<Options>());
        t.world.keysHeld = {kWalkKey};
        t.tick();
        EXPECT_TRUE(t.world.keysHeld.empty());
        EXPECT_EQ(t.hero->motion, "STAND");
        // Closed again, the key held all along does nothing until pressed again.
        if (monitor) t.world.setMonitor(nullptr);
        else t.world.options()->closed = true;
        t.tick();
        EXPECT_EQ(t.hero->motion, "STAND");
        t.world.keysHeld = {kWalkKey};
        t.tick();
        EXPECT_EQ(t.hero->motion, "WALK");
    }
}

// The key table names motions in lower or mixed case ("walk", "atk_M4"): the player plays them under their
// upper-cased names, and a held key keeps its motion running rather than starting it again every tick.
TEST(PlayerControlTest, KeyMotionsPlayUnderTheirUpperCasedNames) {
    const struct {
        std::int64_t key;
        int mods;
        bool combat;
        const char* motion;
    } held[] = {
        {kWalkKey, 0, false, "WALK"},
        {kWalkKey, Keys::shift, false, "RUN"},
        {kTurnLeftKey, 0, false, "TURN_LEFT"},
        {kTurnLeftKey, 0, true, "ATK_M4"},
        {kTurnRightKey, 0, true, "ATK_M6"},
    };
    for (const auto& c : held) {
        Control t;
        t.hero->combat = c.combat;
        t.world.keysHeld = {c.key};
        t.world.keyMods = c.mods;
        t.tick();
        EXPECT_EQ(t.hero->motion, c.motion) << c.motion;
        const std::int64_t started = t.hero->motId;
        for (int i = 0; i < 3; ++i) {
            t.clock(1);
            t.tick();
        }
        EXPECT_EQ(t.hero->motion, c.motion) << c.motion;
        EXPECT_EQ(t.hero->motId, started) << c.motion;
        EXPECT_TRUE(t.world.warnings.empty()) << c.motion;
    }

    // A queued attack as the key table gives it (Ctrl and the keypad 9 in combat).
    Control q;
    q.hero->combat = true;
    const auto attack = Keys::action(73, Keys::ctrl, true, q.hero->motion);
    ASSERT_TRUE(attack);
    ASSERT_EQ(attack->text(), "atk_F9");
    q.press(*attack);
    q.tick();
    EXPECT_EQ(q.hero->motion, "ATK_F9");
    EXPECT_FALSE(q.hero->loop);
    EXPECT_TRUE(q.world.warnings.empty());
}

TEST(PlayerControlTest, HeldKeyMotion) {
    Control t;
    const struct {
        std::vector<std::int64_t> keys;
        bool combat;
        std::optional<std::string> motion;
    } cases[] = {
        {{}, false, std::nullopt},
        {{kTurnLeftKey}, false, "TURN_LEFT"},
        {{kTurnLeftKey, kTurnRightKey}, false, "TURN_RIGHT"},
        {{kWalkKey, kTurnLeftKey}, false, "WALK"},
        {{kTurnLeftKey, kWalkKey, kTurnRightKey}, false, "WALK"},
        {{57, 28}, false, std::nullopt}, // use and pickup are no motions
        {{kTurnLeftKey}, true, "ATK_M4"},
        {{kTurnLeftKey, 81}, true, "ATK_M3"},
    };
    for (const auto& c : cases) {
        t.world.keysHeld = c.keys;
        t.hero->combat = c.combat;
        EXPECT_EQ(heldKeyMotion(t.world, *t.hero), c.motion) << c.keys.size() << c.combat;
    }
}

} // namespace player_control_test
