/*
 * Checks where script symbol names come from: built-in code tables, definition text, and four
 * definition files in a game folder. The tables need just a default-constructed ScriptSymbols,
 * while the folder constructor also fills the variable, define and sound lists. The parsing tests
 * call readNames directly, so they need no folder on disk.
 */
#include <gtest/gtest.h>

#include "core/script/ScriptSymbols.hpp"
#include "demo/TempGameFolder.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

std::vector<std::string> names(const std::string& text) { return ScriptSymbols::readNames(byteView(text)); }

} // namespace

TEST(ScriptSymbolsTest, CodeTables) {
    const ScriptSymbols symbols;
    EXPECT_EQ(symbols.statements.size(), 145u);
    EXPECT_EQ(symbols.functions.size(), 80u);
    EXPECT_EQ(symbols.statements.at(73), "IF");
    EXPECT_EQ(symbols.statements.at(14), "SUSPENDWHILE");
    EXPECT_EQ(symbols.statements.at(202), "MON_DESTROYOPTIONS");
    EXPECT_EQ(symbols.functions.at(5), "RANDOM");
    EXPECT_EQ(symbols.functions.at(80), "CREDITSSTATE");
    // The statement table has gaps, so a code must be looked up and not used as an index. The
    // function table has none: 80 entries with each of 1 to 80 present leave no room for another
    // code.
    for (int code : {32, 34, 48, 57, 64, 91, 96, 123, 128}) EXPECT_EQ(symbols.statements.count(code), 0u) << code;
    for (int code = 1; code <= 80; ++code) EXPECT_EQ(symbols.functions.count(code), 1u) << code;
}

TEST(ScriptSymbolsTest, DefinitionLines) {
    // Leading blanks are skipped and a name stops at the first character that cannot belong to it.
    // A line whose first character cannot start a name, like 3RD, gives nothing.
    EXPECT_EQ(names("// comment\n\n  NAME_A 12\n3RD\nname_b=4"), (std::vector<std::string>{"NAME_A", "name_b"}));
    EXPECT_EQ(names("ABC-DEF\n_X\n\tTABBED\n=no\n"), (std::vector<std::string>{"ABC", "_X", "TABBED"}));
    EXPECT_EQ(names("A\r\nB\r\nC"), names("A\nB\nC"));
    EXPECT_EQ(names("A\r\nB\r\nC"), (std::vector<std::string>{"A", "B", "C"}));
    // Every line end the reader honours, and Latin-1 letters inside names.
    EXPECT_EQ(names("A\x0B" "B\x0C" "C\x1C" "D\x1D" "E\x1E" "F\x85" "G\rcaf\xE9 z\nx\xD7y"),
              (std::vector<std::string>{"A", "B", "C", "D", "E", "F", "G", "caf\xE9", "x"}));
    EXPECT_TRUE(names("").empty());
    EXPECT_TRUE(names("\n\n").empty());
}

TEST(ScriptSymbolsTest, ReadsTheFourFiles) {
    TempGameFolder tmp;
    // Written in lower case because the lookup must ignore the case of file names.
    tmp.writeText("SCRIPT/vars.def", "_HEALTH = 5\n_SCORE = 0\n");
    tmp.writeText("SCRIPT/DEFINES.DEF", "_MAX 9\n");
    tmp.writeText("SCRIPT/SOUNDS.DEF", "BANG\nCRASH\n");
    tmp.writeText("SCRIPT/SOUNDS2.DEF", "WHOOSH\n");
    const ScriptSymbols symbols(tmp.folder());
    EXPECT_EQ(symbols.variables, (std::vector<std::string>{"_HEALTH", "_SCORE"}));
    EXPECT_EQ(symbols.defines, (std::vector<std::string>{"_MAX"}));
    EXPECT_EQ(symbols.sounds, (std::vector<std::string>{"BANG", "CRASH", "WHOOSH"}));
}

TEST(ScriptSymbolsTest, MissingFileNamesIt) {
    TempGameFolder tmp;
    // Empty definition files are accepted, so the absent fourth file alone causes the error.
    tmp.writeText("SCRIPT/VARS.DEF", "");
    tmp.writeText("SCRIPT/DEFINES.DEF", "");
    tmp.writeText("SCRIPT/SOUNDS.DEF", "");
    try {
        ScriptSymbols symbols(tmp.folder());
        FAIL() << "expected a FormatError";
    } catch (const FormatError& e) {
        EXPECT_EQ(std::string(e.what()), "SCRIPT/SOUNDS2.DEF not found in " + tmp.path().string());
    }
}
