/*
 * Checks how a game session is put together from a small generated game folder and how it then
 * moves on tick by tick. Game builds the folder and the resources read from it; newGame loads the
 * title level and its scripts, calls the configure callback, and after that spawns the level
 * handler and the GAME process, while the bare constructor spawns nothing. The later tests follow
 * pictureHoldDue, which remembers from call to call whether the dialog was open, so the order and
 * number of its calls are part of what they test.
 */
#include "core/world/GameResources.hpp"
#include "core/world/GameSession.hpp"

#include <gtest/gtest.h>

#include "core/render/FrameComposition.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/World.hpp"
#include "tests/support/ErrorText.hpp"
#include "demo/FlicWriter.hpp"
#include "tests/support/WorldFixture.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

// The order of the members matters: resources is built from folder->folder(), so folder must be
// initialised first, and as members are destroyed in reverse, the folder outlives this handle to
// the resources.
struct Game {
    std::unique_ptr<TempGameFolder> folder;
    std::shared_ptr<GameResources> resources;

    explicit Game(const GameBuilder& builder = withGameBlock())
        : folder(builder.build()), resources(std::make_shared<GameResources>(folder->folder())) {}

    // TITLE_LOAD waits one tick and GAME five, so after three ticks the first has ended while the
    // second is still there.
    static GameBuilder withGameBlock() {
        GameBuilder g = GameBuilder::smallGame();
        g.scripts["TITLE.SCP"] = "{TITLE_LOAD\nWAIT 1\n}\n{GAME\nWAIT 5\n}\n";
        return g;
    }
};

} // namespace

TEST(GameSessionTest, NewGameStartsTheTitleLevelWithItsHandlerAndTheGlobalProcess) {
    Game game;
    bool configured = false;
    const auto session = GameSession::newGame(game.resources, [&](GameSession& s) {
        configured = true;
        // The title scripts are loaded, but nothing of them runs yet.
        EXPECT_EQ(s.vm->blocks.count("TITLE_LOAD"), 1u);
        EXPECT_TRUE(s.world->events.empty());
        EXPECT_TRUE(s.vm->procs.ordered().empty());
    });
    // The expectations inside the callback would pass unnoticed if it were never called, so this
    // makes sure that they ran.
    ASSERT_TRUE(configured);
    EXPECT_EQ(session->world->level, "TITLE");
    // The world's link to the VM is weak and does not keep it alive; it must lead to the very VM
    // that the session holds.
    EXPECT_EQ(session->world->vm.lock(), session->vm);
    EXPECT_EQ(session->world->events, (std::vector<World::TickText>{{0, "TITLE_LOAD"}}));
    // The level handler is spawned before GAME, and the owners tell the level's process from the
    // global one.
    const auto procs = session->vm->procs.ordered();
    ASSERT_EQ(procs.size(), 2u);
    EXPECT_EQ(procs[0]->block->name, "TITLE_LOAD");
    EXPECT_EQ(procs[0]->owner, "level");
    EXPECT_EQ(procs[1]->block->name, "GAME");
    EXPECT_EQ(procs[1]->owner, "global");
    EXPECT_TRUE(session->autoDifficulty);
    EXPECT_EQ(session->origin, std::nullopt);
}

// Both blocks are optional: with only OTHER in the title script, newGame still succeeds and leaves
// no event and no process.
TEST(GameSessionTest, NewGameWithoutTitleHandlerOrGameBlockLogsNothing) {
    GameBuilder g = GameBuilder::smallGame();
    g.scripts["TITLE.SCP"] = "{OTHER\nWAIT 1\n}\n";
    Game game(g);
    const auto session = GameSession::newGame(game.resources);
    EXPECT_TRUE(session->world->events.empty());
    EXPECT_TRUE(session->vm->procs.ordered().empty());
}

// Each case removes one thing the title level needs from an otherwise working game, so the error
// can come from nothing else, and it must reach the caller before configure is run.
TEST(GameSessionTest, CreationErrorsArePassedOnWithoutCallingConfigure) {
    struct Case {
        const char* what;
        std::function<void(GameBuilder&)> damage;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"no title level", [](GameBuilder& g) { g.levels.erase("TITLE"); }, "TITLE.IFF not found"},
        {"no script list", [](GameBuilder& g) { g.levelScripts.erase("TITLE"); }, "SCRIPT/TITLE.LVL not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameBuilder g = Game::withGameBlock();
        c.damage(g);
        Game game(g);
        bool configured = false;
        const std::string error = errorOf([&] { GameSession::newGame(game.resources, [&](GameSession&) { configured = true; }); });
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_FALSE(configured);
    }
}

// The names are given in lower case and come back in upper case. SECOND_LOAD is loaded as a block,
// but unlike newGame this constructor starts no handler.
TEST(GameSessionTest, BareSessionLoadsTheLevelScriptsAndSpawnsNothing) {
    Game game;
    GameSession session(game.resources, "second", "cam3");
    EXPECT_EQ(session.world->level, "SECOND");
    EXPECT_EQ(session.world->defaultCamera, "CAM3");
    EXPECT_EQ(session.vm->blocks.count("SECOND_LOAD"), 1u);
    EXPECT_TRUE(session.vm->procs.ordered().empty());
    EXPECT_TRUE(session.world->events.empty());
}

