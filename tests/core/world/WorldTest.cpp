/*
 * Checks a World from its creation out of a level file, through attaching to the interpreter and
 * changing levels, to the state that decides about cameras, pausing and saving. A level change
 * stashes the figures and items left behind under the level's name, along with the items' script
 * records, and the return puts the same objects back; the player and carried items stay present.
 * The save tests break one condition at a time and restore it before the next. Names are usually
 * folded to upper case, and the exceptions have checks of their own.
 */
#include "core/world/World.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/script/ScriptVM.hpp"
#include "tests/support/ErrorText.hpp"
#include "demo/FlicWriter.hpp"
#include "tests/support/WorldFixture.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

// Both overloads give the keys in the map's own order, so comparing them checks order as well as
// content.
std::vector<std::string> keysOf(const OrderedMap<std::shared_ptr<Figure>>& m) { return m.keys(); }
std::vector<std::string> keysOf(const OrderedMap<std::shared_ptr<Item>>& m) { return m.keys(); }

} // namespace

TEST(WorldTest, CreationLoadsTheLevelItsFiguresAndItems) {
    const auto game = GameBuilder::smallGame().build();
    const auto resources = std::make_shared<GameResources>(game->folder());
    // The level and camera names go in as lower case and are expected back in upper case.
    const auto world = std::make_shared<World>(resources, "title", "cam2");

    EXPECT_EQ(world->level, "TITLE");
    EXPECT_EQ(world->defaultCamera, "CAM2");
    EXPECT_EQ(world->camera, std::nullopt);
    EXPECT_EQ(world->currentCamera(), "CAM2");
    EXPECT_EQ(world->data.cameraOrder, (std::vector<std::string>{"CAM1", "CAM2"}));
    // Key 1 with an empty list is not the same as no key: an area without triggers still has its
    // entry.
    EXPECT_EQ(world->areaTriggerCache, (std::map<std::int64_t, std::vector<std::int64_t>>{{0, {0}}, {1, {}}}));
    EXPECT_TRUE(world->warnings.empty());
    EXPECT_TRUE(world->log.empty());

    // This has to be an ASSERT: the lines below dereference the result of find twice, which needs
    // both figures to exist.
    ASSERT_EQ(keysOf(world->figures), (std::vector<std::string>{"GUARD1", "GUARD2"}));
    const Figure& g1 = **world->figures.find("GUARD1");
    EXPECT_EQ(g1.name, "GUARD1");
    EXPECT_EQ(g1.type, "GUARD");
    EXPECT_EQ(g1.assets, resources->worldAssets("GUARD"));
    EXPECT_EQ(g1.pos, (Vec3{300, 0, 0}));
    EXPECT_DOUBLE_EQ(g1.heading, 180);
    EXPECT_EQ(g1.motion, "STAND");
    EXPECT_TRUE(g1.loop);
    EXPECT_EQ(g1.motId, 2); // STAND started at creation and again from the record
    EXPECT_EQ(g1.speed, 600);
    EXPECT_EQ(g1.elasticity, 150);
    EXPECT_EQ(g1.viewCams, (std::vector<std::string>{"CAM1"}));
    EXPECT_EQ(g1.aiType, "GUARD");
    EXPECT_EQ(g1.hold, 0);
    EXPECT_TRUE(g1.gravity);
    EXPECT_FALSE(g1.hidden);
    EXPECT_FALSE(g1.noCollide);
    EXPECT_FALSE(g1.bouncy);

    const Figure& g2 = **world->figures.find("GUARD2");
    EXPECT_EQ(g2.pos, (Vec3{-300, 0, 0}));
    EXPECT_DOUBLE_EQ(g2.heading, 0);
    // One start against two for GUARD1: this figure's record does not start a motion again.
    EXPECT_EQ(g2.motId, 1);
    EXPECT_EQ(g2.speed, 600);
    EXPECT_EQ(g2.viewCams, std::vector<std::string>{});
    EXPECT_EQ(g2.aiType, std::nullopt);
    EXPECT_EQ(g2.hold, 1);
    EXPECT_FALSE(g2.gravity);
    EXPECT_TRUE(g2.hidden);

    ASSERT_EQ(keysOf(world->items), (std::vector<std::string>{"SWORD", "KEY", "SPAREKEY"}));
    const Item& sword = **world->items.find("SWORD");
    EXPECT_EQ(sword.type, "SWORD");
    EXPECT_EQ(sword.owner, std::nullopt);
    EXPECT_EQ(sword.slot, std::nullopt);
    EXPECT_EQ(sword.pos, (Vec3{10, 20, 0}));
    // Asserted because the next line dereferences the matrix.
    ASSERT_TRUE(sword.matrix.has_value());
    // The rows form a quarter turn about the third axis. The comparison is exact, so the matrix
    // must hold whole numbers without a rounding residue.
    EXPECT_EQ(sword.matrix->r, (std::array<Vec3, 3>{Vec3{0, -1, 0}, Vec3{1, 0, 0}, Vec3{0, 0, 1}}));
    EXPECT_FALSE(sword.hidden);
    const Item& key = **world->items.find("KEY");
    // An owned item has an owner and a slot but no position or matrix; an item lying in the level,
    // such as SWORD, has it the other way round.
    EXPECT_EQ(key.owner, "GUARD1");
    EXPECT_EQ(key.slot, "RTHAND");
    EXPECT_EQ(key.pos, std::nullopt);
    EXPECT_EQ(key.matrix, std::nullopt);
    const Item& spare = **world->items.find("SPAREKEY");
    // Name and type can differ: KEY and SPAREKEY are two items of the type KEY.
    EXPECT_EQ(spare.type, "KEY");
    EXPECT_EQ(spare.name, "SPAREKEY");
    EXPECT_EQ(spare.pos, (Vec3{0, 0, 30}));
    EXPECT_TRUE(spare.hidden);

    EXPECT_EQ(world->data.recordLocals.at("SWORD"), objectLocals({7}));
    EXPECT_EQ(world->data.recordLocals.at("KEY"), objectLocals({}));
    // The first value is the energy; the next test reads the same 40 through energy().
    EXPECT_EQ(world->data.recordLocals.at("GUARD1"), objectLocals({40, 0, 0, 0, 0, 0, 0, 0, 0, 9}));
}

