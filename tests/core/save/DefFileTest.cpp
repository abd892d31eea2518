/*
 * Checks two ways of reading .DEF text into ordered DefItem lists: DefFile::parse for the saved
 * block form, and defaultVars for the declarations in a game folder's script/vars.def. The saved
 * form is strict, and a text with no readable block at its end fails with one fixed message. The
 * declarations are read leniently, with odd lines dropped or given the value 0.
 */
#include <gtest/gtest.h>

#include "core/save/DefFile.hpp"
#include "core/save/SaveBytes.hpp"
#include "demo/TempGameFolder.hpp"
#include "tests/support/ErrorText.hpp"

using namespace tarnveil;
using tarnveil::fixtures::errorOf;
using tarnveil::fixtures::TempGameFolder;

namespace {

std::string defFileError(const std::string& text) {
    return errorOf([&] { DefFile::parse(latin1Bytes(text)); });
}

std::vector<DefItem> varsOf(const std::string& text) {
    TempGameFolder tmp;
    tmp.writeText("script/vars.def", text);
    return defaultVars(tmp.folder());
}

} // namespace

TEST(DefFileTest, ParsesBlockAndKeepsHead) {
    const std::string text = "header { text\r\n{ VARS\r\n\t_SPEED = 3\r\n\t_DOORS = -12\r\n\t_SPEED = 9\r\n}\r\n";
    const DefFile def = DefFile::parse(latin1Bytes(text));
    EXPECT_EQ(def.head, latin1Bytes("header { text\r\n"));
    EXPECT_EQ(def.kind, "VARS");
    // Items keep file order and repeats, which encode needs to give back the same bytes. In
    // values() the last assignment wins, so _SPEED is 9 and not 3.
    EXPECT_EQ(def.items, (std::vector<DefItem>{{"_SPEED", 3}, {"_DOORS", -12}, {"_SPEED", 9}}));
    EXPECT_EQ(def.values(), (std::map<std::string, std::int64_t>{{"_SPEED", 9}, {"_DOORS", -12}}));
    EXPECT_EQ(def.encode(), latin1Bytes(text));
}

TEST(DefFileTest, BlockShapes) {
    const DefFile empty = DefFile::parse(latin1Bytes("{ SOUNDS\r\n}\r\n"));
    EXPECT_TRUE(empty.items.empty());
    EXPECT_TRUE(empty.head.empty());

    // The name ends at the spaced " = ", so an equals sign inside it survives. The two values are
    // the ends of the signed 64-bit range; one more than the upper end is refused below.
    const DefFile edges = DefFile::parse(
        latin1Bytes("{ K_1\r\n\ta=b = -9223372036854775808\r\n\t\xE9t\xE9 = 9223372036854775807\r\n}\r\n"));
    EXPECT_EQ(edges.items, (std::vector<DefItem>{{"a=b", INT64_MIN}, {"\xE9t\xE9", INT64_MAX}}));

    for (const std::string bad : {
             "{ VARS\r\n\tX = 1\r\n}\r\n ",            // anything after the block
             "{ VARS\r\n\tX = 1\r\n}\n",               // LF alone
             "{ VARS\n}\r\n",                           // kind ended by LF alone
             "{ VA-RS\r\n}\r\n",                        // kind not a word
             "{ VARS\r\n\tX = 9223372036854775808\r\n}\r\n", // beyond 64 bits
             "{ VARS\r\n\tX = +1\r\n}\r\n",
             "{ VARS\r\n\t = 1\r\n}\r\n",
             "{VARS\r\n}\r\n",
             "",
         })
        EXPECT_EQ(defFileError(bad), "not a saved .DEF file") << bad;

    // The first "{ " that starts a readable block wins; an unreadable one stays in the head.
    const DefFile later = DefFile::parse(latin1Bytes("{ bad stuff\r\n{ OK\r\n}\r\n"));
    // "bad stuff" is two words and so cannot be a kind, which pushes that line into the head.
    EXPECT_EQ(later.head, latin1Bytes("{ bad stuff\r\n"));
    EXPECT_EQ(later.kind, "OK");
}

TEST(DefFileTest, DefaultVarsFromTheGamesDeclarations) {
    // A name must begin with an underscore once leading blanks are gone, so "x = 5" is dropped.
    // CR, VT, FF, the bytes 1C to 1E and 85 end a line just as LF does. A missing, non-numeric or
    // too large value becomes 0, and upper-casing covers Latin-1 letters, turning E9 into C9.
    const auto vars = varsOf(
        "// variables\r\n_Speed\r\n  _x = -5 // remark\r\nx = 5\r\n\t_tab\t=\t7\n_cr=1\r_vt = 2\v_ff = 3\f"
        "_fs=4\x1c_gs=5\x1d_rs=6\x1e_nel=8\x85_big = 99999999999999999999\n_bad = z\n_caf\xE9 = 12\n_last = 4");
    EXPECT_EQ(vars, (std::vector<DefItem>{{"_SPEED", 0},
                                          {"_X", -5},
                                          {"_TAB", 7},
                                          {"_CR", 1},
                                          {"_VT", 2},
                                          {"_FF", 3},
                                          {"_FS", 4},
                                          {"_GS", 5},
                                          {"_RS", 6},
                                          {"_NEL", 8},
                                          {"_BIG", 0},
                                          {"_BAD", 0},
                                          {"_CAF\xC9", 12},
                                          {"_LAST", 4}}));
}

// A folder without the declarations is an error, not an empty list.
TEST(DefFileTest, DefaultVarsNeedsTheFile) {
    TempGameFolder tmp;
    EXPECT_EQ(errorOf([&] { defaultVars(tmp.folder()); }),
              "SCRIPT/VARS.DEF not found in " + tmp.path().string());
}
