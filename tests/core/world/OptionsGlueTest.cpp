/*
 * Drives the options dialog through World the way a running game does: opening it by flags,
 * performing the actions it returns, and applying sound, gamma and credits. Each test builds a
 * DialogGame, changes a few world fields that influence the dialog, and reads the result from the
 * dialog object, the script globals or the world's logs. A closed dialog stays in memory and may
 * be used again, so its closed and resumed fields decide what the next opening does. The forced
 * reload changes several of these paths. Logs carry the interpreter's tick, which the tests set by
 * hand before the call.
 */
#include "core/world/OptionsGlue.hpp"

#include <gtest/gtest.h>

#include "core/items/Item.hpp"
#include "core/screens/MonitorScreen.hpp"
#include "core/screens/Options.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/SessionRecorder.hpp"
#include "core/world/Settings.hpp"
#include "tests/support/WorldFixture.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

// A started game with its scripts loaded and a recorder attached. The game is declared before the
// world reference because members are initialised in that order and the reference is taken from
// the game.
struct DialogGame {
    RunningGame game;
    World& world;
    std::shared_ptr<SessionRecorder> recorder = std::make_shared<SessionRecorder>("rec");

    explicit DialogGame(GameBuilder builder = GameBuilder::smallGame())
        : game(RunningGame::start(builder.withInputBlocks())), world(*game.world) {
        // The scripts have to be loaded before a test reads a global, since global() throws for a
        // name that does not exist.
        game.loadScripts();
        world.recorder = recorder;
    }
    std::int64_t global(const std::string& name) const { return game.vm->globals.at(name).asInt(); }
    // Carrying this item is what makes saving refused in the tests below.
    void addGrenade() { world.addItem(std::make_shared<Item>("BOMB", "GRENADE", std::nullopt)); }
};

} // namespace

TEST(OptionsGlueTest, EntryPointsWithoutAScreenOnlyRecord) {
    DialogGame t;
    EXPECT_EQ(t.world.optionPointerMove(10, 20), std::nullopt);
    EXPECT_EQ(t.world.optionClick(10, 20), std::nullopt);
    EXPECT_EQ(t.world.optionRightClick(), std::nullopt);
    EXPECT_EQ(t.world.optionKey("ESCAPE"), std::nullopt);
    EXPECT_EQ(t.world.optionActivate("MEDX"), std::nullopt);
    t.world.optionMouseDown();
    t.world.optionMouseUp();
    t.world.monitorPointerMove(1, 2);
    t.world.monitorMouseDown();
    t.world.monitorMouseUp();
    t.world.monitorKey("ok");
    t.world.monitorRightClick();
    // With no dialog there is nothing to act on, so the action list stays empty.
    EXPECT_TRUE(t.world.optionActions.empty());
    // The depth is back at zero, so every recorded entry point above was also left again.
    EXPECT_EQ(t.recorder->depth, 0);
}

TEST(OptionsGlueTest, MonitorKeyPressesTheControlWhileInputIsOn) {
    DialogGame t;
    const auto screen = std::make_shared<MonitorScreen>();
    // A value other than 0 is set first, to show that a key press resets the repeat state.
    screen->repeatState = 2;
    t.world.setMonitor(screen);
    t.world.monitorKey("next");
    EXPECT_EQ(screen->pressed, "NEXT");
    EXPECT_EQ(screen->repeatState, 0);
    // With input off, neither a key nor the right button may change the control that is pressed.
    screen->inputEnabled = false;
    t.world.monitorKey("back");
    EXPECT_EQ(screen->pressed, "NEXT");
    t.world.monitorRightClick();
    EXPECT_EQ(screen->pressed, "NEXT");
}

