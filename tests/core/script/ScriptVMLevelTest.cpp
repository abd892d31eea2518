/*
 * Exercises a level change: loading the scripts a level lists, ending the processes of the old
 * level, dropping its scripts and loading the next. The tests call the steps singly first and then
 * in the order a LOADLEVEL handler uses them. The delicate part is the process that asks for the
 * change, together with the callers waiting on it, since the handler still runs inside that
 * process while its own script goes away.
 */
#include <gtest/gtest.h>

#include "core/script/ScriptLibrary.hpp"
#include "tests/core/script/VMHarness.hpp"
#include "demo/ScriptDefsWriter.hpp"
#include "demo/TempGameFolder.hpp"

using namespace tarnveil;
using namespace tarnveil::vmtest;
using namespace tarnveil::fixtures;

namespace {

using Lines = std::vector<std::string>;

struct LevelGame {
    // Declared before library, so it is destroyed after it and the folder outlives the object
    // built from it.
    TempGameFolder folder;
    std::unique_ptr<ScriptLibrary> library;

    LevelGame() {
        ScriptDefsWriter().write(folder);
        writeScript(folder, "GLOBAL.SCP", "{GAME\nSUSPEND\n{CHANGER\n~0 = CALL SWITCHER\n:IDLE\nSUSPEND\nJUMP IDLE\n{KEEPER\nSUSPEND", ScriptSymbols());
        writeScript(folder, "CAVE.SCP",
                    "{CAVE_LOAD\nSUSPEND\n{SWITCHER\n~0 = CALL LEAF\nLOADLEVEL\nDEBUG \"after\"\n{LEAF\nWAIT 100",
                    ScriptSymbols());
        writeScript(folder, "HILL.SCP", "{HILL_LOAD\nSUSPEND", ScriptSymbols());
        // MISSING.scr is listed but not written, so each level load meets one absent script.
        writeLevelList(folder, "CAVE", {"GLOBAL.scr", "CAVE.scr", "MISSING.scr"});
        writeLevelList(folder, "HILL", {"GLOBAL.scr", "HILL.scr", "MISSING.scr"});
        library = std::make_unique<ScriptLibrary>(folder.folder());
    }
};

} // namespace

TEST(ScriptVMLevelTest, LoadLevelWarnsOnceForAMissingScript) {
    LevelGame game;
    VMHarness h;
    const auto files = h.vm->loadLevel("cave", *game.library);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0]->name, "GLOBAL.scr");
    EXPECT_TRUE(h.vm->blocks.count("CAVE_LOAD"));
    // Moves the clock to tick 1, so the stamps show which load spoke: the second loadLevel meets
    // the same missing file at tick 1 and adds no warning.
    h.vm->tickOnce();
    h.vm->unloadScripts();
    EXPECT_TRUE(h.vm->blocks.empty() && h.vm->files.empty() && h.vm->codes.empty());
    EXPECT_FALSE(h.vm->spawn("CAVE_LOAD"));
    h.vm->loadLevel("CAVE", *game.library);
    EXPECT_EQ(h.vm->warnings, (Lines{"tick 0: MISSING.scr: not found in <scripts>", "tick 1: unknown block 'CAVE_LOAD'"}));
    try {
        h.vm->loadLevel("moon", *game.library);
        FAIL() << "expected a FormatError";
    } catch (const FormatError& e) {
        EXPECT_EQ(std::string(e.what()), "SCRIPT/MOON.LVL not found in " + game.folder.path().string());
    }
}

TEST(ScriptVMLevelTest, KillLevelOwnedSparesTheCallersChain) {
    LevelGame game;
    VMHarness h;
    h.vm->loadLevel("CAVE", *game.library);
    const auto other = h.vm->spawn("GAME", {}, std::nullopt, true, std::string("global"));
    const auto changer = h.vm->spawn("CHANGER", {}, std::nullopt, true, std::string("global"));
    // CHANGER waits on SWITCHER, which waits on LEAF.
    const auto switcher = h.vm->process(3);
    const auto leaf = h.vm->process(4);
    ASSERT_TRUE(switcher && leaf);
    EXPECT_EQ(h.vm->callerChain(switcher), (std::vector<std::shared_ptr<ScriptProcess>>{switcher, changer}));
    EXPECT_EQ(h.vm->callerChain(other), (std::vector<std::shared_ptr<ScriptProcess>>{other}));

    // Ownership gives no protection here: GAME belongs to global and still ends along with LEAF,
    // which leaves the caller chain, CHANGER (2) and SWITCHER (3). The second argument spares one
    // more handle, but 999 names no process, so the count is 2.
    EXPECT_EQ(h.vm->killLevelOwned(switcher, std::int64_t{999}), 2);
    EXPECT_EQ(h.handles(), (std::vector<std::int64_t>{2, 3}));
    EXPECT_TRUE(other->done && leaf->done);
    EXPECT_TRUE(leaf->waiters.empty());
    EXPECT_TRUE(switcher->isWaiting()); // its wait is simply forgotten

    VMHarness all;
    all.vm->loadLevel("CAVE", *game.library);
    all.vm->spawn("GAME");
    const auto kept = all.vm->spawn("GAME");
    all.vm->spawn("KEEPER");
    // Without a caller there is no chain to spare, so the handle argument saves just one of the
    // three processes. The next call passes neither and ends that one too.
    EXPECT_EQ(all.vm->killLevelOwned(nullptr, kept->handle), 2);
    EXPECT_EQ(all.vm->killLevelOwned(nullptr, std::nullopt), 1);
    EXPECT_TRUE(all.vm->procs.map.empty());
}