TEST(WorldTest, TheInterpreterGetsTheLevelsObjectRecords) {
    const auto game = RunningGame::start();
    EXPECT_EQ(game.world->vm.lock(), game.vm);
    // Two figures and three items give one record each.
    EXPECT_EQ(game.vm->objects.size(), 5u);
    EXPECT_EQ(game.vm->objects.at("SWORD"), objectLocals({7}));
    EXPECT_EQ(game.world->energy(**game.world->figures.find("GUARD1")), 40);
    EXPECT_EQ(game.world->energy(**game.world->figures.find("GUARD2")), 0);

    // Records the scripts hold already are kept.
    game.vm->objects["SWORD"] = objectLocals({8});
    // A second attach merges the records: NEW is added because the interpreter lacks it, while
    // SWORD keeps the script's 8 over the level's 7.
    game.world->data.recordLocals["NEW"] = objectLocals({1});
    game.world->attach(game.vm);
    EXPECT_EQ(game.vm->objects.at("SWORD"), objectLocals({8}));
    EXPECT_EQ(game.vm->objects.at("NEW"), objectLocals({1}));
}

TEST(WorldTest, ServesTheInterpreterAsItsEngine) {
    const auto game = RunningGame::start();
    EXPECT_TRUE(game.vm->engine->isWorld());
    game.vm->loadLevel("TITLE", game.resources->library());
    // The process takes its figure name from this context, and the world resolves that name to the
    // figure the process then refers to.
    ScriptContext context;
    context.curFig = "GUARD1";
    const auto p = game.vm->spawn(ScriptValue("TITLE_LOAD"), {}, context, true, "level");
    ASSERT_NE(p, nullptr);
    // A referent can be a figure or an item and is held as a void pointer, so the expected pointer
    // is cast to match.
    EXPECT_EQ(p->referent.lock(), std::static_pointer_cast<void>(*game.world->figures.find("GUARD1")));
    // The running block calls back into the world, which logs the command with its block and
    // arguments.
    ASSERT_EQ(game.world->log.size(), 1u);
    EXPECT_EQ(game.world->log[0].name, "CREATEITEM");
    EXPECT_EQ(game.world->log[0].block, "TITLE_LOAD");
    EXPECT_EQ(game.world->log[0].args, std::vector<ScriptValue>{"TORCH"});
    EXPECT_TRUE(game.vm->warnings.empty());
}