TEST(GameSessionTest, TickRunsTheScriptsThenTheWorld) {
    Game game;
    const auto session = GameSession::newGame(game.resources);
    // One session tick moves the VM's tick and the world's frame count on by one each, so both
    // stand at 3 after the loop.
    for (int i = 0; i < 3; ++i) session->tick();
    EXPECT_EQ(session->vm->tick, 3);
    EXPECT_EQ(session->world->frames, 3);
    // TITLE_LOAD waited one tick and ended; GAME waits on.
    const auto procs = session->vm->procs.ordered();
    ASSERT_EQ(procs.size(), 1u);
    EXPECT_EQ(procs[0]->block->name, "GAME");
}

// The resumed difficulty page stays open through the tick, and with the flag off no option action
// may be recorded for it.
TEST(GameSessionTest, WithoutAutoDifficultyATickLeavesTheDifficultyPageAlone) {
    Game game;
    const auto session = GameSession::newGame(game.resources);
    auto dialog = std::make_shared<Options>();
    dialog->screen = "difficulty";
    dialog->resumed = true;
    session->world->setOptions(dialog);
    session->autoDifficulty = false;
    session->tick();
    EXPECT_TRUE(session->world->optionActions.empty());
    EXPECT_EQ(dialog->screen, "difficulty");
}

// The answer is true on the change from open to closed, and that call uses it up. Closing counts
// both when the dialog sets its closed flag and when the world has no dialog any more.
TEST(GameSessionTest, PictureHoldIsDueOnceAfterTheDialogClosesOverAStillPicture) {
    Game game;
    const auto session = GameSession::newGame(game.resources);
    World& world = *session->world;
    world.shownPicture = "cam1";
    // Without a picture the later answers would be false for the wrong reason. The name set above
    // is in lower case and must still be found.
    ASSERT_TRUE(pictureFrame(world).has_value());

    EXPECT_FALSE(session->pictureHoldDue()); // no dialog yet
    auto dialog = std::make_shared<Options>();
    world.setOptions(dialog);
    EXPECT_FALSE(session->pictureHoldDue()); // first sees it open
    EXPECT_FALSE(session->pictureHoldDue());
    dialog->closed = true;
    EXPECT_TRUE(session->pictureHoldDue());
    EXPECT_FALSE(session->pictureHoldDue());
    EXPECT_FALSE(session->pictureHoldDue());

    // Opened and closed again, then the dialog gone altogether: due once more.
    dialog->closed = false;
    EXPECT_FALSE(session->pictureHoldDue());
    world.setOptions(nullptr);
    EXPECT_TRUE(session->pictureHoldDue());
}

// The test makes use of the fact that a missing picture is remembered as missing. LATER has no
// file until near the end, so if an earlier call had looked for it, the last answer could not be
// true.
TEST(GameSessionTest, PictureHoldReadsThePictureOnlyWhenTheAnswerCanBeTrue) {
    Game game;
    const auto session = GameSession::newGame(game.resources);
    World& world = *session->world;
    // A room picture that is not there yet: a picture found missing is never looked for again.
    world.shownPicture = "LATER";
    // Sets the dialog state and asks once. An open dialog is a new Options object each time, so
    // the session has to remember the state and not the object.
    const auto answer = [&](bool dialogOpen) {
        world.setOptions(dialogOpen ? std::make_shared<Options>() : nullptr);
        if (dialogOpen) world.options()->closed = false;
        return session->pictureHoldDue();
    };
    EXPECT_FALSE(answer(false)); // the dialog was never open
    EXPECT_FALSE(answer(true));  // first sees it open
    EXPECT_FALSE(answer(true));
    // The dialog closes here, but the open FLIC already decides the answer, so the picture need
    // not be looked up.
    world.show.flic = oneFrameFlic();
    EXPECT_FALSE(answer(false)); // closed with a FLIC open
    world.show.flic.reset();

    // The file appears before the first call that needs it. The dialog must then be seen open
    // again, because the previous close was used up under the FLIC.
    game.folder->write("ROOMS/LATER.CAM", GameBuilder::smallGame().rooms.at("CAM1").build());
    EXPECT_FALSE(answer(true));
    EXPECT_TRUE(answer(false));
}

TEST(GameSessionTest, PictureHoldChanceIsLostWithAFlicOpenOrNoPicture) {
    Game game;
    const auto session = GameSession::newGame(game.resources);
    World& world = *session->world;
    world.shownPicture = "CAM1";
    auto dialog = std::make_shared<Options>();
    world.setOptions(dialog);
    EXPECT_FALSE(session->pictureHoldDue());
    dialog->closed = true;
    world.show.flic = oneFrameFlic();
    EXPECT_FALSE(session->pictureHoldDue());
    world.show.flic.reset();
    // The close was already noticed while the FLIC was open, so taking the FLIC away does not
    // bring the chance back.
    EXPECT_FALSE(session->pictureHoldDue());

    // A picture that cannot be loaded counts as none.
    world.shownPicture = "NOSUCH";
    // Opening the dialog again gives a fresh chance; this time the missing picture alone makes the
    // answer false.
    dialog->closed = false;
    EXPECT_FALSE(session->pictureHoldDue());
    dialog->closed = true;
    EXPECT_FALSE(session->pictureHoldDue());
}