TEST(OptionsGlueTest, RefusedSavingRunsCannotSave) {
    DialogGame savePage;
    savePage.addGrenade();
    // Flag 8 asks for the save page. If saving is refused, that page does not open at all and only
    // the script handler runs.
    savePage.world.openOptions(8);
    EXPECT_EQ(savePage.global("_cannot_save"), 1);
    EXPECT_EQ(savePage.world.options(), nullptr);

    DialogGame mainPage;
    mainPage.addGrenade();
    // Flag 1 asks for the main page, which opens even though saving is refused. The refusal still
    // runs the handler and adds 2048 to the flags.
    mainPage.world.openOptions(1);
    EXPECT_EQ(mainPage.global("_cannot_save"), 1);
    ASSERT_TRUE(mainPage.world.isOptionsOpen());
    EXPECT_EQ(mainPage.world.options()->flags, 1 | 2048);

    DialogGame busy;
    busy.addGrenade();
    // A save already in progress suppresses the handler, although the grenade is there.
    busy.world.saveBusy = true;
    busy.world.openOptions(1);
    EXPECT_EQ(busy.global("_cannot_save"), 0);
    EXPECT_TRUE(busy.world.isOptionsOpen());

    DialogGame forced;
    forced.world.forcingReload = true;
    forced.world.openOptions(4);
    // A forced reload adds 2048 as well, but without running the handler, so the global stays 0.
    EXPECT_EQ(forced.world.options()->flags, 4 | 2048);
    EXPECT_EQ(forced.global("_cannot_save"), 0);
}

TEST(OptionsGlueTest, TheExitScreenKeepsTheDialogShut) {
    DialogGame t;
    // While this global is set, neither the direct call nor the two key events may create a
    // dialog.
    t.game.vm->setGlobal("_isexitmonrunning", 1);
    t.world.openOptions(1);
    t.world.keyEvent(24, 0);
    t.world.keyEvent(45, 0xC0);
    EXPECT_EQ(t.world.options(), nullptr);
}

TEST(OptionsGlueTest, AnOpenDialogOpensAgainOnlyForAReloadOrWhenResumed) {
    DialogGame t;
    t.world.keysHeld = {57};
    t.world.currentMusic = ScriptValue(5);
    t.world.openOptions(1);
    // Opening forgets the held keys and remembers the music playing at that moment, so that it can
    // be restored later.
    EXPECT_TRUE(t.world.keysHeld.empty());
    EXPECT_EQ(t.world.dialogSong, 5);
    t.world.currentMusic = ScriptValue(7);
    // The dialog is already open, so a plain request for the save page is ignored and the main
    // page stays.
    t.world.openOptions(8);
    EXPECT_EQ(t.world.options()->screen, "main");
    // Flag 2 marks a reload and gets through to an open dialog. The page changes and the song is
    // remembered anew.
    t.world.openOptions(8 | 2);
    EXPECT_EQ(t.world.options()->screen, "save");
    EXPECT_EQ(t.world.dialogSong, 7);
    // A resumed dialog also accepts a new page, this time without flag 2.
    t.world.options()->resumed = true;
    t.world.openOptions(16);
    EXPECT_EQ(t.world.options()->screen, "credits");
    EXPECT_EQ(t.world.dialogSong, 7);
    t.world.currentMusic = ScriptValue("tune");
    t.world.openOptions(4 | 2);
    // The remembered song is an integer, so music given as text is stored as -1.
    EXPECT_EQ(t.world.dialogSong, -1);
}

TEST(OptionsGlueTest, AClosedDialogOfAnotherLanguageIsRebuilt) {
    DialogGame t;
    t.world.openOptions(1);
    const auto first = t.world.options();
    // Closing only sets a field. The next opening in the same language returns the same object,
    // which the pointer comparison shows.
    first->closed = true;
    t.world.openOptions(1);
    EXPECT_EQ(t.world.options(), first);
    first->closed = true;
    // The dialog is tied to the language it was built with, so a change of setting calls for a new
    // object.
    t.world.settings->language = "G";
    t.world.openOptions(1);
    EXPECT_NE(t.world.options(), first);
    EXPECT_EQ(t.world.options()->language, "G");
}

