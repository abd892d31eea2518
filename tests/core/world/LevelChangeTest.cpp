/*
 * Runs the LOADLEVEL statement against a small game and checks what survives the change, where the
 * player lands and what is recorded when something is missing. ChangeGame sets up a world on TITLE
 * with a script process as the caller; the tests pass both to loadLevelStatement and read the
 * outcome from the world's level, warnings, levelLoads and events. The helpers it shares ground
 * with, volumeBox, placeFigure, floorUnder and the spawning functions, are also tested directly.
 * The last test lets real scripts run the statement to show that levels loading each other come to
 * a stop.
 */
#include "core/world/LevelChange.hpp"

#include <gtest/gtest.h>

#include "core/figures/Figure.hpp"
#include "core/figures/Missile.hpp"
#include "core/items/Item.hpp"
#include "core/script/ScriptVM.hpp"
#include "core/world/GameResources.hpp"
#include "core/world/WorldAssets.hpp"
#include "tests/support/WorldFixture.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

// The small game with open space on SECOND, GUARD1 as the player and TITLE's scripts loaded.
struct ChangeGame {
    // Must stay ahead of world, which is a reference to the world this member owns and is bound
    // from it in the constructor.
    RunningGame game;
    World& world;
    // The process on whose behalf LOADLEVEL runs. A missing volume ends it, so a test that needs a
    // second attempt after that has to spawn another.
    std::shared_ptr<ScriptProcess> caller;

    // HALL gives SECOND a wide space from height 0 upward for arrivals. SHORT is an image whose
    // record is cut to 24 bytes, too few for a second corner, so it exists by name but is no
    // volume.
    static GameBuilder builder() {
        GameBuilder g = GameBuilder::smallGame();
        g.levels["SECOND"].object("PHYS", "HALL", {-5000, -5000, 0}, {5000, 5000, 2000});
        g.levels["TITLE"].object("IMAG", "SHORT", {0, 0, 0}, {}, 24);
        return g;
    }
    // The scripts have to be loaded before the spawn, as TITLE_LOAD is looked up by name among the
    // VM's blocks.
    explicit ChangeGame(const GameBuilder& g = builder()) : game(RunningGame::start(g)), world(*game.world) {
        game.loadScripts();
        world.setPlayerName("GUARD1");
        caller = game.vm->spawn(ScriptValue("TITLE_LOAD"));
    }
    // Height of the figure's origin above the floor when it stands there. The name must belong to
    // a figure of the world, since the result of find is used unchecked.
    std::int64_t foot(const std::string& name) const { return (*world.figures.find(name))->assets->footOffset; }
};

// A World whose only statement is LOADLEVEL, so that level handlers can change levels.
class LevelChangingWorld : public World {
public:
    using World::World;
    // Passes LOADLEVEL on to the code under test and answers 0 to everything else, so no other
    // statement or function has an effect here.
    ScriptValue call(CallKind kind, const std::string& name, const std::vector<ScriptValue>& a,
                     const std::shared_ptr<ScriptProcess>& process) override {
        if (kind == CallKind::stmt && name == "LOADLEVEL") loadLevelStatement(*this, a, process);
        return ScriptValue(0);
    }
};

} // namespace

// The level name is put in upper case before it is looked up. Nothing may change on failure, and
// the second identical warning is dropped.
TEST(LevelChangeTest, ALevelWithoutAFileOnlyWarns) {
    ChangeGame t;
    const auto before = t.game.vm->processes().size();
    for (int i = 0; i < 2; ++i) loadLevelStatement(t.world, scriptArgs({"nowhere", "START"}), t.caller);
    EXPECT_EQ(t.world.level, "TITLE");
    EXPECT_EQ(t.world.warnings, (std::vector<std::string>{"LOADLEVEL NOWHERE: no such level"}));
    EXPECT_EQ(t.game.vm->processes().size(), before);
    EXPECT_TRUE(t.world.levelLoads.empty());
}

