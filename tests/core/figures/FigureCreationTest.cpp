/*
 * Checks how figures enter a world, what is read from them while they are there, and in what state
 * they are left behind. Tests that need special records add them to the builder before
 * RunningGame::start, because the level's figures already exist when it returns. makeFigure then
 * gives back the figure known under a name or tries to make one, and yields null when it cannot.
 * Names are matched without regard to case. Energy lives in the interpreter's object records, not
 * in the figure, so several tests change both sides.
 */
#include <gtest/gtest.h>

#include "core/script/ScriptVM.hpp"
#include "core/world/World.hpp"
#include "tests/support/WorldFixture.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

// The small game with one more figure on TITLE.
GameBuilder withFigure(const ObjRecWriter& figure) {
    GameBuilder g = GameBuilder::smallGame();
    g.levels.at("TITLE").add("FIGR", figure.build());
    return g;
}

} // namespace

TEST(FigureCreationTest, MakeFigureFromDefinitionsAndFlags) {
    ObjRecWriter all = ObjRecWriter::figure("GUARD", "ALL");
    // 23 is 16 + 4 + 2 + 1, so the bit of value 8 stays clear.
    all.flags = 23;
    // With 256 as one, this is a quarter turn about the vertical axis, which is read back as a
    // heading of -90.
    all.matrix = {0, 256, 0, -256, 0, 0, 0, 0, 256};
    const auto game = RunningGame::start(withFigure(all));
    const auto f = *game.world->figures.find("ALL");
    EXPECT_TRUE(f->gravity);
    EXPECT_TRUE(f->noCollide);
    EXPECT_TRUE(f->hidden);
    EXPECT_TRUE(f->bouncy);
    EXPECT_DOUBLE_EQ(f->heading, -90);
    // The lower-case name yields the very same object, not a second figure.
    EXPECT_EQ(game.world->makeFigure(std::string("all")), f);
    EXPECT_EQ(game.world->makeFigure(std::string("")), nullptr);
    EXPECT_EQ(game.world->makeFigure(std::nullopt), nullptr);
    EXPECT_EQ(game.world->makeFigure(std::string("NOBODY")), nullptr);
    // The two guards and ALL: the failed requests above must not leave empty entries behind.
    EXPECT_EQ(game.world->figures.size(), 3u);
}

TEST(FigureCreationTest, MakeFigureWithoutAssetsMakesNothing) {
    ObjRecWriter ghost = ObjRecWriter::figure("GHOST", "SPOOK");
    const auto game = RunningGame::start(withFigure(ghost));
    // A record whose type has no files is passed over while the level loads, and the game still
    // starts.
    EXPECT_FALSE(game.world->figures.contains("SPOOK"));
    EXPECT_EQ(game.world->makeFigure(std::string("spook")), nullptr);
    // The failed type is remembered by the game's resources: its files turning up later change nothing.
    GameBuilder::figureType("GHOST").writeInto(*game.folder);
    EXPECT_EQ(game.world->makeFigure(std::string("spook")), nullptr);
}

TEST(FigureCreationTest, TheDefaultPlayerIsAKai) {
    const auto game = RunningGame::start();
    World& world = *game.world;
    const auto hero = world.makeFigure(std::string("player"));
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->name, "PLAYER");
    EXPECT_EQ(hero->type, "KAI");
    // The player made on demand has no position yet; code that needs a place must cope with that.
    EXPECT_EQ(hero->pos, std::nullopt);
    EXPECT_EQ(hero->motion, "STAND");
    EXPECT_TRUE(hero->bouncy); // IS_BOUNCY of KAI
    EXPECT_EQ(world.playerName(), "PLAYER");
    EXPECT_EQ(world.player(), hero);
    EXPECT_EQ(world.makeFigure(std::string("PLAYER")), hero);
    // The keys keep the order of insertion, so the figure made last comes last.
    EXPECT_EQ(world.figures.keys().back(), "PLAYER");
}