TEST(OptionsGlueTest, ADialogThatCannotBeBuiltWarnsOnce) {
    GameBuilder g = GameBuilder::smallGame();
    // Without its texts the dialog cannot be built. Both attempts fail, but the message is stored
    // once.
    g.optionTexts.reset();
    DialogGame t(g);
    t.world.openOptions(1);
    t.world.openOptions(1);
    EXPECT_EQ(t.world.options(), nullptr);
    ASSERT_EQ(t.world.warnings.size(), 1u);
    // Searching backwards from position 0 makes this a test of the beginning only, so the path at
    // the end of the message is not compared.
    EXPECT_EQ(t.world.warnings[0].rfind("options dialog unavailable: SCRIPT/PIMM.SCP not found in ", 0), 0u);
}

TEST(OptionsGlueTest, ActionsOfTheDialog) {
    DialogGame t;
    t.world.savesDir = t.game.folder->path();
    // The actions share one world, so their order matters for the error and the warnings checked
    // below. The repeated "tips" has to be logged twice as an action but warned about once.
    for (const char* action : {"difficulty:2", "save:x", "load:3", "unsupported:tips", "unsupported:tips", "return",
                               "unsupported:new", "exit"})
        EXPECT_EQ(t.world.performOptionAction(std::string(action)), std::string(action));
    EXPECT_EQ(t.world.performOptionAction(std::nullopt), std::nullopt);

    EXPECT_EQ(t.global("_difficulty_level"), 2);
    // The load runs after the save, so the pending error is the one for slot 3.
    EXPECT_EQ(t.world.takeFileError(), (World::FileError{true, 3, "There is no saved game in this slot."}));
    EXPECT_EQ(t.world.options(), nullptr); // no reload forced: a failed load opens nothing
    // The save of slot 0 is written, or (this game has no start state beside it) warns of its slot.
    auto warnings = t.world.warnings;
    if (!warnings.empty() && warnings[0].rfind("save: slot 0: ", 0) == 0) {
        warnings.erase(warnings.begin());
    } else {
        EXPECT_TRUE(std::filesystem::exists(t.game.folder->path() / "GAME0.IM1"));
    }
    // "unsupported:new" leaves no warning, because it is handled as a request for a new game.
    EXPECT_EQ(warnings,
              (std::vector<std::string>{"load: no save in slot 3", "options unsupported tips: not implemented in preview"}));
    EXPECT_TRUE(t.world.newGameRequested);
    EXPECT_TRUE(t.world.exitRequested);
    // All eight actions are logged, the repeated one included, while the call with nullopt adds
    // none.
    ASSERT_EQ(t.world.optionActions.size(), 8u);
    EXPECT_EQ(t.world.optionActions[5], (World::TickText{0, "return"}));
}

TEST(OptionsGlueTest, ASaveActionSavesItsSlotOrSlotZero) {
    const struct {
        const char* action;
        // The text after the colon must be a number as a whole. "3x" therefore does not mean slot
        // 3 but falls back to slot 0, as do "x" and an empty text.
        std::int64_t slot;
    } cases[] = {{"save:7", 7}, {"save:x", 0}, {"save:", 0}, {"save:3x", 0}};
    for (const auto& c : cases) {
        // Each case gets a game of its own, so no file or error from the case before can satisfy
        // the check.
        DialogGame t;
        t.world.savesDir = t.game.folder->path() / "SAVES";
        EXPECT_EQ(t.world.performOptionAction(std::string(c.action)), std::string(c.action));
        // Either the slot was written or the failure names it as a save of that slot.
        if (const auto error = t.world.takeFileError()) {
            EXPECT_FALSE(error->load) << c.action;
            EXPECT_EQ(error->slot, c.slot) << c.action;
        } else {
            EXPECT_TRUE(saveSlotUsed(t.world, c.slot)) << c.action;
        }
    }
}

TEST(OptionsGlueTest, ADifficultyThatIsNoIntegerChangesNothing) {
    DialogGame t;
    // A bad number is ignored here, unlike in a save action where it becomes 0. The last text is a
    // whole number but exceeds 64 bits, and it must be dropped without an exception.
    for (const char* action : {"difficulty:", "difficulty:x", "difficulty:2x", "difficulty:99999999999999999999"})
        EXPECT_NO_THROW(t.world.performOptionAction(std::string(action)));
    EXPECT_EQ(t.global("_difficulty_level"), 1);
    // A negative integer is still an integer and is stored as it is.
    t.world.performOptionAction(std::string("difficulty:-1"));
    EXPECT_EQ(t.global("_difficulty_level"), -1);
}

