/*
 * Feeds scan codes and modifier bits to a running world and checks where a keystroke ends up: in
 * the player's action queue, a script block, the options dialog, a monitor screen or nowhere.
 * keyDown and keyUp are the two halves of a stroke, and keyEvent normally does both. The tests
 * show who claims a key first: an open dialog before a monitor screen, a keyboard capture before
 * the game's own keys, while a falling or held player blocks the action, PIMM and dialog keys. The
 * installed recorder's depth has to be back at 0 once a key is done.
 */
#include "core/world/WorldInput.hpp"

#include <gtest/gtest.h>

#include "core/figures/Figure.hpp"
#include "core/items/Item.hpp"
#include "core/screens/MonitorScreen.hpp"
#include "core/screens/Options.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/SessionRecorder.hpp"
#include "core/world/Settings.hpp"
#include "demo/FlicWriter.hpp"
#include "tests/support/WorldFixture.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

// Both constants set two bits. The Tab test shows that either shift bit, 0x04 or 0x08, is enough
// on its own.
constexpr std::int64_t shift = 0x0C;
constexpr std::int64_t alt = 0xC0;

// The small game with the input blocks loaded, GUARD1 as the player and a recorder installed.
struct InputGame {
    RunningGame game = RunningGame::start(GameBuilder::smallGame().withInputBlocks());
    World& world = *game.world;
    std::shared_ptr<SessionRecorder> recorder = std::make_shared<SessionRecorder>("rec");

    explicit InputGame(bool withPlayer = true) {
        game.loadScripts();
        if (withPlayer) world.setPlayerName("GUARD1");
        world.recorder = recorder;
    }
    // The lookup with at throws for a name that is not defined, so a misspelt global fails the
    // test instead of reading as 0.
    std::int64_t global(const std::string& name) const { return game.vm->globals.at(name).asInt(); }
    void setEnergy(std::int64_t energy) {
        // The energy is the first slot of the record. The changed copy is stored under GUARD1, the
        // name the constructor gives the player.
        auto record = game.vm->objectRecord("GUARD1");
        record[0] = energy;
        game.vm->objects["GUARD1"] = record;
    }
};

std::shared_ptr<FlicPlayer> oneFrameShow() {
    FlicWriter flc;
    flc.frame({FlicWriter::black()});
    return std::make_shared<FlicPlayer>("SCENE", std::make_shared<const Bytes>(flc.build()));
}

} // namespace

TEST(WorldInputTest, AKeyRepeatDoesNothingMore) {
    InputGame t;
    t.world.keyDown(57, 0);
    // A second press without a release stands for the keyboard's repeat: the held list and the
    // action queue keep their single entry.
    t.world.keyDown(57, 0);
    EXPECT_EQ(t.world.keysHeld, (std::vector<std::int64_t>{57}));
    EXPECT_EQ(t.world.keyPending, (std::vector<KeyAction>{KeyAction(KeyAction::Kind::use)}));
    // A release carries modifiers too, and they replace the stored ones.
    t.world.keyUp(57, shift);
    EXPECT_TRUE(t.world.keysHeld.empty());
    EXPECT_EQ(t.world.keyMods, shift);
    EXPECT_EQ(t.recorder->depth, 0);
}