TEST(LevelChangeTest, ALevelFileThatCannotBeReadWarnsWithItsError) {
    ChangeGame t;
    // These six bytes begin like an IFF file but end inside the size field, so the file is found
    // and then fails to load.
    t.game.folder->write("INITGAME/BROKEN.IFF", Bytes{'F', 'O', 'R', 'M', 0, 0});
    for (int i = 0; i < 2; ++i) loadLevelStatement(t.world, scriptArgs({"broken", "START"}), t.caller);
    ASSERT_EQ(t.world.warnings.size(), 1u) << "each text once";
    EXPECT_EQ(t.world.warnings[0].rfind("LOADLEVEL BROKEN: ", 0), 0u) << t.world.warnings[0];
    EXPECT_GT(t.world.warnings[0].size(), std::string("LOADLEVEL BROKEN: ").size()) << "the loader's own words follow";
    EXPECT_TRUE(t.world.levelLoads.empty());
    EXPECT_TRUE(t.world.events.empty());
    EXPECT_FALSE(t.caller->done) << "the caller goes on";
}

TEST(LevelChangeTest, TheNoVolumeWarningIsGivenOnce) {
    ChangeGame t;
    loadLevelStatement(t.world, scriptArgs({"second", "nowhere", "arrive"}), t.caller);
    // The first call has ended t.caller, so the second needs a living process. The repeated
    // warning is dropped, but its caller must end all the same.
    const auto again = t.game.vm->spawn(ScriptValue("TITLE_LOAD"));
    loadLevelStatement(t.world, scriptArgs({"second", "nowhere", "arrive"}), again);
    EXPECT_TRUE(again->done);
    EXPECT_EQ(t.world.warnings.size(), 1u);
}

TEST(LevelChangeTest, ThePlayerArrivesOnTheFloorAtTheArrivalPoint) {
    ChangeGame t;
    // A tick other than 0 shows that the records below take the VM's current time and not a
    // default.
    t.game.vm->tick = 7;
    t.world.shownPicture = "CAM1";
    loadLevelStatement(t.world, scriptArgs({"second", "arrive"}), t.caller);
    EXPECT_EQ(t.world.level, "SECOND");
    EXPECT_TRUE(t.world.warnings.empty());
    const auto hero = t.world.player();
    ASSERT_NE(hero, nullptr);
    // ARRIVE is at (5, 5, 0). The origin is raised by the foot offset so that the figure's feet,
    // not its origin, are on the floor at 0.
    const Vec3 expected{5, 5, static_cast<double>(t.foot("GUARD1"))};
    EXPECT_EQ(hero->pos, expected);
    EXPECT_EQ(t.world.levelLoads, (std::vector<World::LevelLoad>{{7, "SECOND", "ARRIVE", expected}}));
    EXPECT_EQ(t.world.events, (std::vector<World::TickText>{{7, "SECOND_LOAD"}}));
    // The picture and the palette belong to the level left behind: the picture is dropped, and the
    // installed palette is all zero until something sets a new one.
    EXPECT_EQ(t.world.shownPicture, std::nullopt);
    EXPECT_EQ(t.world.presentation.installed, std::vector<std::int64_t>(768, 0));
    // WARDEN comes with SECOND. GUARD2 stays behind because no volume was named to carry it along.
    EXPECT_TRUE(t.world.figures.contains("WARDEN"));
    EXPECT_FALSE(t.world.figures.contains("GUARD2"));
}