TEST(OptionsGlueTest, AFailedLoadUnderAForcedReloadReopensTheDialog) {
    DialogGame t;
    t.world.openOptions(4);
    t.world.options()->closed = true;
    t.world.forcingReload = true;
    t.world.performOptionAction(std::string("load:3"));
    ASSERT_TRUE(t.world.isOptionsOpen());
    // With a reload forced the player cannot go on without a game, so the failed load opens the
    // dialog again with the reload flag 2, and 2048 is added as for any forced reload. Without the
    // force, nothing opens.
    EXPECT_EQ(t.world.options()->flags, 2 | 2048);
}

TEST(OptionsGlueTest, LeavingCreditsModeRollsTheCreditsOnce) {
    DialogGame t;
    t.world.openOptions(16);
    EXPECT_TRUE(t.world.options()->creditsMode);
    EXPECT_TRUE(t.world.options()->resumed);
    t.world.performOptionAction(std::string("return"));
    // The action alone is not enough: the credits roll only after the dialog has closed.
    EXPECT_EQ(t.global("_credits_rolling"), 0); // still open
    t.world.options()->closed = true;
    t.world.performOptionAction(std::string("return"));
    t.world.performOptionAction(std::string("return"));
    // The first return after closing clears credits mode, so the second one finds nothing left to
    // do.
    EXPECT_EQ(t.global("_credits_rolling"), 1);
    EXPECT_FALSE(t.world.options()->creditsMode);

    DialogGame forced;
    forced.world.openOptions(16);
    forced.world.options()->closed = true;
    forced.world.forcingReload = true;
    forced.world.performOptionAction(std::string("return"));
    // Under a forced reload credits mode ends as well, but the credits do not roll.
    EXPECT_EQ(forced.global("_credits_rolling"), 0);
    EXPECT_FALSE(forced.world.options()->creditsMode);
}

TEST(OptionsGlueTest, TheCreditsPageRestoresTheDialogMusicAndLiftsAFreeze) {
    struct Case {
        std::optional<ScriptValue> musicAtCredits;
        std::vector<World::MusicChange> expected;
    };
    // The dialog was opened with song 5. If something else or nothing plays on the credits page,
    // the music is first stopped with -1 and then set to 5. If 5 is still playing, nothing is
    // logged and the song runs on.
    const std::vector<Case> cases{
        {ScriptValue(9), {{0, ScriptValue(-1)}, {0, ScriptValue(5)}}},
        {ScriptValue(5), {}},
        {std::nullopt, {{0, ScriptValue(-1)}, {0, ScriptValue(5)}}},
    };
    for (const Case& c : cases) {
        DialogGame t;
        t.world.currentMusic = ScriptValue(5);
        t.world.openOptions(1);
        t.world.currentMusic = c.musicAtCredits;
        t.game.vm->tick = 12;
        t.world.show.frozen = true;
        t.world.show.frozenSince = 4;
        t.world.options()->screen = "credits";
        // The callback is called directly, after the screen has been set to the page it expects.
        t.world.options()->onCreditsPage();
        for (auto& change : const_cast<std::vector<World::MusicChange>&>(c.expected)) change.tick = 12;
        EXPECT_EQ(t.world.musicLog, c.expected);
        EXPECT_EQ(t.world.currentMusic, ScriptValue(5));
        EXPECT_TRUE(t.world.options()->resumed);
        EXPECT_FALSE(t.world.show.frozen);
        EXPECT_EQ(t.world.show.frozenSince, std::nullopt);
        // Lifting the freeze adds its length to the total: from tick 4 to tick 12 is 8.
        EXPECT_EQ(t.world.show.frozenTicks, 8);
    }

    // No song was set before opening, so there is none to return to. The music is only stopped,
    // which is one entry and not two.
    DialogGame noSong;
    noSong.world.openOptions(1);
    noSong.world.currentMusic = ScriptValue(3);
    noSong.world.options()->onCreditsPage();
    EXPECT_EQ(noSong.world.musicLog, (std::vector<World::MusicChange>{{0, ScriptValue(-1)}}));
    EXPECT_EQ(noSong.world.currentMusic, ScriptValue(-1));

    DialogGame forced;
    forced.world.openOptions(1);
    forced.world.forcingReload = true;
    forced.world.options()->onCreditsPage();
    // A forced reload keeps the credits page from marking the dialog as resumed.
    EXPECT_FALSE(forced.world.options()->resumed);
}

