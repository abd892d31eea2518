/*
 * Pins down how text becomes the `entries` map from keys to part lists, with a table of single
 * lines first, then one multi-line text and raw Latin-1 bytes.
 */
#include <gtest/gtest.h>

#include "core/data/Bed.hpp"

using namespace tarnveil;

TEST(BedTest, LineCases) {
    struct Case {
        const char* line;
        const char* key;
        std::vector<std::string> parts; // checked only when the key is expected
        // When false, the whole map must stay empty, so `key` only documents the case and is not
        // compared.
        bool stored;
    };
    const Case cases[] = {
        {"REAL = BODY1+BODY2 ; main mesh", "REAL", {"BODY1", "BODY2"}, true},
        {"  SKEL=SK1", "SKEL", {"SK1"}, true},
        {"MOTN = A B", "MOTN", {"A"}, true},
        {"LIST = A++B", "LIST", {"A", "B"}, true},
        {"LIST = +", "LIST", {}, true},
        {"KEY =", "KEY", {}, false},
        {"= X", "", {}, false},
        {"KEY: = X", "KEY", {}, false},
        {"; comment", "", {}, false},
        {"SKIN=S1;x", "SKIN", {"S1"}, true},
        {"\tMOTN\t=\tWALK+RUN", "MOTN", {"WALK", "RUN"}, true},
    };
    for (const Case& c : cases) {
        const Bed bed = Bed::fromText(c.line);
        if (c.stored) {
            // A fatal check, so an empty map stops the test here before `at` can throw.
            ASSERT_EQ(bed.entries.size(), 1u) << c.line;
            EXPECT_EQ(bed.entries.at(c.key), c.parts) << c.line;
        } else {
            EXPECT_TRUE(bed.entries.empty()) << c.line;
        }
    }
}

TEST(BedTest, WholeFiles) {
    // CRLF, a lone CR, 0x0B and 0x85 each end a line here; the later LIST replaces OLD, while
    // lower-case list is a separate key.
    const Bed bed = Bed::fromText("LIST = OLD\r\nREAL = M1\r\n\r\nLIST = NEW\rlist = lower\x0bSKEL=S\x85MOTN=W");
    EXPECT_EQ(bed.entries.at("LIST"), std::vector<std::string>{"NEW"});
    EXPECT_EQ(bed.entries.at("list"), std::vector<std::string>{"lower"});
    EXPECT_EQ(bed.entries.at("REAL"), std::vector<std::string>{"M1"});
    EXPECT_EQ(bed.entries.at("SKEL"), std::vector<std::string>{"S"});
    EXPECT_EQ(bed.entries.at("MOTN"), std::vector<std::string>{"W"});

    const std::string latin = "NAME\xC9 = \xC9T\xC9";
    const Bed fromBytes = Bed::fromData(byteView(latin));
    EXPECT_EQ(fromBytes.entries.at("NAME\xC9"), std::vector<std::string>{"\xC9T\xC9"});
}
