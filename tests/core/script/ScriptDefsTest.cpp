/*
 * Writes DEFINES.DEF and VARS.DEF text into a temporary game folder, has ScriptDefs read it, and
 * compares the finished maps whole. A line that must be dropped is therefore checked by its
 * absence from the expected map. Constants are read before variables, since a variable may take
 * its start value from a constant.
 */
#include <gtest/gtest.h>

#include "core/script/ScriptDefs.hpp"
#include "demo/TempGameFolder.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

ScriptDefs load(const std::string& defines, const std::string& vars) {
    TempGameFolder tmp;
    tmp.writeText("SCRIPT/DEFINES.DEF", defines);
    tmp.writeText("SCRIPT/VARS.DEF", vars);
    return ScriptDefs(tmp.folder());
}

using Map = std::map<std::string, std::int64_t, std::less<>>;

} // namespace

TEST(ScriptDefsTest, Constants) {
    const ScriptDefs defs = load("_MAX_HP 250 // hit points\n"
                                 "  _NEG\t-3\r\n"
                                 "_BAD x\nMAX 5\n_ALONE\n_TIGHT7\n"
                                 "_Twice 1\n_TWICE 2\n"
                                 "_BIG 9\n_BIG 12345678901234567890\n"
                                 "_MIN -9223372036854775808xyz\n"
                                 "_CAF\xC9 4\n",
                                 "");
    // Keys are lower-cased, Latin-1 letters included, and the later _TWICE wins. _BIG is absent
    // because its second value overflows 64 bits, which also discards the earlier 9.
    EXPECT_EQ(defs.consts, (Map{{"_max_hp", 250}, {"_neg", -3}, {"_twice", 2}, {"_min", INT64_MIN}, {"_caf\xE9", 4}}));
    EXPECT_EQ(defs.nextCallID, 0);
}

TEST(ScriptDefsTest, VariablesAfterConstants) {
    const ScriptDefs defs = load("_MAX_HP 250\n",
                                 "_HEALTH = _MAX_HP\n_COUNT=7\n_X = 12abc\n_Y 5\n_Z = \n_UNKNOWN = _NOPE\n"
                                 "_N =\t-4 trailing\n_count = 8\r\n_HUGE = 99999999999999999999\n");
    // _Y lacks the = and _Z a value, so neither is stored; 12abc, an unknown name and an
    // overflowing number are stored as 0.
    EXPECT_EQ(defs.vars, (Map{{"_health", 250}, {"_count", 8}, {"_x", 0}, {"_unknown", 0}, {"_n", -4}, {"_huge", 0}}));
}

TEST(ScriptDefsTest, MissingFiles) {
    TempGameFolder tmp;
    tmp.writeText("SCRIPT/DEFINES.DEF", "");
    try {
        ScriptDefs defs(tmp.folder());
        FAIL() << "expected a FormatError";
    } catch (const FormatError& e) {
        EXPECT_EQ(std::string(e.what()), "SCRIPT/VARS.DEF not found in " + tmp.path().string());
    }
}