TEST(WorldTest, MissingOrBrokenLevelsFailCreation) {
    const auto game = GameBuilder::smallGame().build();
    const auto resources = std::make_shared<GameResources>(game->folder());
    EXPECT_EQ(errorOf([&] { World(resources, "nowhere", std::nullopt); }), "NOWHERE.IFF not found");
    // This file is found but does not begin with FORM, so the failure comes from reading it and
    // not from looking it up.
    game->write("INITGAME/BROKEN.IFF", Bytes{'J', 'U', 'N', 'K', 0, 0, 0, 0});
    EXPECT_EQ(errorOf([&] { World(resources, "BROKEN", std::nullopt); }), "not an IFF FORM");

    // A saved state's folder is the only place its levels come from: the game's own copy is never mixed in.
    const auto saved = game->mkdir("SAVED");
    EXPECT_EQ(errorOf([&] { World(resources, "nowhere", std::nullopt, saved); }), "NOWHERE.IFF not found");
    EXPECT_EQ(errorOf([&] { World(resources, "TITLE", std::nullopt, saved); }), "TITLE.IFF not found");
    // The file is stored in lower case and asked for as Second: the lookup ignores case and
    // returns the path with the name as it is on disk.
    std::filesystem::copy_file(game->path() / "INITGAME" / "SECOND.IFF", saved / "second.iff");
    const World fromSave(resources, "Second", std::nullopt, saved);
    EXPECT_EQ(fromSave.level, "SECOND");
    EXPECT_EQ(fromSave.figures.keys(), std::vector<std::string>{"WARDEN"});
    EXPECT_EQ(fromSave.levelFileURL("second"), saved / "second.iff");
    EXPECT_EQ(fromSave.levelFileURL("TITLE"), std::nullopt);
}

TEST(WorldTest, AFailedLoadChangesNothing) {
    const auto game = RunningGame::start();
    World& world = *game.world;
    // These are shared pointers, so the comparison below demands the same objects and not equal
    // copies.
    const auto figuresBefore = world.figures.values();
    // The new level has to be read before the old one is taken down; otherwise a failure would
    // leave the figures stashed and the world empty.
    EXPECT_EQ(errorOf([&] { world.loadLevelFile("NOWHERE", {}, {}); }), "NOWHERE.IFF not found");
    EXPECT_EQ(world.level, "TITLE");
    EXPECT_EQ(world.figures.values(), figuresBefore);
    EXPECT_EQ(world.items.size(), 3u);
    EXPECT_TRUE(world.levelFigures.empty());
    EXPECT_TRUE(world.levelItems.empty());
}