TEST(FigureCreationTest, EnergyIsTheFirstValueOfTheFiguresRecord) {
    const auto game = RunningGame::start();
    World& world = *game.world;
    // This figure's record is looked up under the current player name, not under its own. After
    // the rename below the same object reads HERO's 30 instead of PLAYER's 12.
    const Figure player("player", "KAI", nullptr, 512, 200);
    game.vm->objects["PLAYER"] = std::vector<ScriptValue>{12};
    game.vm->objects["HERO"] = std::vector<ScriptValue>{30};
    EXPECT_EQ(world.energy(player), 12);
    world.setPlayerName("HERO");
    EXPECT_EQ(world.energy(player), 30);
    game.vm->objects["HERO"] = std::vector<ScriptValue>{"30"};
    EXPECT_EQ(world.energy(player), 0);
    game.vm->objects["HERO"] = {};
    EXPECT_EQ(world.energy(player), 0);
    // A missing record gives 0, just as a text value or an empty record does, so callers cannot
    // tell these from a dead figure by the energy alone.
    EXPECT_EQ(world.energy(Figure("NOBODY", "KAI", nullptr, 512, 200)), 0);
}

TEST(FigureCreationTest, KilledFiguresAreNeverMade) {
    const auto game = RunningGame::start();
    World& world = *game.world;
    world.killedFigures.insert("GUARD1");
    // GUARD1 is still in the world's map, so the killed set has to be consulted before the map.
    EXPECT_EQ(world.makeFigure(std::string("GUARD1")), nullptr);
    // Without its entry GUARD2 would have to be made anew, which the killed set must prevent as
    // well.
    world.figures.setValue(std::nullopt, "GUARD2");
    world.killedFigures.insert("GUARD2");
    EXPECT_EQ(world.makeFigure(std::string("guard2")), nullptr);
}

TEST(FigureCreationTest, RecordsApplyTheirMotionAndState) {
    ObjRecWriter dead = ObjRecWriter::figure("GUARD", "DEAD");
    dead.motion = "die";
    dead.flags = 8 | 64;
    dead.velocity = {1, 2, 3};
    // The record refers to its enemy by index, and loading turns the index into a name.
    dead.enemy = 8; // GUARD1's record
    // Index 6 resolves to START. Index 99 matches no record, yet its entry is kept with an empty
    // name and its value 10.
    dead.avoid = {{6, 40}, {99, 10}};
    dead.zCap = 77;
    dead.teeter = true;
    dead.foot = 123;
    ObjRecWriter walker = ObjRecWriter::figure("GUARD", "WALKER");
    walker.motion = "HOVER";
    walker.locals[0] = 10;
    GameBuilder g = withFigure(dead);
    g.levels.at("TITLE").add("FIGR", walker.build());
    const auto game = RunningGame::start(g);
    const auto f = *game.world->figures.find("DEAD");
    EXPECT_EQ(f->motion, "DIE");
    EXPECT_FALSE(f->loop);
    // The death is not played again: the figure resumes on the last of its three frames, already
    // finished and frozen.
    EXPECT_EQ(f->idx, 2);
    EXPECT_TRUE(f->finished);
    EXPECT_TRUE(f->frozen);
    EXPECT_TRUE(f->noIdle);
    EXPECT_TRUE(f->stopped);
    EXPECT_TRUE(f->invulnerable);
    EXPECT_TRUE(f->combat);
    EXPECT_FALSE(f->gravity);
    EXPECT_EQ(f->vx, 1);
    EXPECT_EQ(f->vz, 3);
    EXPECT_EQ(f->enemy, "GUARD1");
    EXPECT_EQ(f->avoid, (std::vector<std::pair<std::string, std::int64_t>>{{"START", 40}, {"", 10}}));
    EXPECT_EQ(f->zCap, 77);
    EXPECT_TRUE(f->teeter);
    EXPECT_EQ(f->footOverride, 123);

    const auto w = *game.world->figures.find("WALKER");
    // An unknown motion does not cost the figure its place in the level; it stands and a warning
    // is recorded.
    EXPECT_EQ(w->motion, "STAND");
    EXPECT_EQ(game.world->warnings, std::vector<std::string>{"resume: WALKER: motion 'HOVER' not found"});
}