// The camera a game was created with (a restored game's saved camera) outlives a level change only into a level
// that has it; otherwise the new level is seen through its own first camera.
TEST(LevelChangeTest, TheDefaultCameraStaysOnlyInALevelThatHasIt) {
    struct Case {
        std::optional<std::string> before;
        std::optional<std::string> after, current;
    };
    for (const Case& c : {Case{"CAM4", "CAM4", "CAM4"}, Case{"CAM1", std::nullopt, "CAM3"},
                          Case{std::nullopt, std::nullopt, "CAM3"}}) {
        SCOPED_TRACE(c.before.value_or("none"));
        GameBuilder g = ChangeGame::builder();
        LevelFileWriter::CameraRecord cam4;
        cam4.name = "CAM4";
        // Adds CAM4 behind the cameras SECOND already has, so CAM3 is still the first one and a
        // result of CAM4 can only come from the default camera.
        g.levels["SECOND"].camera(cam4);
        ChangeGame t(g);
        t.world.defaultCamera = c.before;
        // A camera chosen during play must not last through the change: in none of the cases is
        // CAM2 the current camera afterwards.
        t.world.camera = "CAM2";
        loadLevelStatement(t.world, scriptArgs({"second", "arrive"}), t.caller);
        ASSERT_EQ(t.world.level, "SECOND");
        EXPECT_EQ(t.world.defaultCamera, c.after);
        EXPECT_EQ(t.world.currentCamera(), c.current);
    }
}

// Only a figure with both gravity and collisions is set on the floor. The others get the arrival
// height less their root height, so that the root and not the origin meets the point: 0 - 37 =
// -37.
TEST(LevelChangeTest, APlayerWithoutGravityOrCollisionsArrivesAtItsFrameRoot) {
    const struct {
        const char* name;
        bool gravity;
        bool noCollide;
        bool onTheFloor; // else at the arrival point less the frame's root height
    } cases[] = {
        {"falling and colliding", true, false, true},
        {"without gravity", false, false, false},
        {"ignoring collisions", true, true, false},
        {"neither", false, true, false},
    };
    for (const auto& c : cases) {
        ChangeGame t;
        const auto hero = t.world.player();
        hero->gravity = c.gravity;
        hero->noCollide = c.noCollide;
        // A frame whose root stands 37 above the figure's origin.
        hero->rootStart = true;
        hero->appliedRootZ = 37;
        loadLevelStatement(t.world, scriptArgs({"second", "arrive"}), t.caller);
        ASSERT_EQ(t.world.level, "SECOND") << c.name;
        // ARRIVE is (5, 5, 0); the floor under it is at 0.
        const double z = c.onTheFloor ? static_cast<double>(t.foot("GUARD1")) : -37.0;
        // Without gravity the height stays while a collision may still push the figure aside.
        EXPECT_EQ((*hero->pos)[2], z) << c.name;
        // Left out is the case with collisions but no gravity, where x and y may be pushed away
        // from (5, 5).
        if (c.gravity || c.noCollide) {
            EXPECT_EQ(hero->pos, (Vec3{5, 5, z})) << c.name;
        }
        EXPECT_EQ(t.world.levelLoads.back().position, hero->pos) << c.name;
    }
}

// A missing arrival point does not stop the level change; it only leaves the load without a
// recorded position. This differs from a missing volume, which prevents the change.
TEST(LevelChangeTest, WarningsOfTheArrival) {
    struct Case {
        std::vector<ScriptValue> args;
        std::string warning;
    };
    const std::vector<Case> cases{
        {{"second"}, "LOADLEVEL SECOND: no arrival point (engine requires one); PLAYER keeps its position"},
        {{"second", "nowhere"}, "LOADLEVEL SECOND: arrival NOWHERE not found (error 0x136); PLAYER keeps its position"},
    };
    for (const Case& c : cases) {
        ChangeGame t;
        const auto before = t.world.player()->pos;
        loadLevelStatement(t.world, c.args, t.caller);
        // Going back to TITLE lets the same faulty call run twice as a real change. That makes
        // three loads in all, yet the warning is given once.
        loadLevelStatement(t.world, scriptArgs({"TITLE", "START"}), t.caller);
        loadLevelStatement(t.world, c.args, t.caller);
        EXPECT_EQ(t.world.warnings, (std::vector<std::string>{c.warning}));
        EXPECT_EQ(t.world.levelLoads.front().position, std::nullopt);
        EXPECT_EQ(t.world.levelLoads.back().position, std::nullopt);
        EXPECT_EQ(t.world.levelLoads.size(), 3u);
        (void)before;
    }
}