TEST(WorldTest, LevelsKeepTheirFiguresAndItemsBetweenVisits) {
    const auto game = RunningGame::start();
    World& world = *game.world;
    const auto guard1 = *world.figures.find("GUARD1");
    const auto sword = *world.items.find("SWORD");
    // The script's value now differs from the level file's 7, so the checks below can tell a kept
    // record from a freshly loaded one.
    game.vm->objects["SWORD"] = objectLocals({99});
    // These camera settings belong to the level being left; they are filled in so that the change
    // can be seen to clear them.
    world.camera = "CAM1";
    world.disabled.insert("CAM2");
    world.forcedCamera = "CAM2";

    world.loadLevelFile("second", {}, {});
    EXPECT_EQ(world.level, "SECOND");
    EXPECT_EQ(world.figures.keys(), std::vector<std::string>{"WARDEN"});
    EXPECT_TRUE(world.items.empty());
    EXPECT_EQ(world.levelFigures.at("TITLE").keys(), (std::vector<std::string>{"GUARD1", "GUARD2"}));
    EXPECT_EQ(world.levelItems.at("TITLE").size(), 3u);
    // The record moves out of the interpreter into the stash, so the next level does not see
    // values left by this one.
    EXPECT_EQ(world.levelItems.at("TITLE")[0].locals, objectLocals({99}));
    EXPECT_EQ(game.vm->objects.count("SWORD"), 0u);
    EXPECT_EQ(world.camera, std::nullopt);
    EXPECT_TRUE(world.disabled.empty());
    EXPECT_EQ(world.forcedCamera, std::nullopt);
    // With the chosen camera cleared, the new level supplies its own.
    EXPECT_EQ(world.currentCamera(), "CAM3");

    // GUARD2 was killed on TITLE: it is missing from the figures left there.
    world.levelFigures.at("TITLE").setValue(std::nullopt, "GUARD2");
    // The stash holds the same object as guard1, so a change made while TITLE is away shows up
    // after the return.
    guard1->pos = Vec3{1, 2, 3};
    world.loadLevelFile("TITLE", {}, {});
    EXPECT_EQ(world.figures.keys(), std::vector<std::string>{"GUARD1"});
    EXPECT_EQ(*world.figures.find("GUARD1"), guard1);
    EXPECT_EQ(guard1->pos, (Vec3{1, 2, 3}));
    // A figure that TITLE's file lists but its stash lacks counts as killed, and makeFigure then
    // refuses to create it again.
    EXPECT_EQ(world.killedFigures, std::set<std::string>{"GUARD2"});
    EXPECT_EQ(world.makeFigure("GUARD2"), nullptr);
    EXPECT_EQ(*world.items.find("SWORD"), sword);
    EXPECT_EQ(game.vm->objects.at("SWORD"), objectLocals({99}));
    // The return uses up TITLE's stash, while SECOND is stashed in its turn.
    EXPECT_FALSE(world.levelItems.count("TITLE"));
    EXPECT_FALSE(world.levelFigures.count("TITLE"));
    EXPECT_EQ(world.levelFigures.at("SECOND").keys(), std::vector<std::string>{"WARDEN"});
}

TEST(WorldTest, ThePlayerAndTravellersStay) {
    const auto game = RunningGame::start();
    World& world = *game.world;
    const auto hero = world.makeFigure("player");
    ASSERT_NE(hero, nullptr);
    // Area and trigger state describe a place in the old level, so they must be cleared when the
    // player arrives in the new one.
    hero->area = 3;
    hero->inTrig = Bytes{1};
    auto carried = world.addItem(std::make_shared<Item>("TORCH", "TORCH", "player"));
    auto guarded = *world.items.find("KEY");

    // KEY goes along because its owner GUARD1 travels, TORCH because the player owns it, and
    // SPAREKEY because the third argument names it. SWORD is the one item left for TITLE's stash.
    // The traveller matches although it is given in lower case.
    world.loadLevelFile("SECOND", {"guard1"}, {"SPAREKEY"});
    EXPECT_EQ(world.figures.keys(), (std::vector<std::string>{"PLAYER", "WARDEN"}));
    EXPECT_EQ(hero->area, std::nullopt);
    EXPECT_EQ(hero->inTrig, std::nullopt);
    // The traveller is neither stashed nor kept: the level change puts it back itself.
    EXPECT_EQ(world.levelFigures.at("TITLE").keys(), std::vector<std::string>{"GUARD2"});
    EXPECT_EQ(world.items.keys(), (std::vector<std::string>{"KEY", "SPAREKEY", "TORCH"}));
    EXPECT_EQ(*world.items.find("KEY"), guarded);
    EXPECT_EQ(world.levelItems.at("TITLE").size(), 1u);
}

