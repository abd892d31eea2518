/*
 * Builds small game folders and checks what ScriptLibrary makes of their SCRIPT directory: decoded
 * scripts, lookup by name and level lists. The definition files have to be written first, as the
 * library cannot be built without them, and scripts are tokenised with the symbols of the same
 * writer so that their numbers match. Level lists are read on request and stand apart from the
 * scripts found.
 */
#include <gtest/gtest.h>

#include "core/script/ScriptLibrary.hpp"
#include "demo/ScriptDefsWriter.hpp"
#include "demo/ScriptTokenizer.hpp"
#include "demo/TempGameFolder.hpp"
#include "tests/support/ErrorText.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

TEST(ScriptLibraryTest, DecodesEveryScriptOnce) {
    TempGameFolder tmp;
    ScriptDefsWriter defs;
    defs.var("_HEALTH", "5");
    defs.write(tmp);
    writeScript(tmp, "GLOBAL.SCP", "{GAME\nWAIT _HEALTH", defs.symbols());
    writeScript(tmp, "level1.scp", "{L1_LOAD\nSUSPEND", defs.symbols());
    tmp.writeText("SCRIPT/NOTES.TXT", "not a script");

    const ScriptLibrary library(tmp.folder());
    ASSERT_EQ(library.scripts().size(), 2u);
    // The files end in .SCP, but scripts are listed under .scr with the case of the rest kept;
    // NOTES.TXT is passed over.
    EXPECT_EQ(library.scripts()[0]->name, "GLOBAL.scr");
    EXPECT_EQ(library.scripts()[1]->name, "level1.scr");
    EXPECT_EQ(library.scripts()[0]->text, "{GAME\nWAIT _HEALTH");
    for (const char* name : {"global.SCR", "GLOBAL.SCR", "GLOBAL.scr"})
        EXPECT_EQ(library.script(name), library.scripts()[0]) << name;
    EXPECT_EQ(library.script("LEVEL1.SCR"), library.scripts()[1]);
    EXPECT_EQ(library.script("missing.scr"), nullptr);
}

TEST(ScriptLibraryTest, OfTwoScriptsWithOneKeyTheLaterWins) {
    TempGameFolder tmp;
    ScriptDefsWriter defs;
    defs.write(tmp);
    // The two names differ only in case, so the folder has to hold them as separate files.
    writeScript(tmp, "CAVE.SCP", "{FIRST\nSUSPEND", defs.symbols());
    writeScript(tmp, "cave.scp", "{SECOND\nSUSPEND", defs.symbols());
    const ScriptLibrary library(tmp.folder());
    ASSERT_EQ(library.scripts().size(), 2u);
    EXPECT_EQ(library.scripts()[0]->name, "CAVE.scr"); // listed in character-code order
    EXPECT_EQ(library.scripts()[1]->name, "cave.scr");
    // Both stay in the list, but lookup ignores case and so leads to one of them.
    for (const char* name : {"cave.scr", "CAVE.SCR"}) EXPECT_EQ(library.script(name), library.scripts()[1]) << name;
}

TEST(ScriptLibraryTest, LevelLists) {
    TempGameFolder tmp;
    ScriptDefsWriter().write(tmp);
    tmp.writeText("SCRIPT/title.lvl",
                  "GLOBAL.SCR\n  level1.scr  // the first level\r\n// comment.scr\n\nREADME.TXT\n\xA0x.Scr\xA0");
    const ScriptLibrary library(tmp.folder());
    EXPECT_TRUE(library.scripts().empty());
    // Comments, empty lines and names other than .scr are skipped, and no-break spaces (A0) are
    // trimmed like blanks. The listed scripts need not exist: this folder has none.
    EXPECT_EQ(library.levelScripts("title"), (std::vector<std::string>{"GLOBAL.SCR", "level1.scr", "x.Scr"}));
    // The message names the file in capitals, however the level was asked for.
    EXPECT_EQ(errorOf([&] { library.levelScripts("cave"); }), "SCRIPT/CAVE.LVL not found in " + tmp.path().string());
}

TEST(ScriptLibraryTest, FixtureLevelListReadsBack) {
    TempGameFolder tmp;
    ScriptDefsWriter().write(tmp);
    writeLevelList(tmp, "Cave", {"GLOBAL.scr", "CAVE.scr", "GLOBAL.scr"});
    // Order and duplicates survive, so GLOBAL.scr comes back twice.
    EXPECT_EQ(ScriptLibrary(tmp.folder()).levelScripts("CAVE"),
              (std::vector<std::string>{"GLOBAL.scr", "CAVE.scr", "GLOBAL.scr"}));
}

TEST(ScriptLibraryTest, MissingDefinitionsStopTheBuild) {
    TempGameFolder tmp;
    tmp.writeText("SCRIPT/VARS.DEF", "");
    // The constructor itself throws, so it runs inside the lambda, where errorOf can catch the
    // error.
    EXPECT_EQ(errorOf([&] { ScriptLibrary library(tmp.folder()); }),
              "SCRIPT/DEFINES.DEF not found in " + tmp.path().string());
}