TEST(OptionsGlueTest, ApplyAudioLogsChangesAndSilenceStopsEverySound) {
    DialogGame t;
    const std::int64_t a = t.game.vm->nativeHandle("SOUND", "level");
    const std::int64_t b = t.game.vm->nativeHandle("SOUND", "level");
    t.world.soundHandles = {{a, 1}, {b, 2}};
    t.game.vm->tick = 20;

    applyAudio(t.world, 100, 100);
    // The effects log starts with level 100 at tick 0, and the music log starts empty. Setting
    // both to 100 is therefore no change and appends nothing.
    EXPECT_EQ(t.world.sfxLog, (std::vector<SfxLevel>{{0, 100}}));
    EXPECT_TRUE(t.world.musicVolLog.empty());

    applyAudio(t.world, 70, 40);
    // A change of effects is stamped one tick ahead, 21 at tick 20, while the music change carries
    // the current tick.
    EXPECT_EQ(t.world.sfxLog, (std::vector<SfxLevel>{{0, 100}, {21, 70}}));
    EXPECT_EQ(t.world.musicVolLog, (std::vector<World::MusicLevel>{{20, 40}}));
    EXPECT_TRUE(t.world.soundStops.empty());

    applyAudio(t.world, 0, 40);
    EXPECT_TRUE(t.game.vm->process(a) == nullptr);
    EXPECT_TRUE(t.game.vm->process(b) == nullptr);
    // The stops carry tick 20 and the new level carries tick 21, so silence begins after the
    // sounds have been ended.
    EXPECT_EQ(t.world.soundStops, (std::vector<SoundTickHandle>{{20, a}, {20, b}}));
    EXPECT_EQ(t.world.sfxLog.back(), (SfxLevel{21, 0}));
    EXPECT_EQ(t.world.musicVolLog.size(), 1u);
}

