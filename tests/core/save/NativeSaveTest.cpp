/*
 * Saves running games into a slot file, loads them back and checks that the second game is the
 * same as the first. saveNative(2) writes GAME2.IM1 into savesDir, and loadNative(2) returns a new
 * session whose state folder is GAME2.d; later saves of that session build on this folder. Live
 * objects are compared field by field through the helpers, while two saved files are compared
 * through sorted text lines made from SCRIPT.DAT and through their level copies. The tests use
 * different slots for the first and second save, because a save to the same slot replaces the file
 * still needed for the comparison.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "core/data/Framebuffer.hpp"
#include "core/data/ShowState.hpp"
#include "core/figures/Figure.hpp"
#include "core/figures/Missile.hpp"
#include "core/save/Im1.hpp"
#include "core/save/LevelIff.hpp"
#include "core/save/Misc.hpp"
#include "core/save/SaveBytes.hpp"
#include "core/save/SaveWrite.hpp"
#include "core/save/ScriptDat.hpp"
#include "core/world/GameResources.hpp"
#include "core/world/GameSession.hpp"
#include "core/world/LogEntries.hpp"
#include "demo/DemoGame.hpp"
#include "demo/FlicWriter.hpp"
#include "demo/TempGameFolder.hpp"
#include "tests/support/FileText.hpp"
#include "tests/support/GameWithGamedat.hpp"
#include "tests/support/SavableGame.hpp"
#include "tests/support/SavedGameFixture.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;
namespace fs = std::filesystem;

namespace {

// An object's record as the saved game holds it: ten numbers.
std::vector<std::int64_t> integers(const std::vector<ScriptValue>& values) {
    // A value that is no integer becomes -999, so it can't pass for a stored 0. Short records are
    // padded with zeros to ten numbers: {5} and {5, 0, 0} both become 5 followed by nine zeros and
    // compare equal. A longer record keeps its full length.
    std::vector<std::int64_t> out;
    for (const auto& v : values) out.push_back(v.isInt() ? v.asInt() : -999);
    out.resize(std::max<std::size_t>(out.size(), 10), 0);
    return out;
}

// The two games hold different ScriptProcess objects, so links between processes are compared by
// handle. A null pointer gives 0, which makes "no process" on both sides equal.
std::int64_t handleOf(const std::shared_ptr<ScriptProcess>& p) { return p ? p->handle : 0; }

// The level copies of a saved game's file, by member name.
std::map<std::string, Bytes> levelCopies(const fs::path& file) {
    // Only members ending in upper-case ".IFF" are taken, and the map sorts them by name, so two
    // results can be compared whole. The bytes are moved because the unpacked archive is dropped
    // at the end of the loop.
    std::map<std::string, Bytes> copies;
    for (auto& [name, bytes] : Im1::unpack(readWholeFile(file)).files)
        if (name.ends_with(".IFF")) copies.emplace(name, std::move(bytes));
    return copies;
}

// The figures belong to two separate games, so a link such as aiProc is compared by handle and the
// script-side record by its numbers, never by address. The checks are all EXPECT, so one run
// reports every field that differs.
void expectSameFigure(const Figure& a, const Figure& b, const ScriptVM& va, const ScriptVM& vb) {
    SCOPED_TRACE(a.name);
    EXPECT_EQ(a.type, b.type);
    EXPECT_EQ(a.pos, b.pos);
    // Headings go through a matrix of whole numbers out of 256, so an angle comes back rounded.
    // One step of 1/256 near zero is about 0.22 degrees, which the tolerance of half a degree
    // covers.
    EXPECT_NEAR(a.heading, b.heading, 0.5);
    EXPECT_EQ(a.motion, b.motion);
    EXPECT_EQ(a.taskName, b.taskName);
    EXPECT_EQ(a.gravity, b.gravity);
    EXPECT_EQ(a.noCollide, b.noCollide);
    EXPECT_EQ(a.hidden, b.hidden);
    EXPECT_EQ(a.bouncy, b.bouncy);
    EXPECT_EQ(a.invulnerable, b.invulnerable);
    EXPECT_EQ(a.enemy, b.enemy);
    EXPECT_EQ(a.avoid, b.avoid);
    EXPECT_EQ(a.viewCams, b.viewCams);
    EXPECT_EQ(a.aiType, b.aiType);
    EXPECT_EQ(handleOf(a.aiProc), handleOf(b.aiProc));
    EXPECT_EQ(integers(va.objectRecord(a.name)), integers(vb.objectRecord(b.name)));
}

// Each side brings its own VM's tick, since absolute tick numbers of the two games need not agree.
// An ASSERT that fails here leaves only this helper; the calling test goes on with the next
// process.
void expectSameProcess(const ScriptProcess& a, const ScriptProcess& b, std::int64_t tickA, std::int64_t tickB) {
    SCOPED_TRACE("process " + std::to_string(a.handle) + " " + (a.block ? a.block->name : std::string("?")));
    ASSERT_TRUE(a.block && b.block);
    EXPECT_EQ(a.block->name, b.block->name);
    // The statement position means something only where both sides have code, so pc is skipped
    // when either has none.
    if (a.code && b.code) {
        EXPECT_EQ(a.pc, b.pc);
    }
    // Only the integer locals of a are checked; locals of other kinds are passed over. The index
    // runs over a's list, so b must hold at least as many locals. A local that is no integer in b
    // shows up as -999.
    for (std::size_t i = 0; i < a.locals.size(); ++i) {
        if (a.locals[i].isInt()) {
            EXPECT_EQ(b.locals[i].isInt() ? b.locals[i].asInt() : -999, a.locals[i].asInt()) << i;
        }
    }
    // Waking time is compared as ticks still to go: wake 130 at tick 100 and wake 30 at tick 0 are
    // both 30 ticks away.
    EXPECT_EQ(a.wake - tickA, b.wake - tickB);
    EXPECT_EQ(handleOf(a.waitOn), handleOf(b.waitOn));
    // The key of each pending entry is left out and only the children's handles are compared, in
    // the order in which each container yields them.
    std::vector<std::int64_t> pa, pb;
    for (const auto& [site, child] : a.pending) pa.push_back(handleOf(child));
    for (const auto& [site, child] : b.pending) pb.push_back(handleOf(child));
    EXPECT_EQ(pa, pb);
    EXPECT_EQ(a.suspended, b.suspended);
    EXPECT_EQ(a.cameras, b.cameras);
}

// The tasks of a saved game's "SCRIPT.DAT" from slot 6 on, one line each, told by handle rather than by slot. What
// takes a fresh handle at every save is named by what it is: the wait object of a sleeping process, a figure's
// motion process, and the key hook, whose handle follows the next free one.
std::vector<std::string> savedTasks(const fs::path& file) {
    const auto files = Im1::unpack(readWholeFile(file)).files;
    const ScriptDat dat = ScriptDat::parse(files.at("SCRIPT.DAT"));
    // The hook's slot index is read from the PLAY record in the level copies, since SCRIPT.DAT
    // alone doesn't tell which process it is. Without such a record it stays 0, and slots below 6
    // get no line anyway.
    std::int64_t hook = 0;
    for (const auto& [name, bytes] : files) {
        if (!name.ends_with(".IFF")) continue;
        for (const auto& [object, record] : LevelIff::parse(bytes).records())
            if (record && record->tag() == "PLAY") hook = record->hookTask();
    }
    // Picks the objects whose handles are new at every save. A 0x6677 slot counts only when it has
    // an owner; one with owner 0 keeps its serial and gets an ordinary "task" line.
    const auto added = [](const Slot& slot) {
        return slot.vtable() == 0x46F5 || (slot.vtable() == 0x6677 && slot.task().owner != 0);
    };
    // Turns a slot index into a name that doesn't depend on the slot's place. The order of the
    // tests matters: the hook is a process with a serial too and must be caught before that serial
    // is printed. A reference to an empty slot is spelled out, so it appears as a difference
    // between lines instead of a null access.
    const auto name = [&](std::int64_t index) {
        const Slot* slot = dat.slot(index);
        if (!slot) return "slot " + std::to_string(index) + " (empty)";
        if (index == hook) return std::string("hook");
        if (added(*slot)) return std::string(slot->vtable() == 0x46F5 ? "motion" : "wait");
        return std::to_string(slot->serial());
    };
    std::vector<std::string> lines;
    for (const Slot& slot : dat.slots) {
        if (slot.index < 6) continue;
        std::string line;
        std::vector<std::uint16_t> waits;
        // A slot is either a process or a plain task. Both keep the list of what they wait on in
        // l1, so it is copied out here and printed once for both below.
        if (const auto proc = slot.proc()) {
            line = "process " + name(slot.index) + " " + proc->script() + " #" + std::to_string(proc->block) + " pc " +
                   std::to_string(proc->pc) + "/" + std::to_string(proc->pc0) + " locals " +
                   std::to_string(proc->locals.size()) + " caller " + (proc->waitSlot ? name(proc->waitSlot) : "none");
            waits = proc->l1;
        } else {
            const Slot::Task task = slot.task();
            waits = task.l1;
            // Motions and waits get no handle in their line. A motion is told by the object number
            // in its b bytes, a wait by its owner's name and the number at offset 64 of its a
            // bytes.
            if (slot.vtable() == 0x46F5) line = "motion of object " + std::to_string(readU16LE(0, slot.b));
            else if (added(slot)) line = "wait of " + name(task.owner) + " for " + std::to_string(readU16LE(64, slot.a));
            else line = "task " + name(slot.index) + " class " + std::to_string(slot.vtable());
        }
        line += " waits on";
        // Entries of 0x408 name no slot and are skipped. The others are printed in list order, so
        // a changed order of waits counts as a difference.
        for (const std::uint16_t w : waits)
            if (w != 0x408) line.append(" ").append(name(w));
        lines.push_back(line);
    }
    // Sorting removes the slot order, so two files that hold the same tasks in different slots
    // give equal lists.
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Complements the task lines, which leave out the slots below 6 and many stored fields: a surplus
// or lost object changes the size even when the lines agree.
std::size_t scriptDatSize(const fs::path& file) { return Im1::unpack(readWholeFile(file)).files.at("SCRIPT.DAT").size(); }

// The task lines with every handle left out. A save hands the objects it adds (wait objects, motion processes)
// handles of their own and the loaded game numbers on after them, so a process started after the load gets a
// larger handle than in the game it was saved from.
std::vector<std::string> withoutHandles(std::vector<std::string> lines) {
    for (std::string& line : lines) {
        // Replaces the number right behind the opening word: "process 12 AI #3" becomes "process #
        // AI #3", and "wait of 12 for 30" becomes "wait of # for 30". "process hook" holds no
        // number there and stays as it is.
        for (const std::string word : {"process ", "task ", "wait of "}) {
            if (!line.starts_with(word)) continue;
            // The test against npos comes first because in a line without a further space both
            // searches can return npos and so compare equal, and substr(npos) would then throw.
            const std::size_t end = line.find(' ', word.size());
            if (end != std::string::npos && line.find_first_not_of("0123456789", word.size()) == end)
                line = word + "#" + line.substr(end);
            break;
        }
    }
    // The lines were sorted with their handles in them, so they need sorting again. "process 10 A"
    // stood before "process 9 B", while the same pair with the handles swapped stood the other way
    // round; only after this sort do the two lists match.
    std::sort(lines.begin(), lines.end());
    return lines;
}

bool anyStartsWith(const std::vector<std::string>& lines, const std::string& start) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.starts_with(start); });
}

} // namespace

// Saved, loaded and saved again with no tick between: every process, its wait and the child it waits on are
// there again, under the same handles.
TEST(NativeSaveTest, ASaveRightAfterALoadHoldsTheSameTasks) {
    // Two games are used because they bring different tasks into the file: the busy one a sleeping
    // process, a key hook and a child of a CALL, the demo one a process that waits on a GO.
    SavableGame busy;
    busy.makeBusy();
    const TempGameFolder parent(false);
    writeDemoGame(parent.path() / "demo");
    const auto demo = GameSession::newGame(std::make_shared<GameResources>(GameFolder(parent.path() / "demo")));
    // Both games save to slots 3 and 4, so the demo gets a folder of its own; in a shared one it
    // would overwrite GAME3.IM1, which is read again after the loop.
    demo->world->savesDir = busy.saves.path() / "demo";
    for (int i = 0; i < 5; ++i) demo->tick();

    for (World* world : {busy.world.get(), demo->world.get()}) {
        SCOPED_TRACE(world == demo->world.get() ? "demo game" : "busy game");
        const auto first = world->saveNative(3);
        // The streamed text is evaluated only when the assertion fails. That matters because
        // warnings is empty after a good save, and back() on an empty list is undefined.
        ASSERT_TRUE(first) << world->warnings.back();
        const auto session = world->loadNative(3);
        ASSERT_NE(session, nullptr) << world->warnings.back();
        // Slot 4 keeps the first file in place for the comparison, and no tick runs between load
        // and save, so any difference comes from the round trip itself.
        const auto second = session->world->saveNative(4);
        ASSERT_TRUE(second) << session->world->warnings.back();

        const auto loaded = savedTasks(*first);
        EXPECT_EQ(savedTasks(*second), loaded);
        EXPECT_EQ(scriptDatSize(*second), scriptDatSize(*first));
        // The demo's walker waits on its GO, which the save keeps as the GO itself and no wait object.
        if (world == busy.world.get()) EXPECT_TRUE(anyStartsWith(loaded, "wait of ")) << "a sleeping process and its wait";
        else EXPECT_TRUE(anyStartsWith(loaded, "process ")) << "the walker's process";
    }
    // Checks that the busy game really held the hard cases. Without this, equal lists would prove
    // little, since they could be equal by both lacking the hook, the motion or the CALL.
    const auto tasks = savedTasks(busy.saves.path() / "GAME3.IM1");
    EXPECT_TRUE(anyStartsWith(tasks, "process hook ")) << "the key hook";
    EXPECT_TRUE(anyStartsWith(tasks, "motion of object ")) << "a figure's motion";
    EXPECT_TRUE(std::any_of(tasks.begin(), tasks.end(), [](const std::string& l) {
        return l.find(" caller ") != std::string::npos && l.find(" caller none") == std::string::npos;
    })) << "a child of a CALL and its caller";
}

// Saved mid-way and loaded, the game goes on as the game it was saved from, a tick later and many ticks later: the
// same processes at the same statements with the same waits. The small game's AI process sits in the last tick of
// a WAIT, so a tick later both hold it with the wait over, in a smaller "SCRIPT.DAT"; the demo's walker is on its
// way to a post with a GO the loaded game has to go on waiting for.
TEST(NativeSaveTest, ALoadedGameGoesOnAsTheGameItWasSavedFrom) {
    // The game is given as a function, so each case builds its own. waitEndsNextTick marks the
    // case in which the first tick after the save must remove the wait object from the file.
    struct Case {
        const char* name;
        std::function<GameBuilder()> game;
        bool waitEndsNextTick;
    };
    const Case cases[] = {
        {"a process in a WAIT", [] { return GameBuilder::smallGame(); }, true},
        {"a process waiting on a figure's GO", [] { return demoGame(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GameWithGamedat env(c.game());
        const TempGameFolder saves(false);
        const auto session = GameSession::newGame(std::make_shared<GameResources>(env.game()));
        World& world = *session->world;
        world.savesDir = saves.path();
        for (int i = 0; i < 5; ++i) session->tick();
        const auto first = world.saveNative(3);
        ASSERT_TRUE(first) << (world.warnings.empty() ? "" : world.warnings.back());
        const auto loaded = world.loadNative(3);
        ASSERT_NE(loaded, nullptr) << (world.warnings.empty() ? "" : world.warnings.back());
        // The original and the loaded game write to the same folder, and only the slot numbers, 5
        // and 4, keep their files apart.
        loaded->world->savesDir = saves.path();

        // The count carries over from round to round, so 1, 7 and 40 are totals since the save:
        // the rounds run 1, then 6, then 33 ticks. Both games advance in step, which keeps them
        // comparable at each stop.
        int done = 0;
        for (const int ticks : {1, 7, 40}) {
            SCOPED_TRACE(std::to_string(ticks) + " ticks after the save");
            for (; done < ticks; ++done) {
                session->tick();
                loaded->tick();
            }
            const auto goneOn = world.saveNative(5);
            const auto loadedGoneOn = loaded->world->saveNative(4);
            ASSERT_TRUE(goneOn && loadedGoneOn);
            // The handles are dropped here, unlike in the test above, because ticks have passed
            // and processes started since the load may be numbered differently in the two games.
            EXPECT_EQ(withoutHandles(savedTasks(*loadedGoneOn)), withoutHandles(savedTasks(*goneOn)));
            EXPECT_EQ(scriptDatSize(*loadedGoneOn), scriptDatSize(*goneOn));
            // Equal files alone would also come out if both games kept the finished wait. So the
            // wait line must be gone, and the file must be smaller than at the save in slot 3,
            // which the later saves leave untouched.
            if (ticks == 1 && c.waitEndsNextTick) {
                EXPECT_FALSE(anyStartsWith(savedTasks(*goneOn), "wait of "));
                EXPECT_LT(scriptDatSize(*goneOn), scriptDatSize(*first));
            }
        }
    }
}

// A restored game reads its levels from its own folder only, so a save holds every level of the game, the ones
// the player never entered too.
TEST(NativeSaveTest, ARestoredGameEntersALevelNeverVisitedFromItsOwnCopy) {
    SavableGame g;
    ASSERT_TRUE(g.world->saveNative(1)) << g.world->warnings.back();
    const auto loaded = g.world->loadNative(1);
    ASSERT_NE(loaded, nullptr) << g.world->warnings.back();
    World& world = *loaded->world;
    // The list comes from INITGAME, the source of a new game's levels, so it includes those this
    // player never entered. Cutting four characters takes off the extension: "SECOND.IFF" gives
    // "SECOND".
    for (const std::string& file : g.resources->game().list("INITGAME", "IFF")) {
        const std::string level = file.substr(0, file.size() - 4);
        EXPECT_EQ(world.levelFileURL(level), g.saves.path() / "GAME1.d" / file) << level;
    }
    // Finding the path is not enough: the copy must also load as a level, which the figure WARDEN
    // in it shows.
    world.loadLevelFile("SECOND", {}, {});
    EXPECT_EQ(world.level, "SECOND");
    EXPECT_TRUE(world.figures.contains("WARDEN"));
}

TEST(NativeSaveTest, LogEntriesOfAnyTextSaveAndLoadBack) {
    SavableGame g;
    World& world = *g.world;
    // The entries hold what a text format could trip over: double, leading and trailing spaces, a
    // comma, a tab, a percent sign and nothing at all. The same world is used throughout, so each
    // save also carries the entries of the rounds before.
    for (const std::string entry : {"met the guard", "met  the   guard", "key,door", "guard ", "", " gate", "100%",
                                    "tab\there", "a,1 b"}) {
        SCOPED_TRACE("\"" + entry + "\"");
        ASSERT_TRUE(addLogEntry(world, "diary", entry));
        ASSERT_TRUE(world.saveNative(1)) << world.warnings.back();
        const auto loaded = world.loadNative(1);
        ASSERT_NE(loaded, nullptr) << world.warnings.back();
        EXPECT_EQ(loaded->world->logEntries.keys(), world.logEntries.keys());
        // find returns a pointer that is followed without a check; the key exists in the world
        // because the entry was just added, and the line above compares the keys of both games.
        EXPECT_EQ(*loaded->world->logEntries.find("DIARY"), *world.logEntries.find("DIARY"));
        EXPECT_EQ(loaded->world->logEntryTimes, world.logEntryTimes);
    }
    // The comparisons above only show that both games agree. This one fixes the text itself: entry
    // and log name are kept in upper case.
    EXPECT_EQ(world.logEntries.find("DIARY")->at(0), "MET THE GUARD");
}

// Goes through one save and load in detail: first that saving leaves the World and the folder as
// they should be, then globals, logs, figures, items, the missile and processes of the restored
// game, and last a second save made from it.
TEST(NativeSaveTest, ABusyGameSavesIntoOneFileAndLoadsBackTheSame) {
    SavableGame g;
    g.makeBusy();
    World& world = *g.world;
    const ScriptVM& vm = *g.vm;
    // The digest has to be taken before the save, as it is the only record of the state the World
    // had.
    const std::string digest = world.stateDigest();

    const auto written = world.saveNative(2);
    ASSERT_TRUE(written) << (world.warnings.empty() ? "" : world.warnings.back());
    EXPECT_EQ(*written, g.saves.path() / "GAME2.IM1");
    EXPECT_EQ(folderNames(g.saves.path()), std::vector<std::string>{"GAME2.IM1"});
    EXPECT_EQ(world.stateDigest(), digest) << "saving changes nothing in the World";
    EXPECT_EQ(world.stateDirectory, std::nullopt);
    EXPECT_EQ(world.fileError, std::nullopt);

    const auto session = world.loadNative(2);
    ASSERT_NE(session, nullptr) << (world.warnings.empty() ? "" : world.warnings.back());
    const World& w = *session->world;
    const ScriptVM& v = *session->vm;
    EXPECT_TRUE(w.warnings.empty()) << w.warnings.front();

    EXPECT_EQ(w.level, "TITLE");
    EXPECT_EQ(w.loadedCam, world.currentCamera());
    // The room's name is the first three characters of the camera's name, so it has to follow from
    // the restored camera.
    EXPECT_EQ(w.loadedRoom, world.currentCamera()->substr(0, 3));
    EXPECT_FALSE(w.scriptAuto);
    EXPECT_EQ(v.globals.at("_w").asInt(), 17);
    EXPECT_EQ(v.globals.at("_v").asInt(), vm.globals.at("_v").asInt());
    EXPECT_EQ(v.globals.at("_difficulty_level").asInt(), 2);
    EXPECT_EQ(w.logEntries.keys(), (std::vector<std::string>{"DIARY", "PLACES"}));
    EXPECT_EQ(*w.logEntries.find("DIARY"), (std::vector<std::string>{"MET_GUARD", "FOUND_KEY"}));
    EXPECT_EQ(w.logEntryTimes.at("DIARY"), (std::vector<std::int64_t>{5, 9}));
    EXPECT_EQ(w.logEntryTimes.at("PLACES"), (std::vector<std::int64_t>{12}));
    EXPECT_EQ(w.playerName(), "PLAYER");

    for (const char* name : {"PLAYER", "GUARD1", "GUARD2"}) {
        const auto* a = world.figures.find(name);
        const auto* b = w.figures.find(name);
        // find gives a pointer to a shared pointer, or null for an unknown name. ASSERT stops the
        // test here, before the double dereference below.
        ASSERT_TRUE(a && b) << name;
        expectSameFigure(**a, **b, vm, v);
    }
    EXPECT_EQ((*w.figures.find("GUARD2"))->motion, "DIE") << "the dead figure";
    EXPECT_EQ((*w.figures.find("GUARD1"))->taskName, "WALK") << "the motion task";

    // Items: order, owner, slot; the missile is a missile again, with its flight.
    EXPECT_EQ(w.items.keys(), world.items.keys());
    // The key lists, order included, were compared first; the loop then looks each item up by
    // name. For the position only its presence is checked, which tells an item lying in the level
    // from one without a place of its own.
    for (const std::string& key : world.items.keys()) {
        const auto& a = *world.items.find(key);
        const auto* b = w.items.find(key);
        ASSERT_TRUE(b) << key;
        EXPECT_EQ(a->type, (*b)->type) << key;
        EXPECT_EQ(a->owner, (*b)->owner) << key;
        EXPECT_EQ(a->slot, (*b)->slot) << key;
        EXPECT_EQ(a->pos.has_value(), (*b)->pos.has_value()) << key;
    }
    EXPECT_EQ((*w.items.find("KEY"))->owner, "GUARD1");
    std::shared_ptr<Missile> flying, restored;
    for (const std::string& key : world.items.keys())
        if (auto m = std::dynamic_pointer_cast<Missile>(*world.items.find(key))) {
            flying = m;
            restored = std::dynamic_pointer_cast<Missile>(*w.items.find(key));
        }
    // Checks the original before the restored one: if the busy game had no missile, the test would
    // say so here rather than blame the loading.
    ASSERT_TRUE(flying);
    ASSERT_TRUE(restored) << "the missile survives the round trip";
    EXPECT_EQ(restored->pos, flying->pos);
    EXPECT_EQ(restored->rows, flying->rows);
    EXPECT_EQ(restored->matrix, flying->matrix);
    EXPECT_EQ(restored->vel, flying->vel);
    EXPECT_EQ(restored->dist, flying->dist);
    EXPECT_EQ(restored->spin, flying->spin);
    EXPECT_EQ(restored->noCollide, flying->noCollide);
    EXPECT_EQ(restored->gravity, flying->gravity);
    EXPECT_EQ(restored->extent, flying->extent);
    EXPECT_EQ(restored->handle, flying->handle);
    // The owner must be the GUARD1 of the restored game. A link still leading to the saved game's
    // figure would have the same name but would be a different object, so the pointers are
    // compared.
    EXPECT_EQ(restored->ownerFig.lock(), *w.figures.find("GUARD1"));
    ASSERT_NE(v.process(restored->handle), nullptr);
    EXPECT_EQ(v.process(restored->handle)->block->name, "MISSILE");

    // Every process the saved game can name comes back under its handle, where it stood.
    std::size_t compared = 0;
    for (const auto& a : vm.processes()) {
        // These two are checked elsewhere: the missile's process by its handle above, and the key
        // hook by name below, because its handle is new at every save. Finished processes and
        // those without a block are not expected back.
        if (a->done || !a->block || a->block->name == "MISSILE" || a->block->name == "KEYHOOK") continue;
        const auto b = v.process(a->handle);
        ASSERT_NE(b, nullptr) << a->handle << " " << a->block->name;
        expectSameProcess(*a, *b, vm.tick, v.tick);
        ++compared;
    }
    // A lower bound, so that the loop can't pass by skipping every process.
    EXPECT_GE(compared, 7u) << "AI, worker, parent, child, timed, ramp owner, ramp, camera-bound";
    EXPECT_EQ(w.show.keyHook, "KEYHOOK");
    // New processes are numbered from nextHandle. Were it below the number stored in MISC.DAT, a
    // process started after the load could get a handle that is already in use.
    EXPECT_GE(v.nextHandle, Misc(readWholeFile(g.saves.path() / "GAME2.d" / "MISC.DAT")).nextSerial);
    EXPECT_EQ(w.stateDirectory, g.saves.path() / "GAME2.d");

    // Saving the restored game again: it builds on its own folder and gives the same level copies.
    World& again = *session->world;
    const std::string restoredDigest = again.stateDigest();
    const auto second = again.saveNative(3);
    ASSERT_TRUE(second) << (again.warnings.empty() ? "" : again.warnings.back());
    EXPECT_EQ(again.stateDigest(), restoredDigest);
    EXPECT_EQ(again.stateDirectory, g.saves.path() / "GAME2.d") << "kept";
    // The second save, made from the restored game, must give the same set of levels with the same
    // bytes, so repeated saving and loading doesn't slowly change them.
    const auto firstCopies = levelCopies(*written);
    EXPECT_EQ(levelCopies(*second), firstCopies);
    EXPECT_TRUE(firstCopies.contains("TITLE.IFF"));
    EXPECT_TRUE(firstCopies.contains("SECOND.IFF"));
}

// nativeSaveBytes builds the whole file in memory and saveNative puts the same bytes on disk. Both
// calls use slot 4, because the slot's file name is stored in MISC.DAT and another number would
// give other bytes.
TEST(NativeSaveTest, TheBytesAreTheFileAndItsPictureIsTheScene) {
    SavableGame g;
    World& world = *g.world;
    const auto bytes = world.nativeSaveBytes(4);
    ASSERT_TRUE(bytes) << (world.warnings.empty() ? "" : world.warnings.back());
    EXPECT_TRUE(folderNames(g.saves.path()).empty()) << "the bytes alone write nothing";
    const auto file = world.saveNative(4);
    ASSERT_TRUE(file);
    EXPECT_EQ(readWholeFile(*file), *bytes);

    // The expected picture is made independently: the current camera's view is drawn into a buffer
    // of the test's own and reduced with the same thumbnail function. An empty Framebuffer gives
    // the black picture used as the counterpart.
    Framebuffer scene;
    world.render(world.currentCamera(), scene);
    const auto unpacked = Im1::unpack(*bytes);
    EXPECT_EQ(unpacked.thumbnail, SaveWrite::thumbnail(scene));
    EXPECT_NE(unpacked.thumbnail, SaveWrite::thumbnail(Framebuffer{})) << "not a black picture";
    EXPECT_EQ(Misc(unpacked.files.at("MISC.DAT")).saveName, "GAME4.IM1");

    // During a cut-scene the picture is the animation's frame (black here), not the scene behind it.
    FlicWriter flc;
    flc.frame({FlicWriter::black()});
    world.show.flic = std::make_shared<FlicPlayer>("intro", std::make_shared<const Bytes>(flc.build()));
    world.show.flic->step();
    const auto during = world.nativeSaveBytes(4);
    ASSERT_TRUE(during);
    EXPECT_EQ(Im1::unpack(*during).thumbnail, SaveWrite::thumbnail(Framebuffer{}));
    // The animation is removed so that the saves below show the scene again.
    world.show.flic.reset();

    // A save over an earlier one replaces it whole; a negative slot keeps its sign.
    g.vm->setGlobal("_v", ScriptValue(3));
    EXPECT_EQ(world.saveNative(4), file);
    // The global changed just before must make the file differ; equal bytes would mean that the
    // earlier file was left in place.
    EXPECT_NE(readWholeFile(*file), *bytes);
    EXPECT_EQ(world.saveNative(-1), g.saves.path() / "GAME-1.IM1");
    EXPECT_EQ(folderNames(g.saves.path()), (std::vector<std::string>{"GAME-1.IM1", "GAME4.IM1"}));
}

// Each case breaks one thing the save needs. The result must be the same in all of them: no file,
// one warning, an error record for slot 2 and an unchanged World.
TEST(NativeSaveTest, FailuresWarnOnceAndWriteNothing) {
    struct Case {
        const char* what;
        std::function<void(SavableGame&)> set;
        std::function<std::string(const SavableGame&)> warning; // empty: any after "save: slot 2: "
        std::optional<std::string> reason;                      // none: any but empty
    };
    const std::vector<Case> cases{
        {"no saves folder", [](SavableGame& g) { g.world->savesDir.reset(); },
         [](const SavableGame&) { return std::string("save: no saves folder"); }, "There is no saves folder."},
        {"a new game without INITGAME", [](SavableGame& g) { fs::remove_all(g.env.initgame()); },
         [](const SavableGame&) { return std::string("save: slot 2: INITGAME not found"); }, "INITGAME not found"},
        {"a new game without GAMEDAT", [](SavableGame& g) { fs::remove_all(g.env.gamedat); },
         [](const SavableGame& g) { return "save: slot 2: GAMEDAT not found next to " + g.env.game().url().string(); },
         std::nullopt},
        {"a CHAOS.IFF that is not a level copy",
         [](SavableGame& g) {
             fs::create_directories(g.env.gamedat);
             std::ofstream(g.env.gamedat / "chaos.iff") << "not a level";
         },
         nullptr, std::nullopt},
        {"the slot file's name is taken by a folder",
         [](SavableGame& g) { g.saves.writeText("GAME2.IM1/kept.txt", "kept"); }, nullptr, std::nullopt},
        {"the saves folder is a file",
         [](SavableGame& g) {
             // A path below a regular file can't be made into a folder, so the save fails when it
             // needs its target folder.
             const fs::path blocked = g.saves.writeText("blocked", "a file");
             g.world->savesDir = blocked / "Saves";
         },
         nullptr, std::nullopt},
    };
    // Every case starts from a fresh game. The damage is done before the folder is listed, since
    // some cases put entries into the saves folder themselves and those must not count as written
    // by the save.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SavableGame g;
        c.set(g);
        World& world = *g.world;
        const auto before = folderNames(g.saves.path());
        const std::string digest = world.stateDigest();
        // The save is tried twice, yet only one warning may be kept, so a player who repeats a
        // failing save doesn't fill the list.
        for (int i = 0; i < 2; ++i) EXPECT_EQ(world.saveNative(2), std::nullopt);
        ASSERT_EQ(world.warnings.size(), 1u) << "each warning once";
        if (c.warning) {
            EXPECT_EQ(world.warnings[0], c.warning(g));
        } else {
            // rfind with start 0 can match only at the beginning, so a result of 0 means that the
            // warning starts with this prefix.
            EXPECT_EQ(world.warnings[0].rfind("save: slot 2: ", 0), 0u) << world.warnings[0];
        }
        ASSERT_TRUE(world.fileError);
        // load tells a failed load from a failed save; here it must be false.
        EXPECT_FALSE(world.fileError->load);
        EXPECT_EQ(world.fileError->slot, 2);
        if (c.reason) {
            EXPECT_EQ(world.fileError->reason, *c.reason);
        } else {
            EXPECT_FALSE(world.fileError->reason.empty());
        }
        EXPECT_EQ(folderNames(g.saves.path()), before) << "nothing written, no temporary file left";
        EXPECT_EQ(world.stateDigest(), digest);
    }
}

TEST(NativeSaveTest, AFileSystemFailureShowsTheSystemsWords) {
    SavableGame g;
    // The file's name serves as a marker: it must be absent from the reason and present in the
    // warning, which tells the short text from the one with the path.
    const fs::path blocked = g.saves.writeText("blocked", "a file");
    g.world->savesDir = blocked;
    EXPECT_EQ(g.world->saveNative(1), std::nullopt);
    ASSERT_TRUE(g.world->fileError);
    // The player reads the system's words; the warning keeps the whole error with its path.
    const std::string reason = g.world->fileError->reason;
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(reason.find("blocked"), std::string::npos) << reason;
    EXPECT_NE(g.world->warnings.at(0).find("blocked"), std::string::npos) << g.world->warnings.at(0);
}

// A restored game whose folder lacks one of the five members has no base, yet its level copies still count.
TEST(NativeSaveTest, AStateFolderWithoutItsListsStillGivesTheLevelCopies) {
    SavableGame g;
    World& world = *g.world;
    ASSERT_TRUE(world.saveNative(2));
    const auto session = world.loadNative(2);
    ASSERT_NE(session, nullptr);
    const fs::path folder = g.saves.path() / "GAME2.d";
    fs::remove(folder / "LISTS.FLX");
    // No game list knows EXTRA.IFF, so its turning up in the new save shows that the level copies
    // are gathered from the state folder itself.
    fs::copy_file(folder / "SECOND.IFF", folder / "EXTRA.IFF");
    // This entry is added after LISTS.FLX is gone. It must still reach the new file, which shows
    // that the log is written from the World and needs no stored list as its base.
    session->world->logEntries.setValue(std::vector<std::string>{"NEW"}, "FRESH");
    const auto file = session->world->saveNative(5);
    ASSERT_TRUE(file) << session->world->warnings.back();
    const auto copies = levelCopies(*file);
    EXPECT_TRUE(copies.contains("EXTRA.IFF"));
    EXPECT_EQ(copies.at("EXTRA.IFF"), copies.at("SECOND.IFF"));
    const auto restored = session->world->loadNative(5);
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->world->logEntries.keys(), std::vector<std::string>{"FRESH"});
}

// The start state's "CHAOS.IFF" only lends its player record to a level that has none: without it a game still
// saves, and its player is as the level copy has it.
TEST(NativeSaveTest, AStartStateWithoutChaosStillSaves) {
    SavableGame g;
    g.makeBusy();
    g.world->keyboardCaptured = false;
    // Removed only after the game was built, so just the save meets the gap. A missing CHAOS.IFF
    // passes without a warning, whereas one that can't be read as a level copy makes the save
    // fail.
    fs::remove(g.env.gamedat / "CHAOS.IFF");
    const auto file = g.world->saveNative(1);
    ASSERT_TRUE(file) << g.world->warnings.back();
    EXPECT_TRUE(g.world->warnings.empty());
    const auto session = g.world->loadNative(1);
    ASSERT_NE(session, nullptr);
    EXPECT_TRUE(session->world->figures.contains("GUARD1"));
}