TEST(WorldTest, ObjectKeysAndEnemies) {
    const auto game = RunningGame::start();
    World& world = *game.world;
    EXPECT_EQ(world.objectKey("player"), "PLAYER");
    EXPECT_EQ(world.objectKey(""), "");
    EXPECT_EQ(world.objectKey("guard1"), "GUARD1");
    world.setPlayerName("KAI");
    EXPECT_EQ(world.objectKey("player"), "KAI");
    world.setPlayerName("hero");
    // The player's name comes back as it was set, here in lower case, while the name of another
    // object is folded to upper case.
    EXPECT_EQ(world.objectKey("Player"), "hero");

    (*world.figures.find("GUARD1"))->enemy = "PLAYER";
    (*world.figures.find("GUARD2"))->enemy = "";
    EXPECT_EQ(world.enemyOf(std::string("guard1")), "PLAYER");
    // An empty enemy name reads as no enemy.
    EXPECT_EQ(world.enemyOf(std::string("GUARD2")), std::nullopt);
    EXPECT_EQ(world.enemyOf(std::string("")), std::nullopt);
    EXPECT_EQ(world.enemyOf(std::nullopt), std::nullopt);
    // The word player now resolves to GUARD1, so the query finds the enemy set on that figure.
    world.setPlayerName("GUARD1");
    EXPECT_EQ(world.enemyOf(std::string("player")), "PLAYER");
}

TEST(WorldTest, GodModeKeyFollowsThePlayerName) {
    const auto game = RunningGame::start();
    World& world = *game.world;
    world.setPlayerName("kai");
    EXPECT_EQ(game.vm->godKey, std::nullopt);
    world.setGodMode(true);
    // The key agrees with what objectKey makes of the name: kai is folded to KAI, whereas player
    // stands for the player's name as it was set and so stays in lower case.
    EXPECT_EQ(game.vm->godKey, "KAI");
    world.setPlayerName("player");
    EXPECT_EQ(game.vm->godKey, "player");
    world.setPlayerName(std::nullopt);
    EXPECT_EQ(game.vm->godKey, std::nullopt);
    world.setPlayerName("");
    // An empty name still gives a key, though an empty one; it takes nullopt to clear it while god
    // mode is on.
    EXPECT_EQ(game.vm->godKey, "");
    world.setGodMode(false);
    EXPECT_EQ(game.vm->godKey, std::nullopt);
}

TEST(WorldTest, ProcessReferentPrefersTheCurrentFigure) {
    const auto game = RunningGame::start();
    World& world = *game.world;
    auto p = std::make_shared<ScriptProcess>();
    EXPECT_EQ(world.processReferent(p), nullptr);
    p->curItem = "SWORD";
    EXPECT_EQ(world.processReferent(p), std::static_pointer_cast<void>(*world.items.find("SWORD")));
    p->curFig = "GUARD1";
    EXPECT_EQ(world.processReferent(p), std::static_pointer_cast<void>(*world.figures.find("GUARD1")));
    p->curFig = "guard1"; // exactly the key
    // A figure name that is not found does not fall back to curItem, which is still SWORD. An
    // empty name counts as unset, and then the item is used.
    EXPECT_EQ(world.processReferent(p), nullptr);
    p->curFig = "";
    EXPECT_EQ(world.processReferent(p), std::static_pointer_cast<void>(*world.items.find("SWORD")));
}