TEST(ScriptVMLevelTest, LoadLevelStatementSequence) {
    LevelGame game;
    VMHarness h;
    // LOADLEVEL in the CAVE script's SWITCHER, which CHANGER of the global script called.
    h.engine->handlers["LOADLEVEL"] = [&](const std::vector<ScriptValue>&, ScriptProcess& p) {
        const auto caller = h.vm->process(p.handle);
        h.vm->killLevelOwned(caller, std::nullopt);
        h.vm->unloadScripts();
        h.vm->loadLevel("HILL", *game.library);
        h.vm->endUnloaded(caller);
    };
    h.vm->loadLevel("CAVE", *game.library);
    h.vm->spawn("GAME", {}, std::nullopt, true, std::string("global"));
    const auto changer = h.vm->spawn("CHANGER");
    h.vm->tickOnce();
    const auto switcher = h.vm->process(3);
    ASSERT_TRUE(switcher);
    const auto leaf = h.vm->process(4);
    // Ends LEAF by hand instead of running its 100 ticks, which frees SWITCHER to reach LOADLEVEL
    // in the next tick. The tick after that lets CHANGER go on to its IDLE loop.
    h.vm->finish(leaf);
    h.vm->tickOnce();
    h.vm->tickOnce();
    // SWITCHER (its script gone) ended after its LOADLEVEL; CHANGER (its script still loaded) survives;
    // GAME, though owned by "global", was not in the chain.
    EXPECT_TRUE(switcher->done);
    EXPECT_FALSE(changer->done);
    EXPECT_EQ(h.argsOf("DEBUG").size(), 0u);
    EXPECT_TRUE(h.vm->blocks.count("HILL_LOAD"));
    EXPECT_FALSE(h.vm->blocks.count("CAVE_LOAD"));
    EXPECT_EQ(h.handles(), (std::vector<std::int64_t>{2}));
}

TEST(ScriptVMLevelTest, EndUnloadedEndsLevelOwnedCallers) {
    LevelGame game;
    VMHarness h;
    h.vm->loadLevel("CAVE", *game.library);
    // A level-owned CAVE caller waits on a level-owned GLOBAL child.
    h.load("{OUTER\n~0 = CALL INNER\n{INNER\nWAIT 50", "CAVE2.scr");
    const auto outer = h.vm->spawn("OUTER", {}, std::nullopt, true);
    const auto inner = h.vm->process(2);
    ASSERT_TRUE(inner);
    h.vm->unloadScripts();
    h.vm->loadLevel("HILL", *game.library);
    h.vm->endUnloaded(nullptr); // a change no process asked for: no chain to end
    EXPECT_FALSE(inner->ended);
    EXPECT_FALSE(outer->done);
    // INNER stands for the process that asked for the change, so it is flagged as ended but not
    // yet finished, while OUTER, which waits on it, is finished at once.
    h.vm->endUnloaded(inner);
    EXPECT_TRUE(inner->ended);
    EXPECT_FALSE(inner->done);
    EXPECT_TRUE(outer->done);
}

TEST(ScriptVMLevelTest, EndUnloadedEndsOnlyProcessesOwnedExactlyByTheLevel) {
    // A caller and the process waiting on it, both of a script that the level change unloads.
    const std::vector<std::pair<std::string, bool>> owners = {{"level", true}, {"global", false}, {"LEVEL", false},
                                                               {"", false}};
    for (const auto& [owner, ends] : owners) {
        LevelGame game;
        VMHarness h;
        h.load("{OUTER\n~0 = CALL INNER\n{INNER\nWAIT 50", "CAVE2.scr");
        const auto outer = h.vm->spawn("OUTER", {}, std::nullopt, true);
        const auto inner = h.vm->process(2);
        ASSERT_TRUE(inner) << owner;
        // Set by hand after the start, so the owner text is all that differs between rounds; LEVEL
        // and the empty text show that the comparison is exact and minds case.
        outer->owner = owner;
        inner->owner = owner;
        h.vm->unloadScripts();
        h.vm->loadLevel("HILL", *game.library);
        h.vm->endUnloaded(inner);
        EXPECT_EQ(inner->ended, ends) << owner;
        EXPECT_FALSE(inner->done) << owner;
        EXPECT_EQ(outer->done, ends) << owner;
        // A finished process also leaves the table, so its handle finds nothing.
        EXPECT_EQ(h.vm->process(outer->handle) == nullptr, ends) << owner;
    }
}