TEST(FigureCreationTest, NamedAndTargetPositions) {
    const auto game = RunningGame::start();
    World& world = *game.world;
    // The flag in the result tells a figure's position (true) from a point's (false).
    EXPECT_EQ(world.namedPosition("guard1"), (World::NamedPosition{{300, 0, 0}, true}));
    EXPECT_EQ(world.namedPosition("EXIT"), (World::NamedPosition{{0, 950, 0}, false}));
    EXPECT_EQ(world.namedPosition("NOTHING"), std::nullopt);
    // An unplaced figure falls through to the points, then to a new figure of that name.
    (*world.figures.find("GUARD2"))->pos.reset();
    EXPECT_EQ(world.namedPosition("GUARD2"), std::nullopt);
    EXPECT_EQ(world.namedPosition("SWORD"), (World::NamedPosition{{10, 20, 0}, false}));

    EXPECT_EQ(world.targetPosition("door"), (World::NamedPosition{{0, 950, 100}, false}));
    EXPECT_EQ(world.targetPosition("start"), (World::NamedPosition{{0, 0, 0}, false}));
    EXPECT_EQ(world.targetPosition("GUARD1"), (World::NamedPosition{{300, 0, 0}, true}));
}

TEST(FigureCreationTest, TriggerCentresTruncateTowardZero) {
    GameBuilder g = GameBuilder::smallGame();
    g.levels.at("TITLE").object("IMAG", "GATE", {-3, 1, 2}, {0, 4, 5}, 60);
    g.levels.at("TITLE").object("IMAG", "ARCH", {1, 2, 3}, {4, 5, 6}, 60);
    const auto game = RunningGame::start(g);
    // The centre is half the sum of the two corners. For GATE, (-3 + 0) / 2 gives -1, where
    // rounding down would give -2; (1 + 4) / 2 gives 2 and (2 + 5) / 2 gives 3.
    EXPECT_EQ(game.world->targetPosition("GATE"), (World::NamedPosition{{-1, 2, 3}, false}));
    EXPECT_EQ(game.world->targetPosition("ARCH"), (World::NamedPosition{{2, 3, 4}, false}));
}

TEST(FigureCreationTest, StashingSettlesFiguresLeftBehind) {
    const auto game = RunningGame::start();
    World& world = *game.world;
    auto g1 = *world.figures.find("GUARD1");
    auto g2 = *world.figures.find("GUARD2");
    g1->setMotion("WALK", true, false, false, false);
    g1->idx = 1;
    // The tasks, the area and the idle request belong to the running level and must not survive
    // the stash.
    g1->go = std::make_shared<Go>(std::pair<double, double>{1, 2}, 0, "WALK", 10);
    g1->confront = std::make_shared<ConfrontTask>();
    g1->area = 2;
    g1->idleRequest = true;
    g2->setMotion("DIE", false, false, false, false);
    // Energy 0 together with DIE makes this a settled corpse: last frame, frozen and with no idle
    // to follow.
    game.vm->objects["GUARD2"] = std::vector<ScriptValue>{0};

    world.stashLevelFigures({});
    const auto& stash = world.levelFigures.at("TITLE");
    EXPECT_EQ(stash.keys(), (std::vector<std::string>{"GUARD1", "GUARD2"}));
    EXPECT_EQ(g1->go, nullptr);
    EXPECT_EQ(g1->confront, nullptr);
    EXPECT_EQ(g1->area, std::nullopt);
    EXPECT_FALSE(g1->idleRequest);
    EXPECT_TRUE(g1->loop); // WALK loops and stays as it was
    EXPECT_EQ(g1->idx, 1);
    EXPECT_FALSE(g1->finished);

    EXPECT_FALSE(g2->loop);
    EXPECT_EQ(g2->idx, 2);
    EXPECT_TRUE(g2->finished);
    EXPECT_TRUE(g2->frozen);
    EXPECT_TRUE(g2->noIdle);
    EXPECT_TRUE(g2->stopped);

    // With energy left, a figure in DIE is only left on its last frame.
    g2->frozen = false;
    g2->stopped = false;
    g2->noIdle = false;
    game.vm->objects["GUARD2"] = std::vector<ScriptValue>{5};
    world.stashLevelFigures({});
    EXPECT_TRUE(g2->finished);
    EXPECT_FALSE(g2->frozen);
    EXPECT_FALSE(g2->stopped);

    // The player and the travellers stay.
    world.setPlayerName("GUARD1");
    world.stashLevelFigures({"Guard2"});
    // The level's stash is rebuilt at each call, so it ends up empty instead of keeping the
    // earlier two. The traveller's name matches in spite of its case.
    EXPECT_TRUE(world.levelFigures.at("TITLE").empty());
}