TEST(WorldTest, ScreensPauseAndScene) {
    const auto game = RunningGame::start();
    World& world = *game.world;
    EXPECT_FALSE(world.paused());
    auto dialog = std::make_shared<Options>();
    world.setOptions(dialog);
    EXPECT_TRUE(world.paused());
    EXPECT_TRUE(world.isOptionsOpen());
    // Either flag lifts the pause by itself. Each is tried with the other clear, so neither result
    // can come from both together.
    dialog->resumed = true;
    EXPECT_FALSE(world.paused());
    dialog->resumed = false;
    dialog->closed = true;
    EXPECT_FALSE(world.paused());
    EXPECT_FALSE(world.isOptionsOpen());
    // Once the dialog is closed, asking for a pause no longer makes paused() true.
    world.setPaused(true);
    EXPECT_FALSE(world.paused());

    EXPECT_FALSE(world.sceneAlive());
    EXPECT_FALSE(world.flicOpen());
    FlicWriter flc;
    flc.frame({FlicWriter::black()});
    world.show.flic = std::make_shared<FlicPlayer>("intro", std::make_shared<const Bytes>(flc.build()));
    EXPECT_EQ(world.show.flic->name, "INTRO");
    EXPECT_TRUE(world.sceneAlive());
    // A show that has stopped running is no longer a living scene but still counts as open, so the
    // two queries must not be swapped.
    world.show.flic->running = false;
    EXPECT_FALSE(world.sceneAlive());
    EXPECT_TRUE(world.flicOpen());
}

TEST(WorldTest, ReadableTextReachesTheOpenScreens) {
    const auto game = RunningGame::start();
    World& world = *game.world;
    // The setting is made before a screen exists: screens installed afterwards take it over, and a
    // later change reaches those already open.
    world.setReadableText(true);
    auto screen = std::make_shared<MonitorScreen>();
    world.setMonitor(screen);
    EXPECT_TRUE(screen->readableText);
    auto dialog = std::make_shared<Options>();
    world.setOptions(dialog);
    EXPECT_TRUE(dialog->monitor->readableText);
    world.setReadableText(false);
    EXPECT_FALSE(screen->readableText);
    EXPECT_FALSE(dialog->monitor->readableText);
    EXPECT_TRUE(world.isMonitorRunning());
    screen->name = "DOORLOCK";
    EXPECT_EQ(world.monitorName(), "DOORLOCK");

    // The warp is taken from the dialog's screen while the dialog is open, else from the monitor.
    screen->mouseWarp = MonitorScreen::Point{1, 2};
    dialog->monitor->mouseWarp = MonitorScreen::Point{3, 4};
    EXPECT_EQ(world.takeMouseWarp(), (std::pair<std::int64_t, std::int64_t>{3, 4}));
    // Taking the warp clears it. While the dialog is in front, the warp still waiting on the
    // monitor is not handed out in its place.
    EXPECT_EQ(world.takeMouseWarp(), std::nullopt);
    dialog->closed = true;
    EXPECT_EQ(world.takeMouseWarp(), (std::pair<std::int64_t, std::int64_t>{1, 2}));
    world.setMonitor(nullptr);
    EXPECT_EQ(world.monitorName(), std::nullopt);
    EXPECT_EQ(world.takeMouseWarp(), std::nullopt);
}

TEST(WorldTest, SettingsAndLanguage) {
    const auto game = RunningGame::start();
    World& world = *game.world;
    EXPECT_EQ(world.sfxLog, (std::vector<SfxLevel>{{0, 100}}));
    auto settings = std::make_shared<Settings>();
    settings->sound = 70;
    settings->music = 40;
    settings->gamma = 45;
    int changes = 0;
    settings->onChange = [&changes] { ++changes; };
    // This entry has to disappear: configuring new settings empties the music log and puts the
    // volume in musicInitial instead.
    world.musicVolLog.push_back({3, 20});
    world.configureSettings(settings);
    EXPECT_EQ(world.sfxLog, (std::vector<SfxLevel>{{0, 70}}));
    EXPECT_EQ(world.musicInitial, 40);
    EXPECT_TRUE(world.musicVolLog.empty());
    EXPECT_EQ(world.gamma, 45);

    auto screen = std::make_shared<MonitorScreen>();
    world.setMonitor(screen);
    // Neither D nor E leads to a change here, so onChange has to stay silent. G is stored,
    // reported once and passed on to the open screen.
    world.setLanguage("D");
    world.setLanguage("E");
    EXPECT_EQ(changes, 0);
    world.setLanguage("G");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(settings->language, "G");
    EXPECT_EQ(screen->language(), "G");
}