TEST(OptionsGlueTest, ApplyAudioTable) {
    struct Case {
        const char* name;
        std::int64_t sfx, music;
        bool stops;                          // every listed sound stopped and logged
        std::optional<SfxLevel> sfxEntry;    // appended to sfxLog
        std::optional<World::MusicLevel> musicEntry; // appended to musicVolLog
    };
    // A level below zero silences like zero but is logged as given, -5. The music level alone
    // never stops a sound here.
    const std::vector<Case> cases{
        {"the same levels", 100, 100, false, std::nullopt, std::nullopt},
        {"quieter effects", 50, 100, false, SfxLevel{21, 50}, std::nullopt},
        {"silence", 0, 100, true, SfxLevel{21, 0}, std::nullopt},
        {"below silence", -5, 100, true, SfxLevel{21, -5}, std::nullopt},
        {"music alone", 100, 30, false, std::nullopt, World::MusicLevel{20, 30}},
        {"both", 0, 0, true, SfxLevel{21, 0}, World::MusicLevel{20, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogGame t;
        const std::int64_t a = t.game.vm->nativeHandle("SOUND", "level");
        const std::int64_t b = t.game.vm->nativeHandle("SOUND", "level");
        // A finished process can still be in the sound list, and its stop is logged like that of a
        // live one.
        t.game.vm->finish(t.game.vm->process(b)); // ended already, yet still listed
        t.world.soundHandles = {{a, 1}, {b, 2}};
        t.game.vm->tick = 20;
        applyAudio(t.world, c.sfx, c.music);

        // Only the first sound is compared here, as the second has ended in each case before the
        // call.
        EXPECT_EQ(t.game.vm->process(a) == nullptr, c.stops);
        const std::vector<SoundTickHandle> stopped{{20, a}, {20, b}};
        EXPECT_EQ(t.world.soundStops, c.stops ? stopped : std::vector<SoundTickHandle>());
        std::vector<SfxLevel> sfx{{0, 100}};
        if (c.sfxEntry) sfx.push_back(*c.sfxEntry);
        EXPECT_EQ(t.world.sfxLog, sfx);
        std::vector<World::MusicLevel> music;
        if (c.musicEntry) music.push_back(*c.musicEntry);
        EXPECT_EQ(t.world.musicVolLog, music);

        // Applying the same levels again appends nothing and stops nothing more.
        const auto stops = t.world.soundStops.size();
        // Changes are measured against the level applied last, so repeating a call must leave the
        // logs alone.
        applyAudio(t.world, c.sfx, c.music);
        EXPECT_EQ(t.world.sfxLog.size(), sfx.size());
        EXPECT_EQ(t.world.musicVolLog.size(), c.musicEntry ? 1u : 0u);
        EXPECT_EQ(t.world.soundStops.size(), stops);
    }

    // Without an interpreter the entries are stamped with tick 0.
    auto bare = RunningGame::start(GameBuilder::smallGame(), "TITLE", false);
    applyAudio(*bare.world, 0, 70);
    // The effects entry is one tick ahead here too, so it shows 1 while the music entry shows 0.
    EXPECT_EQ(bare.world->sfxLog.back(), (SfxLevel{1, 0}));
    EXPECT_EQ(bare.world->musicVolLog, (std::vector<World::MusicLevel>{{0, 70}}));
}

TEST(OptionsGlueTest, GammaCallbackAndSaveSlots) {
    DialogGame t;
    t.world.presentation.cp = {1, 2, 3};
    t.world.presentation.cpTicks = 9;
    applyGamma(t.world, 55);
    EXPECT_EQ(t.world.gamma, 55);
    // Setting the gamma also clears the colour values and their remaining ticks, which were filled
    // above to make this visible.
    EXPECT_EQ(t.world.presentation.cp, (std::vector<std::int64_t>{0, 0, 0}));
    EXPECT_EQ(t.world.presentation.cpTicks, 0);

    EXPECT_FALSE(saveSlotUsed(t.world, 3));
    // The file name is in lower case on purpose: the slot must be found although saves are written
    // as GAME0.IM1 in upper case.
    t.game.folder->write("SAVES/game3.im1", Bytes{1});
    t.world.savesDir = t.game.folder->path() / "SAVES";
    EXPECT_TRUE(saveSlotUsed(t.world, 3));
    EXPECT_FALSE(saveSlotUsed(t.world, 4));
}

TEST(OptionsGlueTest, CreditsStateOnlyOnAnOpenCreditsPage) {
    DialogGame t;
    EXPECT_EQ(creditsState(t.world), 0);
    t.world.openOptions(16);
    // A value other than 0 is needed, since 0 is also the answer when the credits page is not
    // showing.
    t.world.options()->creditsState = 3;
    EXPECT_EQ(creditsState(t.world), 3);
    t.world.options()->screen = "main";
    EXPECT_EQ(creditsState(t.world), 0);
    // The page is set back to credits, so the last check fails on the closed dialog alone.
    t.world.options()->screen = "credits";
    t.world.options()->closed = true;
    EXPECT_EQ(creditsState(t.world), 0);
}

TEST(OptionsGlueTest, LevelHandlersRunOnlyWhenTheScriptsDefineThem) {
    DialogGame t;
    EXPECT_TRUE(runLevelHandler(t.world, "CANNOT_SAVE"));
    EXPECT_EQ(t.global("_cannot_save"), 1);
    // A missing block is an ordinary outcome: the call returns false and leaves no warning in the
    // interpreter.
    EXPECT_FALSE(runLevelHandler(t.world, "NO_SUCH_BLOCK"));
    EXPECT_TRUE(t.game.vm->warnings.empty());
}
