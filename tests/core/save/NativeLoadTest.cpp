/*
 * Checks how a saved game in a numbered slot is loaded into a session. World::loadNative finds
 * GAMEn.IM1 in savesDir, has it unpacked into GAMEn.d and returns a new session, which it also
 * leaves in pendingLoad for the host; the running World goes on as it was. A failure returns null,
 * sets fileError and adds a warning, and it leaves an earlier folder and an earlier pending load
 * alone. SavedGame supplies the running World, the saves folder and the saved game, which each
 * test alters before packing it.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/data/GameFolder.hpp"
#include "core/figures/Missile.hpp"
#include "core/save/Im1.hpp"
#include "core/save/SaveBytes.hpp"
#include "tests/support/ErrorText.hpp"
#include "tests/support/FileText.hpp"
#include "tests/support/SavedGameFixture.hpp"
#include "tests/support/WorldFixture.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;
namespace fs = std::filesystem;

TEST(NativeLoadTest, NoSavesFolderOrNoSlotFile) {
    SavedGame g;
    World& world = *g.probe.world;
    // Tried twice to show that the same warning is listed once. savesDir is not set yet, which is
    // reported just like an empty slot.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(world.loadNative(5), nullptr);
    EXPECT_EQ(occurrences(world.warnings, "load: no save in slot 5"), 1);
    // The fields are whether a load failed, the slot, and the text for the player.
    EXPECT_EQ(world.fileError, (World::FileError{true, 5, "There is no saved game in this slot."}));

    world.savesDir = g.saves->path();
    // Cleared so that the next check sees an error set by the second call and not the one left
    // from the first.
    world.fileError.reset();
    EXPECT_EQ(world.loadNative(-2), nullptr);
    EXPECT_EQ(occurrences(world.warnings, "load: no save in slot -2"), 1);
    EXPECT_TRUE(world.fileError && world.fileError->load);
    EXPECT_EQ(world.pendingLoad, nullptr);
}

TEST(NativeLoadTest, ASlotLoadsIntoItsFolderAndWaitsForTheHost) {
    SavedGame g;
    World& world = *g.probe.world;
    world.savesDir = g.saves->path();
    g.saves->write("GAME2.IM1", g.im1());
    // One settings object is shared: the new World must hold this very pointer, so that a change
    // reaches both.
    const auto settings = std::make_shared<Settings>(40, 50, 20, false, std::nullopt, "G");
    world.configureSettings(settings);

    const auto session = world.loadNative(2);
    ASSERT_NE(session, nullptr);
    // The caller and pendingLoad hold the same session; nothing switches over to it here.
    EXPECT_EQ(world.pendingLoad, session);
    EXPECT_EQ(world.fileError, std::nullopt);
    const fs::path folder = g.saves->path() / "GAME2.d";
    EXPECT_EQ(session->world->stateDirectory, folder);
    EXPECT_EQ(session->origin, folder);
    EXPECT_EQ(session->world->savesDir, g.saves->path());
    EXPECT_EQ(session->world->settings, settings);
    EXPECT_EQ(session->world->level, "TITLE");
    EXPECT_TRUE(fs::exists(folder / "MISC.DAT"));
    // The slot's file and its folder are all there is, so any folder used on the way has been
    // renamed or removed.
    EXPECT_EQ(folderNames(g.saves->path()), (std::vector<std::string>{"GAME2.IM1", "GAME2.d"})) << "no folder left behind";
    EXPECT_EQ(world.level, "TITLE");
    EXPECT_EQ(world.stateDirectory, std::nullopt) << "the running World is unchanged";
}

TEST(NativeLoadTest, AFolderLeftFromAnEarlierLoadIsReplacedWhole) {
    SavedGame g;
    World& world = *g.probe.world;
    world.savesDir = g.saves->path();
    g.saves->write("GAME2.IM1", g.im1());
    // The saved game has no SECOND.IFF of its own. If files were only written over the old folder,
    // this one would remain and pass for a part of the new save.
    g.saves->write("GAME2.d/SECOND.IFF", latin1Bytes("an older copy"));
    g.saves->write("GAME2.d/MISC.DAT", latin1Bytes("old"));

    const auto session = world.loadNative(2);
    ASSERT_NE(session, nullptr);
    const auto files = folderNames(g.saves->path() / "GAME2.d");
    EXPECT_EQ(std::count(files.begin(), files.end(), "SECOND.IFF"), 0) << "nothing of the earlier save mixes in";
    EXPECT_EQ(readWholeFile(g.saves->path() / "GAME2.d" / "MISC.DAT"), g.files().at("MISC.DAT"));
    EXPECT_EQ(folderNames(g.saves->path()), (std::vector<std::string>{"GAME2.IM1", "GAME2.d"}));
}

TEST(NativeLoadTest, AFailedLoadLeavesTheFolderAndTheWorldAsTheyWere) {
    SavedGame g;
    World& world = *g.probe.world;
    world.savesDir = g.saves->path();
    // Set before im1() packs the save. The file itself is well formed, so unpacking works and the
    // failure comes later, while the session is built.
    g.save.level = "NOWHERE.IFF"; // restoring fails: no such level
    g.saves->write("GAME2.IM1", g.im1());
    g.saves->write("GAME2.d/KEEP.TXT", latin1Bytes("kept"));
    g.saves->write("GAME3.IM1", latin1Bytes("not a saved game"));
    // Stands for a load the host has not picked up yet; a failed one must not push it out.
    const auto earlier = std::make_shared<GameSession>(world.resources, "TITLE");
    world.pendingLoad = earlier;

    for (int i = 0; i < 2; ++i) EXPECT_EQ(world.loadNative(2), nullptr);
    EXPECT_EQ(occurrences(world.warnings, "load: slot 2: NOWHERE.IFF not found"), 1);
    EXPECT_EQ(world.fileError, (World::FileError{true, 2, "NOWHERE.IFF not found"}));
    EXPECT_EQ(world.pendingLoad, earlier);
    // The old folder still has its one file, so it may be replaced only after the new session has
    // been built.
    EXPECT_EQ(folderNames(g.saves->path() / "GAME2.d"), (std::vector<std::string>{"KEEP.TXT"}));

    // Here the bytes cannot even be unpacked. The message is left open, but slot and kind of error
    // are set as before.
    EXPECT_EQ(world.loadNative(3), nullptr);
    ASSERT_TRUE(world.fileError);
    EXPECT_TRUE(world.fileError->load);
    EXPECT_EQ(world.fileError->slot, 3);
    EXPECT_EQ(folderNames(g.saves->path()), (std::vector<std::string>{"GAME2.IM1", "GAME2.d", "GAME3.IM1"}))
        << "no unpacked folder stays behind";
}

TEST(NativeLoadTest, MoreFilesThanASavedGameHoldsAreRefusedBeforeAnyIsWritten) {
    // The game has the levels TITLE and SECOND: a saved game holds its five files and a copy of each, and may
    // bring as many copies of levels the game lacks.
    struct Case {
        std::vector<std::string> extra;
        const char* warning; // none: it loads
    };
    // The names have no level ending and their files are empty, so it is their number that is
    // refused.
    std::vector<std::string> many;
    for (int i = 0; i < 5000; ++i) many.push_back("EXTRA" + std::to_string(i));
    // Two extra files are just allowed, as the game has two levels; three are one too many.
    for (const Case& c : {Case{{}, nullptr}, Case{{"second.iff"}, nullptr}, Case{{"OLD.IFF", "NOTES.TXT"}, nullptr},
                          Case{{"OLD.IFF", "NOTES.TXT", "MORE.IFF"},
                               "load: slot 2: saved game holds 3 files that are not one of its members or a level of "
                               "this game (at most 2)"},
                          Case{many, "load: slot 2: saved game holds 5000 files that are not one of its members or a "
                                     "level of this game (at most 2)"}}) {
        SCOPED_TRACE(c.extra.size());
        SavedGame g;
        World& world = *g.probe.world;
        world.savesDir = g.saves->path();
        auto files = g.files();
        for (const std::string& name : c.extra)
            files[name] = name.ends_with(".iff") || name.ends_with(".IFF")
                              ? g.probe.resources->game().read("INITGAME/SECOND.IFF")
                              : Bytes{};
        g.saves->write("GAME2.IM1", Im1::pack(files));
        const auto session = world.loadNative(2);
        if (!c.warning) {
            // The text after << is evaluated only when the check fails. A load without trouble may
            // leave warnings empty, and back() needs at least one.
            EXPECT_NE(session, nullptr) << world.warnings.back();
            continue;
        }
        EXPECT_EQ(session, nullptr);
        EXPECT_EQ(world.warnings, std::vector<std::string>{c.warning});
        EXPECT_EQ(folderNames(g.saves->path()), std::vector<std::string>{"GAME2.IM1"}) << "nothing is written";
    }
}

// A saved game without one of its files is refused before anything is unpacked, naming the saved game the
// player chose: the slot's file, the folder given, or the saved game when no name came with the bytes.
TEST(NativeLoadTest, AMissingMemberIsReportedInTheSavedGameThePlayerChose) {
    for (const char* member : {"SCRIPT.DAT", "MISC.DAT", "SOUNDS.DEF"}) {
        SCOPED_TRACE(member);
        SavedGame g;
        World& world = *g.probe.world;
        world.savesDir = g.saves->path();
        auto files = g.files();
        // Erased from the map before packing, so the archive itself is sound and merely lacks one
        // member.
        files.erase(member);
        g.saves->write("GAME2.IM1", Im1::pack(files));
        const std::string file = (g.saves->path() / "GAME2.IM1").string();

        EXPECT_EQ(world.loadNative(2), nullptr);
        // The path is that of the slot's file, not of any folder used while loading.
        const std::string error = std::string(member) + " not found in " + file;
        EXPECT_EQ(world.warnings, std::vector<std::string>{"load: slot 2: " + error});
        EXPECT_EQ(world.fileError, (World::FileError{true, 2, error}));
        EXPECT_EQ(folderNames(g.saves->path()), std::vector<std::string>{"GAME2.IM1"}) << "nothing is unpacked";

        // Only bytes are passed here, so there is no file to name, and the target folder must not
        // appear either.
        EXPECT_EQ(errorOf([&] { GameSession::restoreSaved(g.probe.resources, Im1::pack(files), g.saves->path() / "X.d"); }),
                  std::string(member) + " not found in the saved game");
        EXPECT_EQ(folderNames(g.saves->path()), std::vector<std::string>{"GAME2.IM1"});

        const fs::path unpacked = g.write("GAME3.d");
        // The third way in reads a folder that is already unpacked, and the message names that
        // folder.
        fs::remove(unpacked / member);
        EXPECT_EQ(errorOf([&] { GameSession::fromNativeState(g.probe.resources, unpacked); }),
                  std::string(member) + " not found in " + unpacked.string());
    }
    // Members are known whatever their letter case.
    SavedGame g;
    World& world = *g.probe.world;
    world.savesDir = g.saves->path();
    auto files = g.files();
    // Copied under the new name first, as the bytes are gone once the old entry is erased.
    files["script.dat"] = files.at("SCRIPT.DAT");
    files.erase("SCRIPT.DAT");
    g.saves->write("GAME2.IM1", Im1::pack(files));
    EXPECT_NE(world.loadNative(2), nullptr) << world.warnings.back();
}

TEST(NativeLoadTest, RestoreSavedMakesTheFoldersItNeeds) {
    SavedGame g;
    // Neither Debug nor the folder inside it exists yet.
    const fs::path folder = g.saves->path() / "Debug" / "GAME9.d";
    const auto session = GameSession::restoreSaved(g.probe.resources, g.im1(), folder);
    EXPECT_EQ(session->world->stateDirectory, folder);
    EXPECT_EQ(folderNames(folder.parent_path()), (std::vector<std::string>{"GAME9.d"}));
    // Bytes that are no saved game throw instead of returning null; turning errors into warnings
    // is left to loadNative. The folder from the first call has to survive, as the checks below
    // show.
    EXPECT_THROW(GameSession::restoreSaved(g.probe.resources, latin1Bytes("junk"), folder), FormatError);
    EXPECT_TRUE(fs::exists(folder / "MISC.DAT"));
    EXPECT_EQ(folderNames(folder.parent_path()), (std::vector<std::string>{"GAME9.d"}));
}

// The game's own layout, every kind of record and kernel slot, through the load of a slot.
TEST(NativeLoadTest, TheOriginalLayoutLoads) {
    SavedGame g;
    ObjRecWriter hero = ObjRecWriter::player("KAI", "HERO");
    hero.locals[0] = 100;
    // add() gives the object number, which the records below store to point at the hero.
    const std::int64_t heroIndex = g.add(hero);
    ObjRecWriter walker = ObjRecWriter::figure("GUARD", "WALKER");
    // These are slot numbers. The processes in those slots are later looked up by their serials,
    // 301 and 303.
    walker.motionTask = 31;
    walker.aiTask = 33;
    walker.enemy = static_cast<std::uint16_t>(heroIndex);
    g.add(walker);
    ObjRecWriter lamp = ObjRecWriter::item("LAMP");
    lamp.holder = static_cast<std::uint16_t>(heroIndex);
    g.add(lamp);

    g.save.slots.push_back(taskSlot(30, 0x6677, 300)); // a plain wait
    Slot walk = taskSlot(31, 0x46F5, 301);
    // The NUL is added as a character, since a string made from a literal ends at the first NUL in
    // it.
    patchBytes(walk.a, 50, latin1Bytes(std::string("WALK") + '\0'));
    g.save.slots.push_back(walk);
    // Slot 32 belongs to the worker in slot 34, which lists it in l1 in turn. The 9 at offset 64
    // is the time left to wait.
    Slot owned = taskSlot(32, 0x6677, 302, {}, {}, 34); // a wait on another task
    patchLE(owned.a, 64, 9, 2);
    g.save.slots.push_back(owned);
    g.save.slots.push_back(procSlot(33, 303, g.proc("GUARD_AI")));
    Proc worker = g.proc("WORKER", 2);
    worker.l1 = {32};
    worker.locals = {1, 2, 3};
    g.save.slots.push_back(procSlot(34, 304, worker));
    // The two numbers in part b are object numbers, so they have to match the small game's order
    // of objects: 8 is GUARD1 and 10 the SWORD.
    Slot missile = taskSlot(35, 0x47A9, 305, {}, {});
    missile.b = Bytes(6, 0);
    patchLE(missile.b, 2, 8, 2);  // fired by GUARD1
    patchLE(missile.b, 4, 10, 2); // the SWORD
    patchLE(missile.a, 68, 1, 4);
    g.save.slots.push_back(missile);
    Slot ramp = taskSlot(36, 0x2EA0, 306);
    patchLE(ramp.a, 6, 0x10E, 2);
    // Pairs of offset and value, each stored in two bytes; their order here does not matter.
    for (const auto& [offset, value] : {std::pair{73, 10}, {77, 0}, {75, 50}, {79, 3}, {81, 2}})
        patchLE(ramp.a, offset, value, 2);
    g.save.slots.push_back(ramp);

    World& world = *g.probe.world;
    world.savesDir = g.saves->path();
    g.saves->write("GAME7.IM1", g.im1());
    const auto s = world.loadNative(7);
    ASSERT_NE(s, nullptr) << (world.warnings.empty() ? "" : world.warnings.back());
    const World& w = *s->world;
    const ScriptVM& vm = *s->vm;

    EXPECT_EQ(w.playerName(), "HERO");
    const Figure& f = **w.figures.find("WALKER");
    EXPECT_EQ(f.taskName, "WALK");
    // The record holds the hero's number, yet the enemy comes back as PLAYER, while the lamp's
    // owner below comes back as HERO.
    EXPECT_EQ(f.enemy, "PLAYER");
    // Slot 33 has become the process with serial 303, and the figure points to that same process.
    EXPECT_EQ(f.aiProc, vm.process(303));
    EXPECT_EQ((*w.items.find("LAMP"))->owner, "HERO");
    EXPECT_EQ(vm.process(300)->block->name, "TIMED");
    // A wait that belongs to a script process does not become a process of its own. Its 9 ticks
    // turn into the worker's wake time, so 302 is not found and 304 wakes at tick + 9.
    EXPECT_EQ(vm.process(302), nullptr);
    EXPECT_EQ(vm.process(304)->wake, vm.tick + 9);
    EXPECT_EQ(vm.process(304)->locals[2].asInt(), 3);
    // The item is replaced by a Missile under the same name, so a lookup of SWORD gives the flying
    // one.
    EXPECT_NE(std::dynamic_pointer_cast<Missile>(*w.items.find("SWORD")), nullptr);
    EXPECT_EQ(vm.process(305)->block->name, "MISSILE");
    EXPECT_EQ(vm.process(306)->block->name, "MODIFYVAREVERYNTH");
    // These are 303 and 304; the plain wait, the missile and the ramp are kernel tasks and are not
    // counted.
    EXPECT_EQ(w.resumed.size(), 2u) << "the script processes";
    // front() is evaluated only if the check fails, and then there is a warning to show.
    EXPECT_TRUE(w.warnings.empty()) << w.warnings.front();
}