TEST(WorldTest, CamerasFallBackInOrder) {
    auto g = GameBuilder::smallGame();
    // A level without cameras leaves currentCamera nothing to fall back on.
    g.levels["EMPTY"] = LevelFileWriter();
    const auto game = RunningGame::start(g, "EMPTY");
    World& world = *game.world;
    EXPECT_EQ(world.currentCamera(), std::nullopt);
    world.defaultCamera = "CAM9";
    EXPECT_EQ(world.currentCamera(), "CAM9");
    // The chosen camera goes before the default one. The names are not checked against the level,
    // which has no cameras at all.
    world.camera = "CAM1";
    EXPECT_EQ(world.currentCamera(), "CAM1");
    EXPECT_TRUE(world.figures.empty());
    EXPECT_TRUE(world.data.objIds.empty());
}

TEST(WorldTest, EndOfWalkStartsIdlesRequestedBeforeThisTick) {
    const auto game = RunningGame::start();
    World& world = *game.world;
    auto g1 = *world.figures.find("GUARD1");
    auto g2 = *world.figures.find("GUARD2");
    // The tick is set by hand: a request from tick 4 is older than the current tick 5 and starts,
    // while one made in tick 5 has to wait.
    game.vm->tick = 5;
    g1->pendingIdle = Figure::PendingIdle{"WALK", 4};
    g2->pendingIdle = Figure::PendingIdle{"WALK", 5};
    world.endOfWalk();
    EXPECT_EQ(g1->motion, "WALK");
    EXPECT_TRUE(g1->engineRequest);
    EXPECT_EQ(g1->pendingIdle.has_value(), false);
    EXPECT_EQ(g2->motion, "STAND");
    ASSERT_TRUE(g2->pendingIdle.has_value());
}

TEST(WorldTest, AutosaveIsDueOncePerLevelWhenThePlayerIsSettled) {
    const auto game = RunningGame::start();
    World& world = *game.world;
    EXPECT_FALSE(world.levelAutosaveDue()); // no player yet
    const auto hero = world.makeFigure("PLAYER");
    ASSERT_NE(hero, nullptr);
    EXPECT_TRUE(world.levelAutosaveDue());

    // From here each condition is broken alone and then restored, so a false result has a single
    // cause.
    hero->falling = true;
    EXPECT_FALSE(world.levelAutosaveDue());
    hero->falling = false;
    hero->vz = -3;
    EXPECT_FALSE(world.levelAutosaveDue());
    hero->vz = 0;
    hero->hold = 1; // the player's AI is held
    EXPECT_FALSE(world.levelAutosaveDue());
    hero->hold = 0;
    FlicWriter flc;
    flc.frame({FlicWriter::black()});
    world.show.flic = std::make_shared<FlicPlayer>("intro", std::make_shared<const Bytes>(flc.build()));
    EXPECT_FALSE(world.levelAutosaveDue()); // a cut-scene is open
    world.show.flic.reset();
    world.saveBusy = true;
    EXPECT_FALSE(world.levelAutosaveDue());
    world.saveBusy = false;
    game.vm->globals["_isexitmonrunning"] = ScriptValue(1);
    EXPECT_FALSE(world.levelAutosaveDue());
    // The global blocks when it holds a number; the text "1" does not count.
    game.vm->globals["_isexitmonrunning"] = ScriptValue("1");
    EXPECT_TRUE(world.levelAutosaveDue());
    // A number other than 1 blocks as well.
    game.vm->globals["_forcing_reload"] = ScriptValue(2);
    EXPECT_FALSE(world.levelAutosaveDue());
    game.vm->globals.erase("_forcing_reload");
    // A GRENADE in the world holds the autosave off until it is taken out again.
    world.addItem(std::make_shared<Item>("GRENADE", "GRENADE", std::nullopt));
    EXPECT_FALSE(world.levelAutosaveDue());
    world.items.setValue(std::nullopt, "GRENADE");
    world.setOptions(std::make_shared<Options>());
    EXPECT_FALSE(world.levelAutosaveDue());
    // A resumed dialog no longer pauses the world, so the autosave becomes due again.
    world.options()->resumed = true;
    EXPECT_TRUE(world.levelAutosaveDue());
    // Once the current level is noted as saved, the same settled state is no longer enough; this
    // is what limits the autosave to one per level.
    world.autosavedLevel = "TITLE";
    EXPECT_FALSE(world.levelAutosaveDue());
}