// With a volume named, whatever stands in ROOM is moved by the difference between the arrival
// point and the volume's reference point, here (5, 5, 0). The sword thus goes from (10, 20) to
// (15, 25), and figures are then set on their feet.
TEST(LevelChangeTest, TheVolumeCarriesFiguresItemsAndThePlayerAlong) {
    ChangeGame t;
    loadLevelStatement(t.world, scriptArgs({"SECOND", "room", "ARRIVE"}), t.caller);
    ASSERT_EQ(t.world.level, "SECOND");
    EXPECT_TRUE(t.world.warnings.empty());
    // The reference point of ROOM is (0, 0, 0); ARRIVE is (5, 5, 0).
    const auto guard2 = t.world.figures.find("GUARD2");
    ASSERT_NE(guard2, nullptr);
    EXPECT_EQ((*guard2)->pos, (Vec3{-295, 5, static_cast<double>(t.foot("GUARD2"))}));
    EXPECT_EQ(t.world.player()->pos, (Vec3{305, 5, static_cast<double>(t.foot("GUARD1"))}));
    const auto sword = t.world.items.find("SWORD");
    ASSERT_NE(sword, nullptr);
    EXPECT_EQ((*sword)->pos, (Vec3{15, 25, 0}));
    EXPECT_EQ((*sword)->vel, (std::array<std::int64_t, 3>{0, 0, 0}));
    EXPECT_TRUE(t.world.items.contains("SPAREKEY"));
    // Every figure of TITLE was inside ROOM, so none is left in the store for the level that was
    // left.
    EXPECT_TRUE(t.world.levelFigures["TITLE"].keys().empty());
}

// SHORT is present in the level but has no complete box, and it must be treated just like a name
// that does not exist: same warning, caller ended, level unchanged.
TEST(LevelChangeTest, AMissingVolumeEndsTheCaller) {
    for (const char* volume : {"NOWHERE", "SHORT"}) {
        ChangeGame t;
        loadLevelStatement(t.world, scriptArgs({"second", volume, "arrive"}), t.caller);
        EXPECT_EQ(t.world.level, "TITLE");
        EXPECT_TRUE(t.caller->done);
        EXPECT_EQ(t.world.warnings, (std::vector<std::string>{"LOADLEVEL SECOND " + std::string(volume) +
                                                              " arrive: no volume " + volume +
                                                              " (error 0x8b): the caller ends, no level change"}));
    }
}

// A box is returned as its lowest and highest corner. SHORT and START are both names in TITLE, but
// without a full second corner they give no box and not an empty one.
TEST(LevelChangeTest, VolumeBoxesPreferImagesAndNeedBothCorners) {
    ChangeGame t;
    EXPECT_EQ(volumeBox(t.world, "DOOR"), (VolumeBox{{-50, 900, 0}, {50, 1000, 200}}));
    EXPECT_EQ(volumeBox(t.world, "TABLE"), (VolumeBox{{100, 100, 0}, {200, 200, 50}}));
    EXPECT_EQ(volumeBox(t.world, "SHORT"), std::nullopt);
    EXPECT_EQ(volumeBox(t.world, "START"), std::nullopt);
}

