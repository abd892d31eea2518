/*
 * Checks what a running World hands over to be saved: variables, log lists, figures, items,
 * missiles, tasks and the levels that are not current. Each test starts a small game, sets fields
 * on the World, its figures or the interpreter directly, and compares the export. Some tests
 * export the whole state; others call the figure part alone with a chosen list of keys. Names are
 * largely turned to upper case on the way out, and the exceptions are checked one by one.
 */
#include "core/save/StateExport.hpp"

#include <gtest/gtest.h>

#include "core/figures/Missile.hpp"
#include "tests/support/WorldFixture.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

// Replaces the whole record of an object in the interpreter. The first value is the one that
// decides whether a figure counts as dead.
void setRecord(ScriptVM& vm, const std::string& key, std::vector<ScriptValue> record) {
    vm.objects[key] = std::move(record);
}

// The ten locals GUARD1 has in the small game; two tests compare the export with them.
std::vector<std::int64_t> guard1Locals() { return {40, 0, 0, 0, 0, 0, 0, 0, 0, 9}; }

} // namespace

TEST(StateExportTest, TheSmallGameExportsItsLevelFiguresItemsAndGlobals) {
    auto game = RunningGame::start();
    World& world = *game.world;
    ScriptVM& vm = *game.vm;
    // Emptied first so that the exported variables can be compared as a whole map.
    vm.globals.clear();
    vm.setGlobal("score", ScriptValue(12));
    vm.globals["name"] = ScriptValue(std::string("text"));
    // Of the three globals only the number is exported, as SCORE; text and list values are left
    // out.
    vm.globals["bag"] = ScriptValue(std::vector<ScriptValue>{ScriptValue(1)});
    world.logEntries.setValue(std::vector<std::string>{"met guard", "found key", "opened door"}, "DIARY");
    // Entries and times are paired by position. DIARY has three entries but two times, so the
    // third is dropped, and the list without times is exported under its name with nothing in it.
    world.logEntryTimes["DIARY"] = {5, 9};
    world.logEntries.setValue(std::vector<std::string>{"a"}, "UNSTAMPED");
    world.killedFigures = {"WARDEN"};
    world.scriptAuto = false;
    world.setPlayerName("GUARD1");
    figureNamed(world, "GUARD2").pos.reset();
    world.addItem(std::make_shared<Item>("Key_1", "KEY", std::nullopt));
    // This record has two values and is exported with two; it is not filled up to the ten that
    // SWORD has.
    setRecord(vm, "Key_1", {3, 4});

    const ExportedState state = world.exportState();
    EXPECT_EQ(state.level, "TITLE.IFF");
    EXPECT_EQ(state.camera, world.currentCamera());
    EXPECT_FALSE(state.autoCamera);
    EXPECT_EQ(state.player, "GUARD1");
    EXPECT_EQ(state.vars, (std::map<std::string, std::int64_t>{{"SCORE", 12}}));
    EXPECT_EQ(state.lists, (std::vector<LogList>{{"DIARY", {{"met guard", 5}, {"found key", 9}}}, {"UNSTAMPED", {}}}));
    EXPECT_EQ(state.killed, (std::set<std::string>{"WARDEN"}));

    // GUARD2 has no position: it is left out everywhere but stays in the World.
    EXPECT_EQ(state.figures, (std::map<std::string, Vec3>{{"GUARD1", {300, 0, 0}}}));
    EXPECT_EQ(state.figureOrder, std::vector<std::string>{"GUARD1"});
    ASSERT_EQ(state.figureStates.size(), 1u);
    // Exporting must not alter the World: the figure without a position is skipped, not removed.
    EXPECT_TRUE(world.figures.contains("GUARD2"));

    const SaveWrite::FigureState& guard = state.figureStates.at("GUARD1");
    EXPECT_EQ(guard.type, "GUARD");
    EXPECT_EQ(guard.pos, (Vec3{300, 0, 0}));
    EXPECT_EQ(guard.heading, figureNamed(world, "GUARD1").heading);
    EXPECT_EQ(guard.motion, "STAND");
    // Only the gravity bit is set.
    EXPECT_EQ(guard.flags, 1);
    EXPECT_EQ(guard.locals, guard1Locals());
    EXPECT_EQ(guard.enemy, "");
    EXPECT_EQ(guard.hold, 0);
    EXPECT_EQ(guard.ai, "GUARD");
    EXPECT_EQ(guard.vel, (std::vector<std::int64_t>{0, 0, 0}));
    EXPECT_EQ(guard.viewCams, std::vector<std::string>{"CAM1"});
    EXPECT_FALSE(guard.motionTask);
    EXPECT_EQ(guard.teeter, false);
    EXPECT_EQ(guard.zCap, 0);
    EXPECT_EQ(guard.foot, figureNamed(world, "GUARD1").assets->footOffset);
    EXPECT_EQ(guard.avoid, std::vector<SaveWrite::Avoid>{});
    // No script was loaded in this test and no AI process runs, so the handle and the slots are 0.
    EXPECT_EQ(guard.aiHandle, 0);
    EXPECT_EQ(guard.motionSlot, 0);
    EXPECT_EQ(guard.aiSlot, 0);
    EXPECT_EQ(guard.hookSlot, std::nullopt);

    const std::vector<std::string> itemKeys{"SWORD", "KEY", "SPAREKEY", "Key_1"};
    EXPECT_EQ(state.itemOrder, itemKeys);
    ASSERT_EQ(state.items.size(), 4u);
    // A held item is saved by its holder and the place on the holder, with the two optional fields
    // empty; SWORD below lies in the level and has a position and a matrix.
    EXPECT_EQ(state.items.at("KEY"), (SaveWrite::ItemState{"GUARD1", "RTHAND", std::nullopt, std::nullopt}));
    EXPECT_EQ(state.items.at("SWORD").pos, (Vec3{10, 20, 0}));
    // A quarter turn about the z axis.
    EXPECT_EQ(state.items.at("SWORD").matrix,
              (std::vector<std::vector<double>>{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}));
    EXPECT_TRUE(state.items.contains("Key_1"));
    // items and itemOrder keep the item's own spelling, but itemExtra is keyed in upper case, so a
    // reader of both has to convert Key_1 to KEY_1.
    EXPECT_EQ(state.itemExtra.at("KEY_1"), (ExportedState::ItemExtra{"KEY", {3, 4}}));
    EXPECT_FALSE(state.itemExtra.contains("Key_1"));
    EXPECT_EQ(state.itemExtra.at("SWORD").locals, (std::vector<std::int64_t>{7, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(state.missiles.empty());
    EXPECT_TRUE(state.otherLevels.empty());
}

TEST(StateExportTest, WithoutAnInterpreterVariablesLocalsAndTasksAreEmpty) {
    // The last argument starts the game without an interpreter, so there are no globals, records
    // or processes to read.
    auto game = RunningGame::start(GameBuilder::smallGame(), "TITLE", false);
    const ExportedState state = game.world->exportState();
    EXPECT_TRUE(state.vars.empty());
    EXPECT_TRUE(state.tasks.empty());
    EXPECT_TRUE(state.figureStates.at("GUARD1").locals.empty());
    EXPECT_TRUE(state.itemExtra.at("SWORD").locals.empty());
    EXPECT_EQ(state.figureStates.at("GUARD1").motion, "STAND");
    EXPECT_EQ(state.itemOrder.size(), 3u);
    // GUARD2 still has its position here, so both figures are listed.
    EXPECT_EQ(state.figureOrder, (std::vector<std::string>{"GUARD1", "GUARD2"}));
}

TEST(StateExportTest, GlobalsDifferingOnlyInLetterCaseKeepTheLaterInTheirOrder) {
    auto game = RunningGame::start();
    game.vm->globals.clear();
    game.vm->globals["aBC"] = ScriptValue(1);
    game.vm->globals["abc"] = ScriptValue(2);
    // All three names become ABC. In byte order Abc comes first, then aBC, then abc, because
    // capitals sort before small letters. The text value is not exported, and the 2 of abc
    // replaces the 1 of aBC.
    game.vm->globals["Abc"] = ScriptValue(std::string("not a number"));
    const ExportedState state = game.world->exportState();
    EXPECT_EQ(state.vars, (std::map<std::string, std::int64_t>{{"ABC", 2}}));
    // A second export gives the same result, so exporting leaves nothing behind that would change
    // the next one.
    EXPECT_EQ(game.world->exportState(), state);
}

TEST(StateExportTest, FigureStatesFollowTheirMotionRules) {
    struct Case {
        // Used as the trace text, and also compared further down to pick out the one case that
        // expects a motion task.
        const char* what;
        std::string motion;
        bool loop;
        std::function<void(Figure&, ScriptVM&)> set;
        std::string expected;
        // The expected height. It is -20 only for the looping LAND_SOFT, where the root height of
        // the first frame is added to 0. The case without assets also plays LAND_SOFT but stays at
        // 0, since there are no frames to ask.
        double z = 0;
    };
    // A dead figure keeps its motion, and dead means that the first value of its record is 0,
    // negative or text; an empty or absent record does not count. A living figure keeps a looping
    // motion, or one that an unfinished task of the same name is playing. Otherwise it is saved as
    // STAND, or as ATK_STAND in combat, provided its assets have such a motion; if not, the motion
    // stays.
    const std::vector<Case> cases{
        {"dead at 0 keeps DIE", "DIE", false, [](Figure&, ScriptVM& vm) { setRecord(vm, "GUARD1", {0}); }, "DIE"},
        {"dead below 0 keeps DIE", "DIE", false, [](Figure&, ScriptVM& vm) { setRecord(vm, "GUARD1", {-3}); }, "DIE"},
        {"a text energy counts dead", "DIE", false,
         [](Figure&, ScriptVM& vm) { setRecord(vm, "GUARD1", {ScriptValue(std::string("x"))}); }, "DIE"},
        {"alive stands", "DIE", false, [](Figure&, ScriptVM& vm) { setRecord(vm, "GUARD1", {5}); }, "STAND"},
        {"alive in combat", "DIE", false,
         [](Figure& f, ScriptVM& vm) {
             setRecord(vm, "GUARD1", {5});
             f.combat = true;
         },
         "ATK_STAND"},
        {"an empty record is not dead", "DIE", false, [](Figure&, ScriptVM& vm) { setRecord(vm, "GUARD1", {}); },
         "STAND"},
        {"no record is not dead", "DIE", false, [](Figure&, ScriptVM& vm) { vm.objects.erase("GUARD1"); }, "STAND"},
        {"a looping motion stays", "WALK", true, [](Figure&, ScriptVM&) {}, "WALK"},
        {"a motion that does not loop stands", "WALK", false, [](Figure&, ScriptVM&) {}, "STAND"},
        {"a motion task stays", "WALK", false,
         [](Figure& f, ScriptVM&) {
             // A motion task needs both of these: unwaited set and a task name equal to the
             // current motion. The two cases after this one break it with finished set and with
             // another name.
             f.unwaited = true;
             f.taskName = "WALK";
         },
         "WALK"},
        {"a finished motion task stands", "WALK", false,
         [](Figure& f, ScriptVM&) {
             f.unwaited = true;
             f.taskName = "WALK";
             f.finished = true;
         },
         "STAND"},
        {"a task of another motion stands", "WALK", false,
         [](Figure& f, ScriptVM&) {
             f.unwaited = true;
             f.taskName = "RUN";
         },
         "STAND"},
        {"the first frame's root height raises the figure", "LAND_SOFT", true, [](Figure&, ScriptVM&) {}, "LAND_SOFT",
         -20},
        {"a missing standing motion keeps the motion", "WALK", false,
         [](Figure& f, ScriptVM&) { f.assets = std::make_shared<WorldAssets>(FigureAssets{}, 3); }, "WALK"},
        {"missing assets keep the motion", "LAND_SOFT", false, [](Figure& f, ScriptVM&) { f.assets.reset(); },
         "LAND_SOFT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto game = RunningGame::start();
        Figure& guard = figureNamed(*game.world, "GUARD1");
        ASSERT_TRUE(guard.setMotion(c.motion, c.loop, false, false, false));
        // The three task fields are reset after setMotion, so a case starts without a motion task
        // whatever setMotion did to them. The case's own changes have to come last: earlier, they
        // would be overwritten here, and a figure that had lost its assets could not be given the
        // motion.
        guard.unwaited = false;
        guard.taskName.reset();
        guard.finished = false;
        c.set(guard, *game.vm);
        const auto states = exportFigureStates(*game.world, {"GUARD1"}, game.world->figures);
        const auto& state = states.at("GUARD1");
        EXPECT_EQ(state.motion, c.expected);
        EXPECT_EQ(state.pos, (Vec3{300, 0, c.z}));
        EXPECT_EQ(state.motionTask, std::string(c.what) == "a motion task stays");
        // Without assets there is no foot offset to save, and the field stays empty instead of
        // becoming 0.
        if (!guard.assets) {
            EXPECT_EQ(state.foot, std::nullopt);
        }
    }
}

TEST(StateExportTest, FigureFieldsFlagsEnemiesAndThePlayersRecord) {
    auto game = RunningGame::start();
    World& world = *game.world;
    ScriptVM& vm = *game.vm;
    game.loadScripts();
    world.setPlayerName("GUARD1");
    Figure& guard = figureNamed(world, "GUARD1");
    guard.gravity = guard.noCollide = guard.hidden = guard.invulnerable = guard.bouncy = guard.combat = true;
    // The override wins over the foot offset of the assets, which the first test sees exported.
    guard.footOverride = -7;
    // Lower-case names on purpose: the names to avoid, like the cameras further down, are exported
    // in upper case.
    guard.avoid = {{"guard2", 300}, {"door", 50}};
    guard.vx = 1;
    guard.vy = -2;
    guard.vz = 3;
    guard.teeter = true;
    guard.zCap = 90;
    guard.hold = 2;
    guard.inTrig = Bytes{0, 1, 0};
    guard.viewCams = std::vector<std::string>{"cam1", "Cam2"};
    guard.aiType = "guard";
    // A real process, because the export reports the handle of a running one.
    guard.aiProc = vm.spawn(ScriptValue("GUARD_AI"));
    ASSERT_NE(guard.aiProc, nullptr);

    // The player's figure under "PLAYER": its record is read under the player's name.
    OrderedMap<std::shared_ptr<Figure>> figures;
    // The same figure object under another key. There is no record called PLAYER to rely on, so
    // the locals must be found through the player's name, GUARD1.
    figures.setValue(*world.figures.find("GUARD1"), "player");
    const auto state = exportFigureStates(world, {"player"}, figures).at("PLAYER");
    // All six figure flags together make 95; bit 32 is missing because it belongs to reflective
    // missiles.
    EXPECT_EQ(state.flags, 1 + 2 + 4 + 8 + 16 + 64);
    EXPECT_EQ(state.locals, guard1Locals());
    EXPECT_EQ(state.foot, -7);
    EXPECT_EQ(state.avoid, (std::vector<SaveWrite::Avoid>{{"GUARD2", 300}, {"DOOR", 50}}));
    EXPECT_EQ(state.vel, (std::vector<std::int64_t>{1, -2, 3}));
    EXPECT_EQ(state.teeter, true);
    EXPECT_EQ(state.zCap, 90);
    EXPECT_EQ(state.hold, 2);
    EXPECT_EQ(state.inTrig, (Bytes{0, 1, 0}));
    EXPECT_EQ(state.viewCams, (std::vector<std::string>{"CAM1", "CAM2"}));
    EXPECT_EQ(state.ai, "GUARD");
    EXPECT_EQ(state.aiHandle, guard.aiProc->handle);

    // The figure still points to its process, but a finished one is saved as 0, the same as none.
    vm.finish(guard.aiProc);
    EXPECT_EQ(exportFigureStates(world, {"GUARD1"}, world.figures).at("GUARD1").aiHandle, 0);

    // The player can be named as an enemy by figure name or as player, and both are saved as
    // PLAYER. Another figure keeps its own name in upper case, and no enemy is an empty string.
    const std::vector<std::pair<std::optional<std::string>, std::string>> enemies{
        {std::nullopt, ""}, {"guard1", "PLAYER"}, {"player", "PLAYER"}, {"guard2", "GUARD2"}};
    for (const auto& [enemy, expected] : enemies) {
        guard.enemy = enemy;
        EXPECT_EQ(exportFigureStates(world, {"GUARD1"}, world.figures).at("GUARD1").enemy, expected);
    }
}

namespace {

// A flag of a figure or an item and the bit it is saved in.
template <typename Object>
struct FlagBit {
    const char* what;
    // A pointer to a member, so that one table can name the flags and the loop can set them on an
    // object with .* without a branch for each flag.
    bool Object::*field;
    std::int64_t bit;
};

} // namespace

TEST(StateExportTest, EveryFlagHasItsOwnBit) {
    const FlagBit<Figure> figureFlags[] = {
        {"gravity", &Figure::gravity, 1},
        {"no collisions", &Figure::noCollide, 2},
        {"hidden", &Figure::hidden, 4},
        {"invulnerable", &Figure::invulnerable, 8},
        {"bouncy", &Figure::bouncy, 16},
        {"in combat", &Figure::combat, 64},
    };
    for (const auto& flag : figureFlags) {
        auto game = RunningGame::start();
        Figure& guard = figureNamed(*game.world, "GUARD1");
        // Flags that the game sets by itself, such as gravity, are cleared first, so the result is
        // exactly the one bit under test.
        for (const auto& other : figureFlags) guard.*other.field = false;
        guard.*flag.field = true;
        EXPECT_EQ(exportFigureStates(*game.world, {"GUARD1"}, game.world->figures).at("GUARD1").flags, flag.bit)
            << flag.what;
    }

    const FlagBit<Item> missileFlags[] = {
        {"gravity", &Item::gravity, 1},
        {"no collisions", &Item::noCollide, 2},
        {"bouncy", &Item::bouncy, 16},
        {"reflective", &Item::reflective, 32},
    };
    for (const auto& flag : missileFlags) {
        auto game = RunningGame::start();
        game.loadScripts();
        auto bolt = std::make_shared<Missile>("BOLT", "BOLT", std::nullopt);
        bolt->pos = Vec3{1, 2, 3};
        // A missile needs a position and a running process to be exported as one; without them the
        // lookup by BOLT below would throw.
        bolt->handle = game.vm->spawn(ScriptValue("GUARD_AI"))->handle;
        for (const auto& other : missileFlags) (*bolt).*other.field = false;
        (*bolt).*flag.field = true;
        game.world->addItem(bolt);
        EXPECT_EQ(game.world->exportState().missiles.at("BOLT").flags, flag.bit) << flag.what;
    }
}

TEST(StateExportTest, OnlyLiveMissilesAreExportedAsMissiles) {
    auto game = RunningGame::start();
    World& world = *game.world;
    ScriptVM& vm = *game.vm;
    game.loadScripts();
    const auto shooter = *world.figures.find("GUARD2");
    // Builds a missile with known values and adds it to the World. With alive false it gets no
    // process, which leaves it an ordinary item as far as the export is concerned.
    const auto missile = [&](const std::string& name, bool alive) {
        auto m = std::make_shared<Missile>(name, "BOLT", std::nullopt);
        m->pos = Vec3{1, 2, 3};
        m->vel = {4, 5, 6};
        m->dist = 77;
        m->spin = {1, 0, -1};
        m->ownerFig = shooter;
        m->gravity = false;
        m->noCollide = m->reflective = true;
        if (alive) m->handle = vm.spawn(ScriptValue("GUARD_AI"))->handle;
        world.addItem(m);
        return m;
    };
    const auto live = missile("Bolt", true);
    const auto dead = missile("DEAD", true);
    // From here each of the other missiles fails one condition: DEAD is marked dead, ENDED has a
    // finished process, ORPHAN never had one and UNPLACED has no position.
    dead->dead = true;
    const auto ended = missile("ENDED", true);
    vm.finish(vm.process(ended->handle));
    missile("ORPHAN", false);
    const auto unplaced = missile("UNPLACED", true);
    unplaced->pos.reset();

    ASSERT_EQ(liveMissiles(world).size(), 1u);
    EXPECT_EQ(liveMissiles(world)[0].second, live);

    const ExportedState state = world.exportState();
    // Whatever their state, all five remain items, under their own spelling.
    for (const char* key : {"Bolt", "DEAD", "ENDED", "ORPHAN", "UNPLACED"}) {
        EXPECT_TRUE(state.items.contains(key)) << key;
        EXPECT_NE(std::find(state.itemOrder.begin(), state.itemOrder.end(), key), state.itemOrder.end()) << key;
    }
    // Missiles are keyed in upper case, so Bolt becomes BOLT. The flags are 2 for no collisions
    // plus 32 for reflective; gravity is off.
    EXPECT_EQ(state.missiles, (std::map<std::string, ExportedState::MissileState>{{"BOLT", {{4, 5, 6}, 2 + 32}}}));
    EXPECT_EQ(state.itemExtra.at("BOLT"), (ExportedState::ItemExtra{"BOLT", std::vector<std::int64_t>(10, 0)}));
    for (const char* key : {"DEAD", "ENDED", "ORPHAN", "UNPLACED"}) EXPECT_FALSE(state.itemExtra.contains(key)) << key;

    // The missile's task stands last in the list, although the processes of DEAD, ENDED and
    // UNPLACED were started after it.
    const auto& task = state.tasks.back();
    EXPECT_EQ(task.handle, live->handle);
    EXPECT_EQ(task.missile, (SaveWrite::MissileTask{"BOLT", "GUARD2", 77, {1, 0, -1}}));
    EXPECT_EQ(std::count_if(state.tasks.begin(), state.tasks.end(), [](const auto& t) { return t.missile.has_value(); }),
              1);

    // A missile whose firing figure is gone has no owner.
    world.figures.setValue(std::nullopt, "GUARD2");
    EXPECT_EQ(world.exportState().tasks.back().missile->owner, std::nullopt);
}

TEST(StateExportTest, OtherLevelsKeepTheirItemsAndFigures) {
    auto game = RunningGame::start();
    World& world = *game.world;
    auto keptItem = [](const std::string& key, const std::string& type) {
        auto item = std::make_shared<Item>(key, type, std::nullopt);
        item->key = key;
        item->pos = Vec3{1, 1, 1};
        return item;
    };
    // Lamp and LAMP become the same key. The later one replaces type and locals, giving OIL and 9,
    // while the key appears once in the order, at the place of the first.
    world.levelItems["SECOND"] = {{keptItem("Lamp", "LAMP"), {ScriptValue(4), ScriptValue(std::string("x"))}},
                                  {keptItem("ROPE", "ROPE"), {}},
                                  {keptItem("LAMP", "OIL"), {ScriptValue(9)}}};
    OrderedMap<std::shared_ptr<Figure>> kept;
    // The map holds shared pointers, so resetting GUARD2's position just after this also affects
    // the figure kept for the other level, and it is left out there as well.
    kept.setValue(*world.figures.find("GUARD1"), "Guard1");
    kept.setValue(*world.figures.find("GUARD2"), "GUARD2");
    (*world.figures.find("GUARD2"))->pos.reset();
    world.levelFigures["SECOND"] = kept;
    world.levelItems["THIRD"] = {{keptItem("STONE", "STONE"), {}}};
    world.levelFigures["FOURTH"] = kept; // figures but no item list: not exported

    const auto levels = world.exportState().otherLevels;
    ASSERT_EQ(levels.size(), 2u);
    const auto& second = levels.at("SECOND");
    EXPECT_EQ(second.order, (std::vector<std::string>{"LAMP", "ROPE"}));
    EXPECT_EQ(second.extra.at("LAMP"), (ExportedState::ItemExtra{"OIL", {9}}));
    EXPECT_EQ(second.extra.at("ROPE"), (ExportedState::ItemExtra{"ROPE", {}}));
    EXPECT_EQ(second.states.at("ROPE").pos, (Vec3{1, 1, 1}));
    ASSERT_TRUE(second.figures.has_value());
    EXPECT_EQ(second.figures->size(), 1u);
    EXPECT_TRUE(second.figures->contains("GUARD1"));
    EXPECT_EQ(second.figureOrder, std::vector<std::string>{"GUARD1"});
    const auto& third = levels.at("THIRD");
    // THIRD has items but no kept figures, which is saved as no figure map at all, different from
    // a map that is empty.
    EXPECT_EQ(third.figures, std::nullopt);
    EXPECT_TRUE(third.figureOrder.empty());
}