TEST(WorldTest, SavingWaitsForInvulnerableFiguresAndCapturedKeys) {
    const auto game = RunningGame::start();
    World& world = *game.world;
    const auto hero = world.makeFigure("PLAYER");
    ASSERT_NE(hero, nullptr);
    EXPECT_TRUE(world.canSave());
    // The reference is bound to the record inside the interpreter, so writing record[0] below
    // changes the energy that canSave sees.
    std::vector<ScriptValue>& record = game.vm->objects[world.objectKey(hero->name)];
    record = std::vector<ScriptValue>(10, ScriptValue(0));
    record[0] = ScriptValue(100);

    // A living invulnerable figure (energy above 0) that is not hidden holds saving off.
    hero->invulnerable = true;
    EXPECT_FALSE(world.canSave());
    EXPECT_FALSE(world.levelAutosaveDue());
    hero->hidden = true;
    EXPECT_TRUE(world.canSave());
    hero->hidden = false;
    const ScriptValue energy = record[0];
    // With energy 0 the figure is not living, so its invulnerability no longer holds saving off.
    record[0] = ScriptValue(0);
    EXPECT_TRUE(world.canSave());
    record[0] = energy;
    hero->invulnerable = false;
    EXPECT_TRUE(world.canSave());

    // Captured keys hold off ordinary saving and the autosave alike, and releasing the capture is
    // enough to allow saving again.
    world.keyboardCaptured = true;
    EXPECT_FALSE(world.canSave());
    EXPECT_FALSE(world.levelAutosaveDue());
    world.keyboardCaptured = false;
    EXPECT_TRUE(world.canSave());
}

TEST(WorldTest, FileErrorIsHandedOverOnce) {
    // The hand-over works without an interpreter. Taking the error clears it, so a second call
    // returns nullopt and the same failure is not reported twice.
    const auto game = RunningGame::start(GameBuilder::smallGame(), "TITLE", false);
    World& world = *game.world;
    world.fileError = World::FileError{true, 3, "gone"};
    EXPECT_EQ(world.takeFileError(), (World::FileError{true, 3, "gone"}));
    EXPECT_EQ(world.takeFileError(), std::nullopt);
}

TEST(WorldTest, DefaultDifficultyIsChosenOnlyOnTheDifficultyPage) {
    const auto game = RunningGame::start();
    World& world = *game.world;
    // With no dialog the call has to return without effect, and on the dialog's main page it must
    // not choose either. The check at the end covers both calls.
    world.chooseDefaultDifficulty();
    auto dialog = std::make_shared<Options>();
    world.setOptions(dialog);
    dialog->screen = "main";
    world.chooseDefaultDifficulty();
    EXPECT_TRUE(world.optionActions.empty());
}
