/*
 * Checks the file of named lists, in which each list is one entry of a flex file holding its items
 * as text. fromLists turns lists into entries and encode() into bytes; parse and lists() go the
 * other way. Items are separated by white space, and the last comma of an item parts its key from
 * its number. Most tests make the whole trip, and withText feeds raw text to lists() to reach
 * forms the writer would not produce.
 */
#include <gtest/gtest.h>

#include "core/data/Flex.hpp"
#include "core/save/Lists.hpp"
#include "core/save/SaveBytes.hpp"
#include "tests/support/ErrorText.hpp"

using namespace tarnveil;
using tarnveil::fixtures::errorOf;

namespace {

// Makes a file of one list straight from its text, passing by the writer. The name goes into a
// field of 13 bytes filled up with zeros.
Lists withText(const std::string& text, const std::string& name = "L") {
    return Lists{SaveFlex::create(byteView(SaveFlex::plainComment), 21,
                                  {{latin1Bytes(text), zeroPadded(latin1Bytes(name), 13)}})};
}

} // namespace

TEST(ListsTest, BuildsAndReadsLists) {
    const std::vector<LogList> lists{{"DIARY", {{"a", 1}, {"b", 2}}}, {"EMPTY", {}}, {"FOURTEEN_CHARS", {{"x", -3}}}};
    const Lists built = Lists::fromLists(lists);
    EXPECT_EQ(built.flex.esz, 21);
    EXPECT_EQ(built.flex.entries[0].data, latin1Bytes("a,1 b,2 "));
    EXPECT_TRUE(built.flex.entries[1].data.empty());
    // Fourteen characters lose the last one. The 13 left fill the field without a NUL, so a reader
    // must stop at the field's end.
    EXPECT_EQ(built.flex.entries[2].tail, latin1Bytes("FOURTEEN_CHAR"));

    const Bytes file = built.encode();
    EXPECT_EQ(cString(0, 80, file), "(C) 1994 Halvek Studios Inc.");
    const Lists back = Lists::parse(file);
    EXPECT_EQ(back.encode(), file);
    std::vector<LogList> expected = lists;
    expected[2].name = "FOURTEEN_CHAR";
    EXPECT_EQ(back.lists(), expected);

    // The general flex reader has to see the same names and bytes.
    const Flex general(file);
    EXPECT_EQ(general.entries()[0].name, "DIARY");
    EXPECT_EQ(general.bytes(general.entries()[2]), latin1Bytes("x,-3 "));
}

TEST(ListsTest, ItemPieces) {
    const auto items = withText("  a,b,7\r\n,7\t\tk,+5 \x0bz,-0 ").lists().at(0).items;
    // The last comma counts, so a,b,7 has the key a,b, and a lone ,7 has an empty key. Runs of
    // white space, the vertical tab included, separate only once.
    EXPECT_EQ(items, (std::vector<LogItem>{{"a,b", 7}, {"", 7}, {"k", 5}, {"z", 0}}));
    for (const std::string bad : {"nocomma", "a,", "a,1x", "a,+", "a,99999999999999999999"}) {
        // The message quotes the faulty piece alone, not the good item before it. The last case
        // has twenty digits, more than 64 bits can hold.
        EXPECT_EQ(errorOf([&] { withText("ok,1 " + bad).lists(); }), "bad list item " + bad);
    }
}

TEST(ListsTest, TemplateLendsItsHeader) {
    SaveFlex templ = SaveFlex::create(byteView(std::string("Template comment")), 21, {});
    // Byte 90 lies behind the 80 bytes of the comment, so the test shows that the rest of the
    // header is taken over too.
    templ.hdr[90] = 0x42;
    const Lists base = Lists::parse(templ.encode());
    const Lists built = Lists::fromLists({{"NEW", {{"k", 1}}}}, &base);
    const Bytes file = built.encode();
    EXPECT_EQ(cString(0, 80, file), "Template comment");
    EXPECT_EQ(file[90], 0x42);
    EXPECT_EQ(Lists::parse(file).lists(), (std::vector<LogList>{{"NEW", {{"k", 1}}}}));
}

TEST(ListsTest, EveryKeyTheLogCanHoldReadsBack) {
    struct Case {
        const char* what;
        std::string key;
    };
    for (const Case& c : {Case{"one space", "MET GUARD"}, Case{"several spaces", "MET  THE   GUARD"},
                          Case{"a comma", "A,B"}, Case{"a trailing space", "GUARD "}, Case{"a leading space", " GUARD"},
                          Case{"an empty key", ""}, Case{"only spaces", "   "}, Case{"other white space", "A\tB\r\nC\vD\fE"},
                          Case{"what looks like two items", "A,1 B"}, Case{"a percent sign", "100%"},
                          Case{"an escape written as text", "%s"}, Case{"percent before white space", "% %%s"}}) {
        // White space ends an item, so a key containing it has to be written in another form, and
        // a key that already looks like that form must still come back as itself. The items on
        // either side show whether a key has spilled into its neighbours.
        const std::vector<LogList> lists{{"DIARY", {{"FIRST", 1}, {c.key, -7}, {"LAST", 3}}}};
        EXPECT_EQ(Lists::parse(Lists::fromLists(lists).encode()).lists(), lists) << c.what;
    }
}

TEST(ListsTest, TheGamesOwnLayoutReadsAsBefore) {
    // Keys without white space are written as they are, and the game's files read as they always did.
    EXPECT_EQ(Lists::fromLists({{"L", {{"MET_GUARD", 5}, {"A,B", 7}, {"100%", 9}}}}).flex.entries[0].data,
              latin1Bytes("MET_GUARD,5 A,B,7 100%,9 "));
    // A percent sign that starts no escape is read as it stands.
    EXPECT_EQ(withText("MET_GUARD,5 A,B,7\r\n100%,9\t%P,3  %,4 ").lists().at(0).items,
              (std::vector<LogItem>{{"MET_GUARD", 5}, {"A,B", 7}, {"100%", 9}, {"%P", 3}, {"%", 4}}));
}