TEST(LevelChangeTest, AVolumeNeedsThreeValuesInItsSecondCorner) {
    // The second corner stands at byte 33 of the record: 12 bytes for its three values.
    const struct {
        std::size_t recordSize;
        bool volume;
    } cases[] = {{24, false}, {37, false}, {41, false}, {44, false}, {45, true}};
    // 33 + 12 = 45 bytes is the smallest record that counts; at 44 the last value lacks one byte,
    // and the whole volume is refused instead of being read in part.
    for (const auto& c : cases) {
        GameBuilder g = ChangeGame::builder();
        // The corners are mixed on purpose: x and z run downward from the first to the second. The
        // box must come out sorted on each axis, from (-10, 20, 0) to (10, 60, 30).
        g.levels["TITLE"].object("PHYS", "CUT", {10, 20, 30}, {-10, 60, 0}, c.recordSize);
        ChangeGame t(g);
        const auto box = volumeBox(t.world, "CUT");
        EXPECT_EQ(box.has_value(), c.volume) << c.recordSize;
        if (box) {
            EXPECT_EQ(*box, (VolumeBox{{-10, 20, 0}, {10, 60, 30}}));
        }
        // The rest checks that LOADLEVEL refuses the same records as volumeBox, which makes sense
        // only for those without a box.
        if (c.volume) continue;
        loadLevelStatement(t.world, scriptArgs({"second", "cut", "arrive"}), t.caller);
        EXPECT_EQ(t.world.level, "TITLE") << c.recordSize;
        EXPECT_TRUE(t.caller->done) << c.recordSize;
        ASSERT_EQ(t.world.warnings.size(), 1u) << c.recordSize;
        EXPECT_NE(t.world.warnings[0].find(": no volume CUT (error 0x8b)"), std::string::npos) << t.world.warnings[0];
    }
}

// A number in the place of the volume name is the handle of the sound to keep. All other sounds of
// the level end and are logged with the tick at which they stopped.
TEST(LevelChangeTest, OnlyTheKeptSoundSurvives) {
    ChangeGame t;
    const std::int64_t a = t.game.vm->nativeHandle("SOUND", "level");
    const std::int64_t b = t.game.vm->nativeHandle("SOUND", "level");
    t.world.soundHandles = {{a, 1}, {b, 2}};
    t.game.vm->tick = 3;
    loadLevelStatement(t.world, scriptArgs({"SECOND", a, "ARRIVE"}), t.caller);
    EXPECT_NE(t.game.vm->process(a), nullptr);
    EXPECT_EQ(t.game.vm->process(b), nullptr);
    EXPECT_EQ(t.world.soundStops, (std::vector<SoundTickHandle>{{3, b}}));
}

// NOWHERE has no level file, so the change itself fails, and still the missile is dead and gone
// from the items. Missiles end as soon as the statement runs, not once a new level is in place.
TEST(LevelChangeTest, MissilesInFlightEnd) {
    ChangeGame t;
    auto missile = std::make_shared<Missile>("BOLT", "BOLT", std::nullopt);
    missile->pos = Vec3{0, 0, 100};
    t.world.addItem(missile);
    loadLevelStatement(t.world, scriptArgs({"nowhere"}), t.caller);
    EXPECT_TRUE(missile->dead);
    EXPECT_FALSE(t.world.items.contains("BOLT"));
}

// A level need not define its handler, so a name without a block is passed over silently and
// leaves no event. spawnLevelBlock reports the same through its result.
TEST(LevelChangeTest, SpawnEventOnlyForDefinedBlocks) {
    ChangeGame t;
    t.world.spawnEvent("NO_SUCH_LOAD");
    EXPECT_TRUE(t.world.events.empty());
    t.world.spawnEvent("TITLE_LOAD");
    EXPECT_EQ(t.world.events, (std::vector<World::TickText>{{0, "TITLE_LOAD"}}));

    const auto guard = *t.world.figures.find("GUARD2");
    EXPECT_FALSE(spawnLevelBlock(t.world, *guard, "NO_SUCH", nullptr));
    EXPECT_TRUE(spawnLevelBlock(t.world, *guard, "TITLE_LOAD", nullptr));
    // Relies on the newest process standing last in the list. The figure given to spawnLevelBlock
    // becomes the current figure of that process.
    const auto spawned = t.game.vm->processes().back();
    EXPECT_EQ(spawned->curFig, "GUARD2");
}

