/*
 * Builds saved games record by record, restores them into a GameSession and compares the resulting
 * World and script machine with worked-out values. Object records go in through SavedGame::add and
 * task slots through save.slots, and both have to be in place before restore() runs. Records refer
 * to one another by number: objects by their index in the saved level, tasks by their slot. A
 * restored process can therefore be looked up in two ways, by slot in World::resumed and by
 * handle, taken from the slot's serial, through vm->process. Bad references mostly show up as
 * "resume:" lines in World::warnings, so many tests count the exact text there.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/figures/Missile.hpp"
#include "core/save/NativeRestore.hpp"
#include "core/save/SaveBytes.hpp"
#include "core/world/SessionRecorder.hpp"
#include "core/world/SessionReplay.hpp"
#include "tests/support/ErrorText.hpp"
#include "tests/support/SavedGameFixture.hpp"
#include "tests/support/WorldFixture.hpp"

using namespace tarnveil;
namespace fs = std::filesystem;

namespace native_restore_test {

using namespace tarnveil::fixtures;

namespace {

// Object indexes of the saved copy of TITLE (GameBuilder::smallGame).
constexpr std::int64_t kCam1 = 1, kRoom = 3, kGuard1 = 8, kGuard2 = 9, kSword = 10;

// Reads through at(), so a name without a global is not quietly created. Names are asked for in
// lower case, since that is how the restore stores them; a test that a global is absent uses
// count() instead.
std::int64_t global(const GameSession& s, const std::string& name) { return s.vm->globals.at(name).asInt(); }

// Throws when the figure is missing, so a failed lookup ends the test with the name in the message
// instead of dereferencing null. The reference points into the session's world, so the session
// must outlive it.
const Figure& figure(const GameSession& s, const std::string& name) {
    const auto* found = s.world->figures.find(name);
    if (!found) throw std::runtime_error("no figure " + name);
    return **found;
}

// Looks up by slot number, not by handle: a process from slot 20 with serial 500 is found here
// under 20 and in vm->process under 500. A slot that gave no script process yields null, which
// several tests check for.
std::shared_ptr<ScriptProcess> resumed(const GameSession& s, std::int64_t slot) {
    const auto it = s.world->resumed.find(slot);
    return it == s.world->resumed.end() ? nullptr : it->second;
}

// A player record with type KAI and name HERO. Local 0 is set to 100 so that a test can recognise
// the value again in the script machine's object record.
ObjRecWriter hero() {
    ObjRecWriter w = ObjRecWriter::player("KAI", "HERO");
    w.pos = {0, 100, 0};
    w.locals[0] = 100;
    return w;
}

} // namespace

// Covers the parts of a save that belong to no single object. Names written in lower or mixed case
// must come back in the world's upper case, and globals in lower case, or later lookups by name
// would miss them.
TEST(NativeRestoreTest, LevelCameraVariablesListsAndHandles) {
    SavedGame g;
    g.save.level = "title.iff";
    g.save.camera = "cam2x";
    g.save.autoCamera = false;
    // "_V" and "_v" fold to one global, so the order of the items decides between 4 and 5.
    // "_nobody" is not a global of this game and has to be dropped, not created.
    g.save.vars = DefFile{{}, "VARS", {{"_Difficulty_Level", 3}, {"_nobody", 9}, {"_V", 4}, {"_v", 5}}};
    g.save.lists = {{"DIARY", {{"MET_GUARD", 120}, {"OPENED", 300}}}, {"NOTES", {}}};
    // Serial 400 becomes a handle in use, so the next handle to give out has to be at least 401,
    // or a new process could take the number of a restored one.
    g.save.slots.push_back(taskSlot(6, 0x6677, 400));
    const auto s = g.restore();
    World& world = *s->world;

    EXPECT_EQ(world.level, "TITLE");
    EXPECT_EQ(world.loadedCam, "CAM2X");
    EXPECT_EQ(world.camera, "CAM2X");
    EXPECT_EQ(world.loadedRoom, "CAM");
    EXPECT_FALSE(world.scriptAuto);
    EXPECT_EQ(global(*s, "_difficulty_level"), 3);
    EXPECT_EQ(global(*s, "_v"), 5) << "the later item of a name wins";
    EXPECT_FALSE(s->vm->globals.count("_nobody"));
    EXPECT_EQ(world.logEntries.keys(), (std::vector<std::string>{"DIARY", "NOTES"}));
    EXPECT_EQ(*world.logEntries.find("DIARY"), (std::vector<std::string>{"MET_GUARD", "OPENED"}));
    EXPECT_EQ(world.logEntryTimes.at("DIARY"), (std::vector<std::int64_t>{120, 300}));
    EXPECT_TRUE(world.logEntryTimes.at("NOTES").empty());
    EXPECT_GE(s->vm->nextHandle, 401);
    EXPECT_EQ(world.stateDirectory, g.saves->path() / "GAME1.d");
    EXPECT_EQ(s->origin, g.saves->path() / "GAME1.d");
    EXPECT_TRUE(world.ambientPending);
    EXPECT_TRUE(s->autoDifficulty);
}

// With no camera name saved, loadedCam and loadedRoom must remain unset. An empty string stored
// there would look like a camera that had been loaded.
TEST(NativeRestoreTest, AnEmptyCameraLeavesTheWorldsOwn) {
    SavedGame g;
    g.save.camera = "";
    const auto s = g.restore();
    EXPECT_EQ(s->world->loadedCam, std::nullopt);
    EXPECT_EQ(s->world->loadedRoom, std::nullopt);
    EXPECT_TRUE(s->world->scriptAuto);
}

// Four records cover the main cases: the player, a guard with nearly every field set, a corpse,
// and a guard left at the writer's defaults. The last one shows what a restore gives when a record
// says nothing.
TEST(NativeRestoreTest, FiguresFromTheirRecords) {
    SavedGame g;
    ObjRecWriter player = hero();
    player.motion = "walk";
    // The index that add() returns is what other records store to point at this object, so the
    // player has to be added before the guard that names it as enemy.
    const std::int64_t heroIndex = g.add(player);
    ObjRecWriter guard = ObjRecWriter::figure("GUARD", "GUARD3");
    guard.pos = {10, 20, 30};
    // Matrix entries are fixed point with 256 for 1.0. The first row 0, -256, 0 is therefore 0,
    // -1, 0, a quarter turn, which must come out as heading 90.
    guard.matrix = {0, -256, 0, 256, 0, 0, 0, 0, 256};
    // The enemy is saved as an object index. An index that leads to the player is turned into the
    // word PLAYER, not into the figure's own name HERO.
    guard.enemy = static_cast<std::uint16_t>(heroIndex);
    // Index 3 resolves to ROOM. Index 99 is past the end of the objects, yet its entry stays in
    // the list with an empty name and its distance 7, so the number of entries does not change.
    guard.avoid = {{kRoom, 40}, {99, 7}};
    guard.viewCams = {"cam1"};
    guard.aiName = "watch";
    guard.aiOff = -1;
    // The four bits set here have to give gravity, noCollide, invulnerable and combat, while
    // hidden must stay false.
    guard.flags = 1 | 2 | 8 | 64;
    guard.velocity = {1, -2, 3};
    guard.teeter = true;
    guard.zCap = 77;
    guard.locals = {25, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    g.add(guard);
    // Leaves local 0 as the writer sets it, unlike FALLER in the next test, which saves the same
    // DIE motion with local 0 at 5. The corpse comes back frozen on the last frame of DIE, FALLER
    // merely finished there.
    ObjRecWriter dead = ObjRecWriter::figure("GUARD", "CORPSE");
    dead.motion = "DIE";
    g.add(dead);
    ObjRecWriter plain = ObjRecWriter::figure("GUARD", "STILL");
    g.add(plain);
    const auto s = g.restore();

    const Figure& h = figure(*s, "HERO");
    EXPECT_EQ(s->world->playerName(), "HERO");
    // The player has no camera list at all, which differs from the empty list that STILL gets
    // below.
    EXPECT_EQ(h.viewCams, std::nullopt);
    EXPECT_EQ(h.motion, "WALK");
    EXPECT_EQ(s->vm->objectRecord("HERO")[0].asInt(), 100);

    const Figure& f = figure(*s, "GUARD3");
    EXPECT_EQ(f.type, "GUARD");
    EXPECT_EQ(f.pos, (Vec3{10, 20, 30}));
    EXPECT_DOUBLE_EQ(f.heading, 90.0);
    EXPECT_EQ(f.speed, 600);
    EXPECT_EQ(f.elasticity, 150);
    EXPECT_EQ(f.enemy, "PLAYER");
    EXPECT_EQ(f.avoid, (std::vector<std::pair<std::string, std::int64_t>>{{"ROOM", 40}, {"", 7}}));
    EXPECT_EQ(f.viewCams, (std::vector<std::string>{"CAM1"}));
    EXPECT_EQ(f.aiType, "WATCH");
    EXPECT_EQ(f.hold, -1) << "a saved -1 stays -1";
    EXPECT_TRUE(f.gravity);
    EXPECT_TRUE(f.noCollide);
    EXPECT_FALSE(f.hidden);
    EXPECT_TRUE(f.invulnerable);
    EXPECT_TRUE(f.combat);
    EXPECT_EQ(std::vector<std::int64_t>({f.vx, f.vy, f.vz}), (std::vector<std::int64_t>{1, -2, 3}));
    EXPECT_TRUE(f.teeter);
    EXPECT_EQ(f.zCap, 77);
    EXPECT_EQ(s->vm->objectRecord("GUARD3")[0].asInt(), 25);
    EXPECT_EQ(s->vm->objectRecord("GUARD3")[9].asInt(), 9);

    const Figure& d = figure(*s, "CORPSE");
    EXPECT_EQ(d.motion, "DIE");
    EXPECT_TRUE(d.frozen && d.finished && d.noIdle && d.stopped);
    EXPECT_FALSE(d.loop);
    EXPECT_EQ(d.idx, d.lastFrame());

    const Figure& p = figure(*s, "STILL");
    EXPECT_EQ(p.motion, "STAND");
    EXPECT_EQ(p.pos, (Vec3{0, 0, 0}));
    EXPECT_EQ(p.viewCams, std::vector<std::string>{});
    EXPECT_EQ(p.aiType, std::nullopt);
}

// Covers repeated names, motions and figure types that do not exist, and motions that have ended.
// None of these may stop the restore; the unknown names are reported and passed over.
TEST(NativeRestoreTest, FigureRecordEdgeCases) {
    SavedGame g;
    ObjRecWriter first = ObjRecWriter::figure("GUARD", "TWIN");
    first.pos = {1, 1, 1};
    g.add(first);
    // Two records share a name, and the later one wins: TWIN stands at 2, 2, 2 and is listed once.
    ObjRecWriter second = ObjRecWriter::figure("GUARD", "TWIN");
    second.pos = {2, 2, 2};
    g.add(second);
    ObjRecWriter dancer = ObjRecWriter::figure("GUARD", "DANCER");
    // An unknown motion falls back to STAND. The warning quotes the name as saved, in mixed case.
    dancer.motion = "Dance";
    g.add(dancer);
    g.add(ObjRecWriter::figure("ghost", "SPOOK"));
    // A second record of the same unknown type must not add a second warning, because the message
    // names the type and not the figure.
    g.add(ObjRecWriter::figure("ghost", "SPOOK2"));
    ObjRecWriter faller = ObjRecWriter::figure("GUARD", "FALLER");
    faller.motion = "DIE";
    // Local 0 above zero marks the figure as alive, so DIE leaves it finished but not frozen.
    faller.locals[0] = 5;
    g.add(faller);
    ObjRecWriter lander = ObjRecWriter::figure("GUARD", "LANDER");
    lander.motion = "LAND_SOFT"; // its first frame's root stands 20 below the figure
    // The saved height 0 is that of the root, and the figure stands 20 above its root in this
    // frame, so the restored figure is at 0 + 20 = 20.
    lander.pos = {5, 5, 0};
    g.add(lander);
    const auto s = g.restore();
    const auto& warnings = s->world->warnings;

    EXPECT_EQ(figure(*s, "TWIN").pos, (Vec3{2, 2, 2}));
    EXPECT_EQ(std::count(s->world->figures.keys().begin(), s->world->figures.keys().end(), "TWIN"), 1);
    EXPECT_EQ(occurrences(warnings, "resume: DANCER: motion 'Dance' not found"), 1);
    EXPECT_EQ(figure(*s, "DANCER").motion, "STAND");
    EXPECT_EQ(occurrences(warnings, "resume: no figure type ghost"), 1);
    EXPECT_FALSE(s->world->figures.contains("SPOOK"));
    const Figure& f = figure(*s, "FALLER");
    EXPECT_TRUE(f.finished) << "a motion that does not loop and has no task stands on its last frame";
    EXPECT_FALSE(f.frozen) << "alive";
    EXPECT_EQ(f.idx, f.lastFrame());
    EXPECT_EQ(figure(*s, "LANDER").pos, (Vec3{5, 5, 20})) << "the saved position is the root's";
}

// LAMP and RING are not among the level's own items, so the restore has to make them from their
// records. SWORD, KEY and SPAREKEY already exist and are matched instead.
TEST(NativeRestoreTest, ItemsMatchedAndMade) {
    SavedGame g;
    const std::int64_t heroIndex = g.add(hero());
    // A holder without a hand means the item is carried, so its slot becomes INVENTORY. RING below
    // also names a hand, and that name, in upper case, becomes its slot.
    ObjRecWriter carried = ObjRecWriter::item("LAMP");
    carried.holder = static_cast<std::uint16_t>(heroIndex);
    carried.locals[0] = 11;
    const std::int64_t lampIndex = g.add(carried);
    ObjRecWriter held = ObjRecWriter::item("RING");
    held.holder = static_cast<std::uint16_t>(heroIndex);
    held.hand = "lthand";
    g.add(held);
    const auto s = g.restore();
    const World& world = *s->world;

    // The level's items in record order, then the made ones, all in record order.
    EXPECT_EQ(world.items.keys(), (std::vector<std::string>{"SWORD", "KEY", "SPAREKEY", "LAMP", "RING"}));
    const Item& lamp = **world.items.find("LAMP");
    EXPECT_EQ(lamp.owner, "HERO");
    EXPECT_EQ(lamp.slot, "INVENTORY");
    EXPECT_EQ(lamp.type, "LAMP");
    EXPECT_EQ((*world.items.find("RING"))->slot, "LTHAND");
    EXPECT_EQ(s->vm->objectRecord("LAMP")[0].asInt(), 11);
    (void)lampIndex;
}

// Calls restoreItems directly on a world whose items are replaced by hand, since the order and the
// repeated names matter here. Matched items move to the front in record order, and LANTERN, which
// no record names, follows them.
TEST(NativeRestoreTest, ThreeRecordsOfTwoItemsAndOtherItemsAfterThem) {
    SavedGame g;
    const auto s = g.restore();
    World& world = *s->world;
    // Two level items named KEY and one that no record names, before them.
    world.items = {};
    world.addItem(std::make_shared<Item>("LANTERN", "LANTERN", std::nullopt));
    // The second item named KEY gets the key KEY#2, so both can stay in the list. The pointers are
    // kept to prove later that the restore reuses these objects and does not build new ones.
    const auto first = world.addItem(std::make_shared<Item>("KEY", "KEY", std::nullopt));
    const auto second = world.addItem(std::make_shared<Item>("KEY", "KEY", std::nullopt));

    NativeRestore::Names names;
    // Three records meet two items. The first two take KEY and KEY#2 in turn; the third finds no
    // item left and must not add a further key.
    for (int i = 0; i < 3; ++i) {
        ObjRecWriter key = ObjRecWriter::item("KEY");
        key.pos = {i, 0, 0};
        const Bytes raw = key.build();
        names.recs.emplace_back(LevelIff::Object{"ITEM", "KEY", raw}, ObjRec("ITEM", raw));
    }
    NativeRestore::restoreItems(*s, names);
    EXPECT_EQ(world.items.keys(), (std::vector<std::string>{"KEY", "KEY#2", "LANTERN"}));
    EXPECT_EQ(*world.items.find("KEY"), first);
    EXPECT_EQ(*world.items.find("KEY#2"), second);
    EXPECT_TRUE(names.itemKeys.empty());
}

// Saved folders may carry file names in either case. The folder is written and renamed first and
// restoreNative is called on it directly, because restore() would leave no moment for the
// renaming.
TEST(NativeRestoreTest, ALowerCaseLevelCopyStillGivesItsObjects) {
    SavedGame g;
    g.add(hero());
    const fs::path folder = g.write();
    fs::rename(folder / "TITLE.IFF", folder / "title.iff");
    const auto s = GameSession::restoreNative(g.probe.resources, folder);
    EXPECT_EQ(s->world->level, "TITLE");
    EXPECT_EQ(s->world->playerName(), "HERO");
    EXPECT_TRUE(s->world->figures.contains("HERO"));
}

// Follows script processes from their saved slots into the machine: position, locals, current
// objects, cameras and handle. The two slots with block 99 must leave no process behind but must
// not hold up the others.
TEST(NativeRestoreTest, ScriptProcessesResumeWhereTheyStood) {
    SavedGame g;
    Proc worker = g.proc("WORKER", 2);
    // Locals are read as signed 32-bit numbers, so 0xFFFFFFFF comes back as -1. The record has
    // room for twelve values, of which the first ten are used.
    worker.locals = {1, 2, 0xFFFFFFFF, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    worker.curObj = kGuard1;
    // Object 0 and object 200, which is past the end, name no camera and drop out, leaving CAM1 as
    // the whole list.
    worker.objs = {0, kCam1, 200};
    Slot slot = procSlot(20, 500, worker);
    // Sets the saved suspend bit. The process must come back awake all the same, because its list
    // holds the current camera and the list outranks the bit.
    patch(slot, 14, 1, 1);
    g.save.slots.push_back(slot);
    Proc onItem = g.proc("WORKER");
    // Object 300 does not exist, so no current figure is set, while objA still gives the current
    // item. The two are resolved apart from each other.
    onItem.curObj = 300;
    onItem.objA = kSword;
    g.save.slots.push_back(procSlot(21, 501, onItem));
    g.save.slots.push_back(procSlot(22, 502, g.proc("PARENT")));
    Proc late = g.proc("WORKER");
    // The script name is a field of 13 bytes, padded with zeros. This script is not in the level's
    // list, so its block has to be found by loading the script from the library.
    late.scriptRaw = zeroPadded(latin1Bytes("late.scp"), 13);
    late.block = 1;
    late.pc = late.pc0 = 0;
    g.save.slots.push_back(procSlot(23, 503, late));
    Proc missing = g.proc("WORKER");
    missing.block = 99;
    g.save.slots.push_back(procSlot(24, 504, missing));
    // The same missing block in another slot is reported again, because this message names the
    // slot. Compare the unknown figure type, which is reported once.
    g.save.slots.push_back(procSlot(25, 505, missing));
    const auto s = g.restore();

    const auto p = resumed(*s, 20);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->handle, 500);
    EXPECT_EQ(p->block->name, "WORKER");
    // The save holds a byte offset into the script, but the machine runs on instruction indexes,
    // so locate() has to translate. The next check confirms that the index lands on the expected
    // statement.
    EXPECT_EQ(p->pc, s->vm->locate(p->block, g.offsets("WORKER")[2]));
    EXPECT_EQ(p->code->ins[std::size_t(p->pc)].stmt->op, "ASSIGN");
    EXPECT_EQ(p->locals[2].asInt(), -1);
    EXPECT_EQ(p->locals[9].asInt(), 10) << "the first ten of twelve";
    EXPECT_EQ(p->curFig, "GUARD1");
    EXPECT_EQ(p->curItem, std::nullopt);
    EXPECT_EQ(p->owner, "level");
    EXPECT_EQ(p->cameras, (std::vector<std::string>{"CAM1"}));
    EXPECT_FALSE(p->suspended) << "it lists the current camera";
    EXPECT_EQ(s->vm->process(500), p);

    const auto q = resumed(*s, 21);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->curItem, "SWORD");
    EXPECT_EQ(q->curFig, std::nullopt);

    EXPECT_NE(resumed(*s, 22), nullptr);
    const auto l = resumed(*s, 23);
    ASSERT_NE(l, nullptr) << "a script outside the level's list comes from the library";
    EXPECT_EQ(l->block->name, "LATE");
    EXPECT_EQ(resumed(*s, 24), nullptr);
    EXPECT_EQ(occurrences(s->world->warnings, "resume: slot 24: block #99 of TASKS.SCP not found"), 1);
    EXPECT_EQ(occurrences(s->world->warnings, "resume: slot 25: block #99 of TASKS.SCP not found"), 1);
    EXPECT_GE(s->vm->nextHandle, 506);
}

// A timeline counts its stamps from an origin tick. To go on in step, the restored origin must lie
// as far back as the stamp already reached.
TEST(NativeRestoreTest, ATimelineResumesOnItsClock) {
    SavedGame g;
    Proc show = g.proc("SHOW", 2);
    // Moves pc0 back to statement 1 while pc stays at statement 2. The statement at pc0 has stamp
    // 10, so the origin is the present tick minus 10. The second process keeps its own pc0 and
    // gets no origin.
    show.pc0 = static_cast<std::uint32_t>(g.offsets("SHOW")[1]);
    g.save.slots.push_back(procSlot(20, 500, show, true));
    g.save.slots.push_back(procSlot(21, 501, g.proc("SHOW", 2), true));
    const auto s = g.restore();
    EXPECT_EQ(resumed(*s, 20)->origin, s->vm->tick - 10) << "the stamp of the statement it started from";
    EXPECT_EQ(resumed(*s, 21)->origin, std::nullopt);
}

// The camera list decides first: with CAM1 in it the process is awake although its bit is set, and
// with another camera alone it sleeps although its bit is clear. The saved bit counts when the
// list names no camera.
TEST(NativeRestoreTest, CameraBoundProcessesSleepUnlessTheyListTheCurrentCamera) {
    SavedGame g;
    Proc here = g.proc("WORKER");
    here.objs = {kCam1};
    Slot hereSlot = procSlot(20, 500, here);
    patch(hereSlot, 14, 1, 1);
    g.save.slots.push_back(hereSlot);
    Proc there = g.proc("WORKER");
    there.objs = {2};
    g.save.slots.push_back(procSlot(21, 501, there));
    Proc nowhere = g.proc("WORKER");
    nowhere.objs = {0, 99};
    Slot nowhereSlot = procSlot(22, 502, nowhere);
    patch(nowhereSlot, 14, 1, 1);
    g.save.slots.push_back(nowhereSlot);
    const auto s = g.restore();
    EXPECT_FALSE(resumed(*s, 20)->suspended);
    EXPECT_TRUE(resumed(*s, 21)->suspended);
    EXPECT_TRUE(resumed(*s, 22)->cameras.empty()) << "objects 0 and past the end name no camera";
    EXPECT_TRUE(resumed(*s, 22)->suspended) << "its own saved bit";
}

// Restores waits and the links between processes that block on each other. Blockers are slot
// numbers, and some point to later slots (20 waits on 30), so the links can be made only once the
// processes exist.
TEST(NativeRestoreTest, WaitsAndBlockers) {
    SavedGame g;
    Slot wait = taskSlot(10, 0x6677, 300);
    // The two bytes at offset 64 hold the ticks left, here 5, so the process wakes at the present
    // tick plus 5. Slot 11 leaves them at 0 and still waits one tick, not zero.
    patch(wait, 64, 5, 2);
    g.save.slots.push_back(wait);
    g.save.slots.push_back(taskSlot(11, 0x6677, 301)); // length 0: one tick
    // This wait belongs to slot 20, so it does not become a process. A process blocked on it, slot
    // 22, takes over the 40 ticks as its own wake time and waits on nobody.
    Slot owned = taskSlot(12, 0x6677, 302, {}, {}, 20);
    patch(owned, 64, 40, 2);
    g.save.slots.push_back(owned);

    Proc parent = g.proc("PARENT");
    // The blocker 0x408 is passed over without a warning, which the last check of this test proves
    // by looking for its decimal form, 1032. Slot 30 is the real blocker.
    parent.l1 = {0x408, 30};
    g.save.slots.push_back(procSlot(20, 500, parent));
    Proc onWait = g.proc("WORKER", 1);
    onWait.l1 = {10};
    g.save.slots.push_back(procSlot(21, 501, onWait));
    Proc onOwned = g.proc("WORKER", 1);
    onOwned.l1 = {12};
    g.save.slots.push_back(procSlot(22, 502, onOwned));
    Proc unknown = g.proc("WORKER", 1);
    unknown.l1 = {77};
    g.save.slots.push_back(procSlot(23, 503, unknown));
    // WORKER stands at a statement that does not call CHILD. The wait is still linked, so it wakes
    // when CHILD ends, but without a call site there is nothing to put in pending, and a warning
    // says so.
    Proc wrongCall = g.proc("WORKER", 1);
    wrongCall.l1 = {30};
    g.save.slots.push_back(procSlot(24, 504, wrongCall));
    // Slot 25 lists itself. Linking that would leave the process waiting forever, so it is treated
    // like an unknown slot.
    Proc self = g.proc("WORKER", 1);
    self.l1 = {25};
    g.save.slots.push_back(procSlot(25, 505, self));
    Proc midway = g.proc("PARENT");
    midway.pc = midway.pc0 + 1;
    midway.l1 = {30};
    g.save.slots.push_back(procSlot(26, 506, midway));
    g.save.slots.push_back(procSlot(30, 510, g.proc("CHILD")));
    const auto s = g.restore();
    const auto& warnings = s->world->warnings;
    const std::int64_t tick = s->vm->tick;

    const auto timed = s->vm->process(300);
    ASSERT_NE(timed, nullptr);
    EXPECT_EQ(timed->block->name, "TIMED");
    EXPECT_EQ(timed->wake, tick + 5);
    EXPECT_EQ(s->vm->process(301)->wake, tick + 1);
    EXPECT_EQ(s->vm->process(302), nullptr) << "a wait on another task is no process of its own";

    const auto child = resumed(*s, 30);
    const auto p = resumed(*s, 20);
    EXPECT_EQ(p->waitOn, child);
    ASSERT_EQ(p->pending.size(), 1u);
    EXPECT_EQ(p->pending.begin()->second, child);
    // The link has to exist on both sides: the parent's waitOn says what it waits for, and the
    // child's waiters list is how the parent can be reached from the child.
    EXPECT_NE(std::find(child->waiters.begin(), child->waiters.end(), p), child->waiters.end());

    EXPECT_EQ(resumed(*s, 21)->waitOn, timed);
    EXPECT_EQ(resumed(*s, 22)->wake, tick + 40);
    EXPECT_EQ(resumed(*s, 22)->waitOn, nullptr);
    EXPECT_EQ(occurrences(warnings, "resume: WORKER: blocked on unknown task slot 77"), 1);
    EXPECT_EQ(resumed(*s, 24)->waitOn, child) << "linked without a call site";
    EXPECT_TRUE(resumed(*s, 24)->pending.empty());
    char text[96];
    // The message carries the pc in hexadecimal, so the expected text is built from the fixture's
    // offsets and not written out.
    std::snprintf(text, sizeof text, "resume: WORKER: CALL of CHILD not found at pc 0x%x", unsigned(g.offsets("WORKER")[1]));
    EXPECT_EQ(occurrences(warnings, text), 1);
    EXPECT_EQ(resumed(*s, 25)->waitOn, nullptr) << "never waits on itself";
    EXPECT_EQ(occurrences(warnings, "resume: WORKER: blocked on unknown task slot 25"), 1);
    EXPECT_EQ(resumed(*s, 26)->waitOn, child);
    EXPECT_TRUE(resumed(*s, 26)->pending.empty()) << "pc0 differs from pc: no call site is looked for";
    EXPECT_TRUE(std::none_of(warnings.begin(), warnings.end(),
                             [](const std::string& w) { return w.find("1032") != std::string::npos; }));
}

// Slots are linked in order: 20 waits on 21 first, and then 21 on 20 would close the ring. That
// second link is refused with the unknown-slot warning, so CHILD can run and in the end release
// WORKER.
TEST(NativeRestoreTest, AWaitCycleIsNotClosed) {
    SavedGame g;
    Proc a = g.proc("WORKER", 1);
    a.l1 = {21};
    g.save.slots.push_back(procSlot(20, 500, a));
    Proc b = g.proc("CHILD");
    b.l1 = {20};
    g.save.slots.push_back(procSlot(21, 501, b));
    const auto s = g.restore();
    EXPECT_EQ(resumed(*s, 20)->waitOn, resumed(*s, 21));
    EXPECT_EQ(resumed(*s, 21)->waitOn, nullptr);
    EXPECT_EQ(occurrences(s->world->warnings, "resume: CHILD: blocked on unknown task slot 20"), 1);
}

// Handles must be unique and not zero. The first slot to claim 500 keeps it, the second gets a
// free number above it with a warning, and the wait with serial 0 gets a fresh one as well.
TEST(NativeRestoreTest, ASerialThatIsZeroOrTakenGetsAFreeHandle) {
    SavedGame g;
    g.save.slots.push_back(procSlot(20, 500, g.proc("WORKER")));
    g.save.slots.push_back(procSlot(21, 500, g.proc("CHILD")));
    g.save.slots.push_back(taskSlot(22, 0x6677, 0));
    const auto s = g.restore();
    const auto first = resumed(*s, 20);
    const auto second = resumed(*s, 21);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->handle, 500);
    EXPECT_NE(second->handle, 500);
    EXPECT_EQ(s->vm->process(500), first);
    EXPECT_EQ(s->vm->process(second->handle), second);
    EXPECT_GT(second->handle, 500);
    EXPECT_EQ(occurrences(s->world->warnings, "resume: slot 21: handle 500 is not free, resumed as " +
                                           std::to_string(second->handle)),
              1);
    // The new handle of the wait is not known in advance, so the processes are searched for a
    // TIMED block with a handle above 500.
    bool timed = false;
    for (const auto& p : s->vm->procs.ordered()) timed = timed || (p->block->name == "TIMED" && p->handle > 500);
    EXPECT_TRUE(timed);
    EXPECT_EQ(s->vm->process(0), nullptr);
    EXPECT_GT(s->vm->nextHandle, second->handle);
}

// Figures refer to their motion task, key hook and AI process by slot number. The restore has to
// follow each reference, check that the slot is of the right kind, and fold the task into the
// figure where no process of its own should remain.
TEST(NativeRestoreTest, FigurePassesMotionTaskKeyHookAndAI) {
    SavedGame g;
    ObjRecWriter player = hero();
    player.hookTask = 40;
    g.add(player);
    ObjRecWriter walker = ObjRecWriter::figure("GUARD", "WALKER");
    walker.motionTask = 30;
    walker.aiTask = 41;
    g.add(walker);
    ObjRecWriter taunter = ObjRecWriter::figure("GUARD", "TAUNTER");
    taunter.motionTask = 31;
    g.add(taunter);
    ObjRecWriter cut = ObjRecWriter::figure("GUARD", "CUT");
    cut.motionTask = 32;
    g.add(cut);
    ObjRecWriter other = ObjRecWriter::figure("GUARD", "OTHER");
    other.motionTask = 40; // a script process, not a motion task
    g.add(other);

    Slot walk = taskSlot(30, 0x46F5, 600);
    // The motion name starts at byte 50 of the task record and ends at a zero byte. The explicit
    // '\0' is needed because a std::string built from the literal alone would not pass it on.
    patchBytes(walk.a, 50, latin1Bytes(std::string("walk") + '\0'));
    g.save.slots.push_back(walk);
    Slot taunt = taskSlot(31, 0x46F5, 601);
    patchBytes(taunt.a, 50, latin1Bytes(std::string("ATK_TAUNT3") + '\0'));
    g.save.slots.push_back(taunt);
    Slot shortTask = taskSlot(32, 0x46F5, 602);
    // Cuts the record to 54 bytes, leaving exactly the four letters of WALK at 50 to 53 and no
    // zero byte. The reader has to stop at the end of the record.
    shortTask.a.resize(54);
    patchBytes(shortTask.a, 50, latin1Bytes("WALK"));
    g.save.slots.push_back(shortTask);
    // The player's hookTask points at this slot. It must turn into the world's key hook with the
    // keyboard captured, and the process itself must be gone both from resumed and from the
    // machine.
    Proc hook = g.proc("WORKER");
    hook.scriptRaw = zeroPadded(latin1Bytes("INPUT.SCP"), 13);
    hook.block = static_cast<std::uint16_t>(g.blockNumber("KEYHOOK"));
    hook.pc = hook.pc0 = static_cast<std::uint32_t>(g.offsets("KEYHOOK")[0]);
    g.save.slots.push_back(procSlot(40, 700, hook));
    Proc ai = g.proc("GUARD_AI");
    g.save.slots.push_back(procSlot(41, 701, ai));
    const auto s = g.restore();

    const Figure& w = figure(*s, "WALKER");
    EXPECT_EQ(w.motion, "WALK");
    EXPECT_TRUE(w.loop);
    EXPECT_EQ(w.taskName, "WALK");
    EXPECT_TRUE(w.unwaited);
    EXPECT_EQ(w.aiProc, s->vm->process(701));
    EXPECT_EQ(w.aiType, "GUARD");
    const Figure& t = figure(*s, "TAUNTER");
    EXPECT_EQ(t.motion, "ATK_TAUNT3");
    EXPECT_FALSE(t.loop);
    EXPECT_EQ(figure(*s, "CUT").motion, "WALK") << "a short record holds the name it reaches";
    EXPECT_EQ(figure(*s, "OTHER").taskName, std::nullopt);

    EXPECT_TRUE(s->world->keyboardCaptured);
    EXPECT_EQ(s->world->show.keyHook, "KEYHOOK");
    EXPECT_EQ(s->world->show.keyHookOwner, "level");
    EXPECT_EQ(resumed(*s, 40), nullptr);
    EXPECT_EQ(s->vm->process(700), nullptr) << "the hook's process ends";
    EXPECT_NE(resumed(*s, 41), nullptr);
}

// A missile task turns an existing item into a Missile. The new object takes the item's key and
// its place in the list, so lookups by name now find the missile.
TEST(NativeRestoreTest, Missiles) {
    SavedGame g;
    const auto missileSlot = [](std::int64_t index, std::uint32_t serial, std::uint16_t owner, std::uint16_t item,
                                bool fired) {
        Slot slot = taskSlot(index, 0x47A9, serial, {3}, {});
        // The owner and the item are object indexes at bytes 4 and 6 of the second block. In the
        // first block, offset 68 tells whether a figure fired it, 72 holds the distance, and 76,
        // 78 and 80 hold the spin as signed 16-bit values.
        slot.b = Bytes{3, 0, 0, 0, 0, 0, 0, 0};
        patchLE(slot.b, 4, owner, 2);
        patchLE(slot.b, 6, item, 2);
        patchLE(slot.a, 68, fired ? 1 : 0, 4);
        patchLE(slot.a, 72, 900, 4);
        patchLE(slot.a, 76, -3, 2);
        patchLE(slot.a, 78, 4, 2);
        patchLE(slot.a, 80, -5, 2);
        return slot;
    };
    constexpr std::uint16_t kSpareKey = 12;
    g.save.slots.push_back(missileSlot(50, 800, kGuard1, kSword, true));
    // Names the same sword as slot 50. Once the first task has taken it there is no plain item
    // left, so this one is reported and gives no process.
    g.save.slots.push_back(missileSlot(51, 801, kGuard1, kSword, true));
    // The owner index is GUARD2, but the fired flag is clear, so the missile must come back
    // without an owner.
    g.save.slots.push_back(missileSlot(52, 802, kGuard2, kSpareKey, false));
    // Object 3 is a room and not an item, which is reported like an item that does not exist.
    g.save.slots.push_back(missileSlot(53, 803, 0, kRoom, true));
    const auto s = g.restore();
    const World& world = *s->world;

    const auto* first = world.items.find("SWORD");
    ASSERT_NE(first, nullptr);
    // The cast tells a real Missile from an Item that merely kept the key SWORD.
    const auto missile = std::dynamic_pointer_cast<Missile>(*first);
    ASSERT_NE(missile, nullptr);
    EXPECT_EQ(world.items.keys().front(), "SWORD") << "in the item's place";
    EXPECT_EQ(missile->type, "SWORD");
    EXPECT_EQ(missile->pos, (Vec3{10, 20, 0}));
    EXPECT_EQ(missile->matrix->r[0], (Vec3{0, -1, 0}));
    // The integer rows are the matrix times 256: 0, -1, 0 becomes 0, -256, 0. Both forms are kept,
    // so they have to agree from the start or the first turn in flight would jump.
    EXPECT_EQ(missile->rows, (IntRows{IntVector{0, -256, 0}, IntVector{256, 0, 0}, IntVector{0, 0, 256}}))
        << "the rows its flight turns match the matrix";
    EXPECT_TRUE(missile->gravity) << "the missile's own physics: its type says nothing, so it falls";
    EXPECT_EQ(missile->dist, 900);
    EXPECT_EQ(missile->spin, (std::vector<std::int64_t>{-3, 4, -5}));
    EXPECT_EQ(missile->ownerFig.lock(), *world.figures.find("GUARD1"));
    EXPECT_EQ(missile->handle, 800);
    EXPECT_EQ(s->vm->process(800)->block->name, "MISSILE");

    EXPECT_EQ(occurrences(world.warnings, "resume: missile task 801: item #10 not found"), 1)
        << "the item of that name is a missile already";
    EXPECT_EQ(s->vm->process(801), nullptr);
    const auto spare = std::dynamic_pointer_cast<Missile>(*world.items.find("SPAREKEY"));
    ASSERT_NE(spare, nullptr);
    EXPECT_EQ(spare->ownerFig.lock(), nullptr) << "not fired by a figure";
    EXPECT_EQ(occurrences(world.warnings, "resume: missile task 803: item #3 not found"), 1);
}

// The saved task does not say which variable it changes. The restore finds out by looking for a
// call site with the same four arguments, so the arguments must be read in the right order.
TEST(NativeRestoreTest, RepeatingVariableTasks) {
    SavedGame g;
    const auto ramp = [](std::int64_t index, std::uint32_t serial, std::int64_t a1, std::int64_t a2, std::int64_t a3,
                         std::int64_t a4) {
        Slot slot = taskSlot(index, 0x2EA0, serial);
        patchLE(slot.a, 6, 0x10E, 2);
        patchLE(slot.a, 69, 20, 4);
        patchLE(slot.a, 73, a1, 2);
        // The record stores the third argument at 75, before the second at 77. Slot 61 uses 1, 2,
        // 3, 4 so that its warning would show a mix-up. The present value is at 69 and the ticks
        // left are at 81.
        patchLE(slot.a, 77, a2, 2);
        patchLE(slot.a, 75, a3, 2);
        patchLE(slot.a, 79, a4, 2);
        patchLE(slot.a, 81, 2, 2);
        return slot;
    };
    g.save.slots.push_back(ramp(60, 900, 10, 0, 50, 3));
    g.save.slots.push_back(ramp(61, 901, 1, 2, 3, 4));
    const auto s = g.restore();

    const auto p = s->vm->process(900);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->block->name, "MODIFYVAREVERYNTH");
    EXPECT_EQ(p->owner, "level");
    const std::int64_t start = s->vm->tick;
    // With 2 ticks left, the first step comes at start + 2 and gives 20 + 10 = 30. The next
    // follows 3 ticks later, at start + 5, and gives 40. Six ticks in total therefore cover two
    // steps.
    EXPECT_EQ(p->wake, start + 2);
    EXPECT_EQ(global(*s, "_w"), 0) << "nothing stepped yet";
    EXPECT_EQ(global(*s, "_v"), 0);
    s->vm->runTicks(3);
    EXPECT_EQ(global(*s, "_w"), 30) << "the site found last in load order";
    EXPECT_EQ(global(*s, "_v"), 0);
    s->vm->runTicks(3);
    EXPECT_EQ(global(*s, "_w"), 40);
    ASSERT_TRUE(p->ramp);
    EXPECT_EQ(p->ramp->value(), 40);
    EXPECT_EQ(s->vm->process(901), nullptr);
    EXPECT_EQ(occurrences(s->world->warnings,
                    "resume: MODIFYVAREVERYNTH task 901: no call site with args [\"1\", \"2\", \"3\", \"4\"]"),
              1);
}

// Separates damage that must abort the restore from damage that is passed over: a process or
// missile record that is too short throws FormatError, while a wait without its lists is dropped.
TEST(NativeRestoreTest, RecordsTooShortOrUnreadable) {
    {
        SavedGame g;
        Proc broken = g.proc("WORKER");
        Slot slot = procSlot(20, 500, broken);
        slot.b.pop_back();
        g.save.slots.push_back(slot);
        EXPECT_THROW(g.restore(), FormatError) << "a process record that does not parse aborts the restore";
    }
    {
        SavedGame g;
        Slot slot = taskSlot(20, 0x47A9, 500);
        // The missile fields reach up to byte 82, so 70 bytes end inside the field that starts at
        // 68.
        slot.a.resize(70);
        g.save.slots.push_back(slot);
        EXPECT_THROW(g.restore(), FormatError);
    }
    {
        SavedGame g;
        Slot noLists = taskSlot(21, 0x6677, 501);
        noLists.b.clear();
        g.save.slots.push_back(noLists);
        const auto s = g.restore();
        EXPECT_EQ(s->vm->process(501), nullptr) << "unreadable wait lists: passed over";
    }
}

TEST(NativeRestoreTest, TheHoldIsReadSigned) {
    // Read unsigned, a hold of -1 came back as 65535 and never let go.
    const std::vector<std::int16_t> holds{0, 1, -1, 300, -300, 32767, -32768};
    SavedGame g;
    // The guards are named HOLD0 to HOLD6 because records of one name would merge into a single
    // figure and leave just the last value to check.
    for (std::size_t i = 0; i < holds.size(); ++i) {
        ObjRecWriter guard = ObjRecWriter::figure("GUARD", "HOLD" + std::to_string(i));
        guard.aiOff = holds[i];
        g.add(guard);
    }
    const auto s = g.restore();
    for (std::size_t i = 0; i < holds.size(); ++i) EXPECT_EQ(figure(*s, "HOLD" + std::to_string(i)).hold, holds[i]);
}

// A level missing from the saved folder must be an error, even though the game's own files have
// it. Otherwise a fresh level would be joined to a world that has moved on.
TEST(NativeRestoreTest, LevelsComeFromTheSavedFolderOnly) {
    SavedGame g;
    const auto s = g.restore();
    World& world = *s->world;
    ASSERT_FALSE(fs::exists(g.saves->path() / "GAME1.d" / "SECOND.IFF"));
    EXPECT_EQ(errorOf([&] { world.loadLevelFile("SECOND", {}, {}); }), "SECOND.IFF not found");
    EXPECT_EQ(world.level, "TITLE") << "the game's own SECOND is not mixed into the saved game";

    // Once a copy is in the folder, the same call succeeds. The copy has a lower-case name, so
    // this also covers the search without regard to case.
    g.saves->write("GAME1.d/second.iff", g.probe.resources->game().read("INITGAME/SECOND.IFF"));
    world.loadLevelFile("SECOND", {}, {});
    EXPECT_EQ(world.level, "SECOND");
    EXPECT_TRUE(world.figures.contains("WARDEN"));
}

// Restores the same save into two folders and compares the digests. This needs handles, links and
// order to come from the save alone; anything that varied between runs would show up here.
TEST(NativeRestoreTest, RestoringTwiceGivesTheSameState) {
    SavedGame g;
    g.add(hero());
    Proc worker = g.proc("WORKER", 1);
    worker.locals = {3, 4};
    g.save.slots.push_back(procSlot(20, 500, worker));
    g.save.slots.push_back(taskSlot(21, 0x6677, 501));
    const auto a = g.restore("A.d");
    const auto b = g.restore("B.d");
    EXPECT_EQ(a->world->stateDigest(), b->world->stateDigest());
}

// Fills indexes, offsets and serials with their largest values. References that lead nowhere must
// come back unset, and the session must still be able to run.
TEST(NativeRestoreTest, ValuesFromTheFileStayHarmless) {
    SavedGame g;
    Proc far = g.proc("WORKER");
    // An offset beyond the block is held at its last instruction, so the process has nothing more
    // to do and ends when the machine runs.
    far.pc = 0xFFFFFFF0;
    far.pc0 = 0xFFFFFFFF;
    far.curObj = 0xFFFF;
    far.objA = 0xFFFF;
    far.objs = {0xFFFF};
    far.l1 = {0xFFFF};
    g.save.slots.push_back(procSlot(20, 0xFFFFFFFF, far));
    Slot ramp = taskSlot(21, 0x2EA0, 501);
    patchLE(ramp.a, 6, 0x10E, 2);
    // Step 10, end 50, and 0 ticks left; the present value 45 is set below. The next tick steps to
    // 55, which is past 50, so the task ends there. A second step within the five ticks would have
    // given 65.
    for (const auto& [offset, value] : {std::pair{73, 10}, {77, 0}, {75, 50}, {79, 3}, {81, 0}})
        patchLE(ramp.a, offset, value, 2);
    patchLE(ramp.a, 69, 45, 4);
    g.save.slots.push_back(ramp);
    ObjRecWriter guard = ObjRecWriter::figure("GUARD", "STRAY");
    guard.enemy = 0xFFFF;
    guard.motionTask = 0xFFFF;
    guard.aiTask = 0xFFFF;
    guard.avoid = {{0xFFFF, 0xFFFF}};
    g.add(guard);
    ObjRecWriter item = ObjRecWriter::item("LOST");
    item.holder = 0xFFFF;
    g.add(item);
    const auto s = g.restore();

    const auto p = resumed(*s, 20);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->pc, std::int64_t(p->code->ins.size()) - 1) << "past its block: at the end";
    EXPECT_EQ(p->curFig, std::nullopt);
    EXPECT_TRUE(p->cameras.empty());
    EXPECT_EQ(figure(*s, "STRAY").enemy, std::nullopt);
    EXPECT_EQ((*s->world->items.find("LOST"))->owner, std::nullopt);
    s->vm->runTicks(5);
    EXPECT_EQ(global(*s, "_w"), 55) << "no ticks left: the next tick steps";
    EXPECT_EQ(s->vm->process(501), nullptr);
    EXPECT_EQ(s->vm->process(0xFFFFFFFF), nullptr) << "ran to its end";
}

// A recording that starts from a restored save must replay to the same state. The replay has to
// rebuild its starting point from the recorded folder, so any part of the restored state that is
// left out would show as a mismatch.
TEST(NativeRestoreTest, ASessionThatBeganFromASaveReplaysWithoutMismatch) {
    SavedGame g;
    g.add(hero());
    Proc worker = g.proc("WORKER", 1);
    worker.locals = {3, 4};
    g.save.slots.push_back(procSlot(20, 500, worker));
    g.save.slots.push_back(procSlot(21, 501, g.proc("PARENT")));
    g.save.slots.push_back(taskSlot(22, 0x6677, 502));
    const auto session = GameSession::restoreSaved(g.probe.resources, g.im1(), g.saves->path() / "GAME1.d");
    World& world = *session->world;
    const auto folder = g.saves->path() / "Session";
    world.recorder = SessionRecorder::start(folder, *session);
    // The first checkpoint is taken before any tick, so a wrong start is told apart from a
    // difference that grows later. With one more after each of the 40 ticks there are 41.
    world.recorder->checkpoint(world);
    for (int tick = 0; tick < 40; ++tick) {
        session->tick();
        world.recorder->checkpoint(world);
    }
    // The recording is closed before the replay reads the same folder.
    world.recorder->close();
    const auto replayed = SessionReplay::replay(folder, g.probe.resources);
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(replayed.mismatches.empty()) << replayed.mismatches.front();
    EXPECT_EQ(replayed.session->world->stateDigest(), world.stateDigest());
}

} // namespace native_restore_test