TEST(WorldInputTest, KeyActionsQueueOrOpenTheDialog) {
    struct Case {
        std::int64_t scan;
        std::int64_t mods;
        std::optional<std::int64_t> pending; // kind queued for the player control
        std::optional<std::string> page;     // dialog page opened
    };
    // Scan 45 is listed twice: alone it does nothing, with Alt it opens the confirmation page.
    const std::vector<Case> cases{
        {57, 0, static_cast<std::int64_t>(KeyAction::Kind::use), std::nullopt},
        {46, 0, static_cast<std::int64_t>(KeyAction::Kind::combatToggle), std::nullopt},
        {28, 0, static_cast<std::int64_t>(KeyAction::Kind::pickup), std::nullopt},
        {24, 0, std::nullopt, "main"},
        {19, 0, std::nullopt, "credits"},
        {31, 0, std::nullopt, "save"},
        {38, 0, std::nullopt, "load"},
        {45, 0, std::nullopt, std::nullopt},
        {45, alt, std::nullopt, "confirm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scan);
        InputGame t;
        // The load key needs a living player, so the energy is set above 0 before the stroke.
        t.setEnergy(40);
        t.world.keyEvent(c.scan, c.mods);
        if (c.pending) {
            ASSERT_EQ(t.world.keyPending.size(), 1u);
            EXPECT_EQ(static_cast<std::int64_t>(t.world.keyPending[0].kind()), *c.pending);
        } else {
            EXPECT_TRUE(t.world.keyPending.empty());
        }
        EXPECT_EQ(t.world.isOptionsOpen(), c.page.has_value());
        if (c.page) {
            EXPECT_EQ(t.world.options()->screen, c.page);
        }
        // The stroke includes its release, so no key stays held even when it opened a dialog.
        EXPECT_TRUE(t.world.keysHeld.empty());
        EXPECT_EQ(t.recorder->depth, 0);
    }
}

TEST(WorldInputTest, ScanZeroIsNoKeystroke) {
    InputGame t;
    // The preset 3 has to survive: with scan 0 the passed modifiers, here 64, are not stored.
    t.world.keyMods = 3;
    t.world.keyEvent(0, 64);
    EXPECT_EQ(t.world.keyMods, 3);
    EXPECT_TRUE(t.world.keysHeld.empty());
}

TEST(WorldInputTest, EscapeGoesToTheScreenInFront) {
    InputGame dialog;
    dialog.world.openOptions(1);
    dialog.world.keyEvent(1, 0);
    EXPECT_FALSE(dialog.world.isOptionsOpen()); // Escape on the main page returns to the game
    EXPECT_EQ(dialog.world.optionActions.back().text, "return");
    // A closed dialog can still be reached through options(), so its key set can be read here.
    EXPECT_TRUE(dialog.world.options()->monitor->keysDown.empty()); // not passed as a key press

    InputGame monitor;
    monitor.world.setMonitor(std::make_shared<MonitorScreen>());
    monitor.world.keyEvent(1, 0);
    // Unlike the dialog, the monitor screen stays installed: it receives Escape as a press under
    // this name.
    EXPECT_EQ(monitor.world.monitor()->pressed, "ESCAPE");
    EXPECT_EQ(monitor.world.monitor()->repeatState, 0);

    InputGame neither;
    neither.world.keyEvent(1, 0);
    EXPECT_TRUE(neither.world.keysHeld.empty());
    EXPECT_EQ(neither.recorder->depth, 0);
}

TEST(WorldInputTest, KeysOverAScreenGoToItAndNoFurther) {
    InputGame t;
    t.world.setMonitor(std::make_shared<MonitorScreen>());
    // Without a screen the same key 57 queues a use action; here the queue has to stay empty.
    t.world.keyDown(57, 0);
    EXPECT_EQ(t.world.monitor()->keysDown, (std::set<std::int64_t>{57}));
    EXPECT_TRUE(t.world.keysHeld.empty());
    EXPECT_TRUE(t.world.keyPending.empty());
    t.world.keyUp(57);
    EXPECT_TRUE(t.world.monitor()->keysDown.empty());
}

TEST(WorldInputTest, TabStepsTheScreensFocusBackwardsWithShift) {
    // With buttons A, B and C the focus moves as if from A: forward to B, or backward, wrapping
    // round, to C. Bits 0x04 and 0x08 reverse the direction, singly or together, while 0x30, 0xC0
    // and 0x100 leave it forward.
    const struct {
        std::int64_t mods;
        const char* focus;
    } cases[] = {{0, "B"}, {0x04, "C"}, {0x08, "C"}, {0x0C, "C"}, {0x30, "B"}, {0xC0, "B"}, {0x100, "B"}};
    for (const auto& c : cases) {
        InputGame t;
        const auto screen = std::make_shared<MonitorScreen>();
        screen->buttonsProvider = [] { return std::vector<std::string>{"A", "B", "C"}; };
        t.world.setMonitor(screen);
        t.world.keyDown(15, c.mods);
        EXPECT_EQ(screen->focus, c.focus) << c.mods;
        EXPECT_EQ(screen->keysDown, (std::set<std::int64_t>{15})) << c.mods;
        t.world.keyUp(15);
        EXPECT_TRUE(screen->keysDown.empty()) << c.mods;
    }

    // An open dialog is in front of a monitor screen: the key goes to the dialog's own screen.
    InputGame t;
    const auto behind = std::make_shared<MonitorScreen>();
    t.world.setMonitor(behind);
    t.world.openOptions(1);
    ASSERT_TRUE(t.world.isOptionsOpen());
    t.world.keyDown(72, 0);
    EXPECT_EQ(t.world.options()->monitor->keysDown, (std::set<std::int64_t>{72}));
    EXPECT_TRUE(behind->keysDown.empty());
}

TEST(WorldInputTest, CapturedKeysRunTheHookAndOnlyTheSaveKeyGoesOn) {
    InputGame t;
    t.world.keyboardCaptured = true;
    t.world.show.keyHook = "KEYHOOK";

    // With no modifier and no show open, the save key goes on after the hook. Saving is refused
    // while the keyboard is captured, so _cannot_save goes up and no dialog opens.
    t.world.keyEvent(31, 0);
    EXPECT_EQ(t.global("_hook_runs"), 1);
    EXPECT_EQ(t.global("_hook_scan"), 31);
    EXPECT_EQ(t.global("_cannot_save"), 1);
    EXPECT_TRUE(t.world.keysCaptured.empty()); // released again by the keystroke's key-up
    EXPECT_FALSE(t.world.isOptionsOpen());

    // With modifier 64 the stroke ends at the hook. It gets no key-up of its own then, so 31 stays
    // in keysCaptured until keyUp or releaseKeys takes it out.
    t.world.keyEvent(31, 64);
    EXPECT_EQ(t.global("_hook_runs"), 2);
    EXPECT_EQ(t.global("_hook_mods"), 64);
    EXPECT_EQ(t.global("_cannot_save"), 1);
    EXPECT_EQ(t.world.keysCaptured, (std::vector<std::int64_t>{31}));

    // An open show also makes the save key end at the hook, so _cannot_save stays at 1.
    t.world.show.flic = oneFrameShow();
    t.world.keyEvent(31, 0);
    EXPECT_EQ(t.global("_hook_runs"), 3);
    EXPECT_EQ(t.global("_cannot_save"), 1);

    t.world.keyEvent(24, 0);
    EXPECT_FALSE(t.world.isOptionsOpen());
    // The strokes that ended at the hook left 31 and 24 captured. One release clears 31 although
    // it was pressed twice, and 24 has to remain.
    t.world.keyUp(31);
    EXPECT_EQ(t.world.keysCaptured, (std::vector<std::int64_t>{24}));
    t.world.releaseKeys();
    EXPECT_TRUE(t.world.keysCaptured.empty());
}

TEST(WorldInputTest, AFallingPlayerOnlyAnswersTheSaveKey) {
    InputGame t;
    t.world.player()->falling = true;
    t.world.keyEvent(24, 0);
    EXPECT_FALSE(t.world.isOptionsOpen());
    t.world.keyEvent(31, 0);
    EXPECT_EQ(t.global("_cannot_save"), 1);
    // While a save is running, even the refusal is left out, so the count does not move.
    t.world.saveBusy = true;
    t.world.keyEvent(31, 0);
    EXPECT_EQ(t.global("_cannot_save"), 1);
}

TEST(WorldInputTest, AnAirborneOrHeldPlayerOnlyAnswersTheSaveKey) {
    struct Case {
        const char* name;
        bool falling;
        std::int64_t vz;
        std::int64_t hold;
        bool acts; // the keys act as on a settled player
    };
    // A settled player has falling clear, vz 0 and hold 0, and one deviation is enough to block
    // the keys. Speed counts in both directions, hence the rows with 5 and -1.
    const std::vector<Case> cases{
        {"settled", false, 0, 0, true},
        {"falling", true, 0, 0, false},
        {"rising", false, 5, 0, false},
        {"dropping without the flag", false, -1, 0, false},
        {"held", false, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputGame t;
        const auto hero = t.world.player();
        hero->falling = c.falling;
        hero->vz = c.vz;
        hero->hold = c.hold;
        t.world.keyEvent(57, 0);
        EXPECT_EQ(t.world.keyPending.size(), c.acts ? 1u : 0u);
        t.world.keyEvent(23, 0);
        EXPECT_EQ(t.global("_pimm_inventory"), c.acts ? 1 : 0);
        EXPECT_EQ(t.world.keyLog.size(), c.acts ? 1u : 0u);
        // The dialog key is pressed after the others because an open dialog would take the keys
        // that follow.
        t.world.keyEvent(24, 0);
        EXPECT_EQ(t.world.isOptionsOpen(), c.acts);
        if (c.acts) continue;
        // The key is first pressed with a save running, when nothing may happen, then without. The
        // step from 0 to 1 therefore belongs to the second press alone.
        t.world.saveBusy = true;
        t.world.keyEvent(31, 0);
        EXPECT_EQ(t.global("_cannot_save"), 0);
        t.world.saveBusy = false;
        t.world.keyEvent(31, 0);
        EXPECT_EQ(t.global("_cannot_save"), 1);
        EXPECT_FALSE(t.world.isOptionsOpen());
    }
}

TEST(WorldInputTest, TheLoadKeyNeedsALivingPlayerAndAltOverAScreen) {
    InputGame dead;
    dead.setEnergy(0);
    dead.world.keyEvent(38, 0);
    EXPECT_FALSE(dead.world.isOptionsOpen());

    InputGame overMonitor;
    overMonitor.setEnergy(40);
    overMonitor.world.setMonitor(std::make_shared<MonitorScreen>());
    overMonitor.world.keyEvent(38, 0);
    EXPECT_FALSE(overMonitor.world.isOptionsOpen());
    // Without Alt the monitor screen keeps the key; with Alt the load page opens in front of it.
    overMonitor.world.keyEvent(38, alt);
    ASSERT_TRUE(overMonitor.world.isOptionsOpen());
    EXPECT_EQ(overMonitor.world.options()->screen, "load");

    // Without an interpreter there is no game to load into; the exit key still asks.
    auto bare = RunningGame::start(GameBuilder::smallGame(), "TITLE", false);
    bare.world->keyEvent(38, 0);
    bare.world->keyEvent(38, alt);
    EXPECT_FALSE(bare.world->isOptionsOpen());
    bare.world->keyEvent(45, alt);
    ASSERT_TRUE(bare.world->isOptionsOpen());
    EXPECT_EQ(bare.world->options()->screen, "confirm");

    // A running save blocks the load key and the exit key, the latter even with Alt.
    InputGame busy;
    busy.world.saveBusy = true;
    busy.world.keyEvent(38, 0);
    busy.world.keyEvent(45, alt);
    EXPECT_FALSE(busy.world.isOptionsOpen());
}

TEST(WorldInputTest, GammaKeysStopAtTheEndsAndAlwaysLog) {
    InputGame t;
    int changes = 0;
    t.world.settings->onChange = [&] { ++changes; };
    t.world.presentation.cp = {5, 6, 7};
    t.world.presentation.cpAge = 3;

    // At 100 a step up is refused. A refused step does not call onChange and leaves cp as it was.
    t.world.settings->gamma = 100;
    t.world.keyEvent(52, shift);
    EXPECT_EQ(t.world.settings->gamma, 100);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(t.world.presentation.cp, (std::vector<std::int64_t>{5, 6, 7}));

    // The limit is tested before the step, and the result is not cut off: 95 is still below 100,
    // so a step of 10 ends at 105.
    t.world.settings->gamma = 95;
    t.world.keyEvent(78, alt);
    EXPECT_EQ(t.world.settings->gamma, 105);
    EXPECT_EQ(t.world.gamma, 105);
    EXPECT_EQ(changes, 1);
    // A step that is carried out also resets cp to zeros and clears cpAge.
    EXPECT_EQ(t.world.presentation.cp, (std::vector<std::int64_t>{0, 0, 0}));
    EXPECT_EQ(t.world.presentation.cpAge, std::nullopt);

    t.world.settings->gamma = 0;
    t.world.keyEvent(51, shift);
    EXPECT_EQ(t.world.settings->gamma, 0);

    // The log holds the step asked for, not the change made: the refused steps at 100 and at 0
    // appear as 10 and -10.
    const std::vector<World::KeyLogEntry> expected{{0, "gamma", LogValue::integer(10)},
                                                   {0, "gamma", LogValue::integer(10)},
                                                   {0, "gamma", LogValue::integer(-10)}};
    EXPECT_EQ(t.world.keyLog, expected);
}

TEST(WorldInputTest, PimmKeysStowTheLeftHandOrRunTheirBlock) {
    InputGame t;
    t.world.keyEvent(23, 0);
    EXPECT_EQ(t.global("_pimm_inventory"), 1);
    t.world.keyEvent(25, 0);
    EXPECT_EQ(t.global("_pimm_plain"), 1);
    t.world.keyEvent(32, 0); // the scripts have no PIMM_DIAGNOSTICS
    // With Shift the block is not run; the count checked further down is still 1.
    t.world.keyEvent(23, shift);

    // An item in the player's left hand changes what the key does: the item goes to the inventory
    // and the block is not run again, yet the keystroke is logged.
    auto torch = std::make_shared<Item>("TORCH", "TORCH", "GUARD1");
    torch->slot = "LTHAND";
    t.world.addItem(torch);
    t.world.keyEvent(23, 0);
    EXPECT_EQ(torch->slot, "INVENTORY");
    EXPECT_EQ(t.global("_pimm_inventory"), 1);

    const std::vector<World::KeyLogEntry> expected{{0, "pimm", LogValue::text("INVENTORY")},
                                                   {0, "pimm", LogValue::text("")},
                                                   {0, "pimm", LogValue::text("DIAGNOSTICS")},
                                                   {0, "pimm", LogValue::text("INVENTORY")}};
    EXPECT_EQ(t.world.keyLog, expected);

    // Without a player the keystroke is logged, but no block runs.
    InputGame noPlayer(false);
    noPlayer.world.keyEvent(23, 0);
    EXPECT_EQ(noPlayer.global("_pimm_inventory"), 0);
    EXPECT_EQ(noPlayer.world.keyLog.size(), 1u);
}

TEST(WorldInputTest, TheVersionKeyNeedsAlt) {
    InputGame t;
    t.world.keyEvent(47, 0);
    EXPECT_TRUE(t.world.keyLog.empty());
    t.world.keyEvent(47, alt);
    EXPECT_EQ(t.world.keyLog, (std::vector<World::KeyLogEntry>{{0, "version", LogValue()}}));
    // Shown as a minor subtitle in the caption colour.
    ASSERT_EQ(t.world.subtitleLog.size(), 1u);
    EXPECT_EQ(t.world.subtitleLog[0].text, versionText);
    EXPECT_EQ(t.world.subtitleLog[0].colour, 117);
    EXPECT_EQ(versionText.rfind("Tarnveil  ver f1.01~", 0), 0u);
    EXPECT_EQ(std::count(versionText.begin(), versionText.end(), '~'), 1);
}

TEST(WorldInputTest, PlayerInputKeepsOnlyTheSigns) {
    InputGame t;
    // Amounts are reduced to -1, 0 or 1, so 5 and -3 become 1 and -1.
    t.world.setPlayerInput(5, -3, true, false);
    EXPECT_EQ(t.world.playerInput, (World::PlayerInput{1, -1, true, false}));
    t.world.setPlayerInput(0, 9, false, true);
    EXPECT_EQ(t.world.playerInput, (World::PlayerInput{0, 1, false, true}));
}

TEST(WorldInputTest, RefillHealthFillsToTheMaximumOrToAHundred) {
    struct Case {
        std::vector<ScriptValue> record;
        std::vector<ScriptValue> expected;
    };
    // Slot 0 is the energy and slot 5 the maximum. A maximum of 80 is used as it is, while 0 or a
    // text gives 100. Padding goes up to six slots, so {5, 1} ends as {100, 1, 0, 0, 0, 0}.
    const std::vector<Case> cases{
        {{5, 0, 0, 0, 0, 80, 0}, {80, 0, 0, 0, 0, 80, 0}},
        {{5, 0, 0, 0, 0, 0}, {100, 0, 0, 0, 0, 0}},
        {{5, 0, 0, 0, 0, "x"}, {100, 0, 0, 0, 0, "x"}},
        // A short record is padded before it is read.
        {{5, 1}, {100, 1, 0, 0, 0, 0}},
        {{}, {100, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        InputGame t;
        t.game.vm->objects["GUARD1"] = c.record;
        t.world.refillHealth();
        EXPECT_EQ(t.game.vm->objects["GUARD1"], c.expected);
    }

    // In god mode an energy of 150 is above the maximum of 80 and must not be pulled down to it.
    InputGame god;
    god.game.vm->objects["GUARD1"] = {150, 0, 0, 0, 0, 80};
    god.world.setGodMode(true);
    god.world.refillHealth();
    EXPECT_EQ(god.game.vm->objects["GUARD1"][0], ScriptValue(150));

    InputGame noPlayer(false);
    noPlayer.world.refillHealth();
    EXPECT_EQ(noPlayer.recorder->depth, 0);
}

TEST(WorldInputTest, TheDepthStepIsUndoneOnTheRecorderItRaised) {
    InputGame t;
    auto later = std::make_shared<SessionRecorder>("later");
    // The settings' change callback installs another recorder in the middle of the gamma key.
    t.world.settings->onChange = [&] { t.world.recorder = later; };
    // The depth is raised on one recorder, then the callback swaps in another. Lowering whichever
    // recorder is installed at the end would leave the first at 1 and the later one at -1.
    t.world.keyEvent(52, shift);
    EXPECT_EQ(t.recorder->depth, 0);
    EXPECT_EQ(later->depth, 0);
    // This key runs entirely on the new recorder and has to balance there.
    t.world.keyEvent(57, 0);
    EXPECT_EQ(later->depth, 0);
}