TEST(LevelChangeTest, PlacingInsideSomethingSolidStepsTowardTheReference) {
    ChangeGame t;
    // The wall encloses every place that can be tried, so the search never finds room and has to
    // end by itself.
    t.world.data.phys.push_back(Phys{"WALL", {-100000, -100000, -100000}, {100000, 100000, 100000}, 1, {}});
    const auto guard = *t.world.figures.find("GUARD2");
    guard->gravity = false;
    guard->vx = 9;
    placeFigure(t.world, *guard, {0, 0, 0}, 0, {10000, -10000}, false);
    // After 21 steps of 204 on each axis the figure is left at (4284, -4284), on the way to the
    // reference point but not at it. Its old speed is cleared, so it does not drift on from there.
    EXPECT_EQ(guard->pos, (Vec3{21 * 204, -21 * 204, 0}));
    EXPECT_EQ(guard->vx, 0);

    // Free at once: an open box around the figure's whole hull and nothing solid.
    t.world.data.phys.back() = Phys{"HALL", {-1000, -1000, 0}, {1000, 1000, 2000}, 0, {}};
    placeFigure(t.world, *guard, {-500, -500, 0}, 0, {10000, -10000}, false);
    EXPECT_EQ(guard->pos, (Vec3{-500, -500, 0}));
}

// The highest floor wins: inside STEP's outline its top at 40 hides ROOM's floor at 10, even from
// a start at 30 within the step. Outside all boxes there is no floor, which is reported as no
// value and not as 0.
TEST(LevelChangeTest, TheFloorUnderAPoint) {
    ChangeGame t;
    t.world.data.phys = {
        Phys{"ROOM", {0, 0, 10}, {100, 100, 500}, 0, {}},
        Phys{"STEP", {0, 0, 0}, {50, 50, 40}, 1, {}},
        Phys{"QPIT", {60, 60, -200}, {100, 100, 20}, 0, {}},
    };
    EXPECT_EQ(floorUnder(t.world, 20, 20, 100), 40);
    EXPECT_EQ(floorUnder(t.world, 20, 20, 30), 40);
    EXPECT_EQ(floorUnder(t.world, 20, 20, -5), 10); // below the step's bottom
    // At height 100 the point is above QPIT's top of 20, so the pit is ignored and ROOM's floor
    // counts.
    EXPECT_EQ(floorUnder(t.world, 80, 80, 100), 10);
    EXPECT_EQ(floorUnder(t.world, 80, 80, 15), -200); // within the Q box's height it lowers the floor
    EXPECT_EQ(floorUnder(t.world, 500, 500, 0), std::nullopt);
}

// Each handler loads the other level, and the new level's handler runs inside the statement that
// loaded it, so the calls nest deeper with every change. Without the VM's limit they would go on
// until the stack is used up.
TEST(LevelChangeTest, LevelsLoadingEachOtherStopAtTheRunDepth) {
    GameBuilder g = GameBuilder::smallGame();
    g.scripts["TITLE.SCP"] = "{TITLE_LOAD\nLOADLEVEL \"SECOND\" \"ARRIVE\"\n}\n";
    g.scripts["SECOND.SCP"] = "{SECOND_LOAD\nLOADLEVEL \"TITLE\" \"START\"\n}\n";
    const auto folder = g.build();
    const auto resources = std::make_shared<GameResources>(folder->folder());
    const auto world = std::make_shared<LevelChangingWorld>(resources, "TITLE", std::nullopt);
    const auto vm = ScriptVM::create(world, std::make_shared<ScriptDefs>(folder->folder()));
    vm->loadLevel("TITLE", resources->library());
    // No tick follows, so the whole chain of changes happens within this one call.
    vm->spawn(ScriptValue("TITLE_LOAD"), {}, std::nullopt, true);
    // The count may differ from the limit by one either way, which leaves open whether the
    // outermost run is counted; far fewer loads would mean that the chain broke for another
    // reason.
    EXPECT_GE(world->levelLoads.size(), static_cast<std::size_t>(ScriptVM::maxRunDepth - 1));
    EXPECT_LE(world->levelLoads.size(), static_cast<std::size_t>(ScriptVM::maxRunDepth + 1));
}
