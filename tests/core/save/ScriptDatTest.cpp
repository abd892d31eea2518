/*
 * Checks SCRIPT.DAT in both directions: parsing into slots, tables and kernel fields, and encoding
 * back. A sample file from the fixture writers serves as the good case, and the error tests damage
 * one table of it at a time. The file has 210 entries, ten for tables and then two for each of 100
 * slots. Class names are a separate input, read from the game's executable and handed to parse.
 */
#include <gtest/gtest.h>


#include "core/data/Flex.hpp"
#include "core/save/SaveBytes.hpp"
#include "core/save/ScriptDat.hpp"
#include "demo/GameExeWriter.hpp"
#include "demo/KernelSlotWriter.hpp"
#include "demo/TempGameFolder.hpp"
#include "tests/support/ErrorText.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

// The kernel slots come first and the template slots after them; together they fill slots 0 to 11,
// so slot 12 is the first free one.
Bytes sampleFile() {
    std::vector<Slot> slots = kernelSlots();
    for (Slot& s : templateSlots()) slots.push_back(std::move(s));
    return scriptDat(std::move(slots)).encode();
}


} // namespace

TEST(ScriptDatTest, ParsesFieldsAndEncodesBackUnchanged) {
    const Bytes file = sampleFile();
    const ScriptDat s = ScriptDat::parse(file);
    EXPECT_EQ(s.ident, "Defines=1F Id=TARNVEIL");
    // The number behind Defines= is hexadecimal: 1F is 31.
    EXPECT_EQ(s.defines(), std::make_pair(std::int64_t{31}, std::string("TARNVEIL")));
    ASSERT_EQ(s.slots.size(), 12u);
    EXPECT_EQ(s.slots[0].vtable(), 0x9AA6);
    EXPECT_EQ(s.slots[11].index, 11);
    EXPECT_EQ(s.sizes[10], 3746);
    EXPECT_EQ(s.activeList.size(), 12u);
    EXPECT_EQ(s.classCounts.size(), 32u);
    EXPECT_EQ(s.namePtrs[0], std::make_pair(std::uint16_t{0x9A98}, std::uint16_t{0x1000}));
    EXPECT_EQ(s.kernelFields(), (std::map<std::string, std::int64_t>{{"slot_count", 100},
                                                                      {"live_tasks", 12},
                                                                      {"scan_cursor", 0},
                                                                      {"pit_divisor", 0x4DAE},
                                                                      {"tick_accum", 0},
                                                                      {"active_list_count", 12}}));
    EXPECT_EQ(s.slot(6)->kind(), SlotKind::task);
    // A free slot gives a null pointer, so callers have to check before they use the result.
    EXPECT_EQ(s.slot(50), nullptr);
    EXPECT_EQ(s.encode(), file);

    // The same bytes read by the general container reader, as a check that does not depend on
    // ScriptDat. Slot n has its records a and b in entries 10 + 2n and 11 + 2n, so slot 10 uses
    // entries 30 and 31, and slot 99 ends the file at entry 209.
    const Flex general(file);
    ASSERT_EQ(general.entries().size(), 210u);
    EXPECT_EQ(general.bytes(general.entries()[10 + 2 * 10]), s.slot(10)->a);
    EXPECT_EQ(general.bytes(general.entries()[11 + 2 * 10]), s.slot(10)->b);
}

TEST(ScriptDatTest, EmptySlotsAndIgnoredEntries) {
    std::vector<SaveFlexEntry> entries(210);
    entries[0].data = latin1Bytes("Defines=0 Id=X");
    entries[2].data = {1, 0, 2, 0, 9}; // odd length: the last byte is not a value
    // The zero tables must have their full length or parsing fails: 100 sizes of 2 bytes here, 32
    // class counts in entry 6 and 100 pairs of 2-byte values in entry 7.
    entries[3].data = Bytes(200, 0);
    entries[6].data = Bytes(64, 0);
    entries[7].data = Bytes(400, 0);
    // Entries 8 and 9 are ignored when parsing, and the encoder writes them empty, as checked
    // below.
    entries[8].data = {1, 2, 3};
    entries[9].data = {4};
    SaveFlex flex = SaveFlex::create(byteView(SaveFlex::plainComment), 8, entries);
    const ScriptDat s = ScriptDat::parse(flex.encode());
    EXPECT_TRUE(s.slots.empty());
    EXPECT_EQ(s.activeList, (std::vector<std::uint16_t>{1, 2}));
    EXPECT_EQ(s.ident, "Defines=0 Id=X"); // no NUL stored: the whole entry

    const SaveFlex again = SaveFlex::parse(s.encode());
    ASSERT_EQ(again.entries.size(), 210u);
    EXPECT_TRUE(again.entries[8].data.empty());
    EXPECT_TRUE(again.entries[9].data.empty());
    // Encoding ends the ident with a NUL even though the parsed file had none, so this file does
    // not come back byte for byte.
    EXPECT_EQ(again.entries[0].data, latin1Bytes(std::string("Defines=0 Id=X") + '\0'));
    EXPECT_EQ(again.entries[2].data, (Bytes{1, 0, 2, 0}));
}

TEST(ScriptDatTest, GeometryAndTableErrors) {
    const SaveFlex good = SaveFlex::parse(sampleFile());
    // One entry fewer and one more than the 210 that parse insists on.
    for (std::size_t count : {209u, 211u}) {
        SaveFlex flex = good;
        flex.entries.resize(count);
        EXPECT_EQ(errorOf([&] { ScriptDat::parse(flex.encode()); }), "unexpected SCRIPT.DAT geometry") << count;
    }
    SaveFlex wide = good;
    // The entry count is right here; a different esz alone is enough to be refused.
    wide.esz = 12;
    EXPECT_EQ(errorOf([&] { ScriptDat::parse(wide.encode()); }), "unexpected SCRIPT.DAT geometry");
    // From an already parsed container, extra entries are fine and too few are not.
    SaveFlex more = good;
    more.entries.resize(211);
    EXPECT_EQ(ScriptDat::fromFlex(more).slots.size(), 12u);
    more.entries.resize(209);
    EXPECT_EQ(errorOf([&] { ScriptDat::fromFlex(more); }), "unexpected SCRIPT.DAT geometry");

    SaveFlex mismatch = good;
    // Sizes take 2 bytes each, so slot 7 is at byte 14. Its record a really has 85 bytes, and the
    // table must agree with it.
    patchLE(mismatch.entries[3].data, 2 * 7, 99, 2);
    EXPECT_EQ(errorOf([&] { ScriptDat::fromFlex(mismatch); }), "slot 7: size table 99 != object 85");
    SaveFlex freeButSized = good;
    // Slot 40 is free, so its size must be 0; a size without an object is an error too.
    patchLE(freeButSized.entries[3].data, 2 * 40, 4, 2);
    EXPECT_EQ(errorOf([&] { ScriptDat::fromFlex(freeButSized); }), "slot 40: size table 4 != object 0");

    SaveFlex shortSizes = good;
    // 198 bytes hold the sizes of slots 0 to 98, and the read for slot 99 starts just past the
    // end.
    shortSizes.entries[3].data.resize(198);
    EXPECT_EQ(errorOf([&] { ScriptDat::fromFlex(shortSizes); }), "read of 2 bytes at 198 outside 198-byte buffer");
    SaveFlex shortCounts = good;
    shortCounts.entries[6].data.resize(10);
    EXPECT_EQ(errorOf([&] { ScriptDat::fromFlex(shortCounts); }), "read of 2 bytes at 10 outside 10-byte buffer");
    SaveFlex shortPointers = good;
    // One byte short of 400: the second value of the last pair needs bytes 398 and 399.
    shortPointers.entries[7].data.resize(399);
    EXPECT_EQ(errorOf([&] { ScriptDat::fromFlex(shortPointers); }), "read of 2 bytes at 398 outside 399-byte buffer");
}

TEST(ScriptDatTest, ChangedSlotRewritesTheSizeTable) {
    ScriptDat s = ScriptDat::parse(sampleFile());
    // Only the record changes, not s.sizes. The encoder takes the sizes from the records
    // themselves, or the parse below would fail with a mismatch of 85 and 90.
    s.slot(7)->a.resize(90, 0xEE);
    s.slots.push_back(taskSlot(60, 0x6677, 77));
    const ScriptDat back = ScriptDat::parse(s.encode());
    EXPECT_EQ(back.sizes[7], 90);
    EXPECT_EQ(back.sizes[60], 68);
    EXPECT_EQ(back.slot(60)->serial(), 77u);
    EXPECT_EQ(back.slots.size(), 13u);
}

TEST(ScriptDatTest, EncodingRefusesSlotsOutsideTheTableOrGivenTwice) {
    // A slot outside the table has no entries to go to; two records for one slot would write one object under
    // the other's size.
    struct Case {
        std::int64_t index;
        const char* error;
    };
    // The sample fills slots 0 to 11, so 7 and 0 are duplicates, while 12 and 99, the first free
    // slot and the last of the table, are accepted.
    for (const Case& c : {Case{-1, "slot -1 outside the 100 kernel slots"}, Case{100, "slot 100 outside the 100 kernel slots"},
                          Case{70000, "slot 70000 outside the 100 kernel slots"}, Case{7, "slot 7 given twice"},
                          Case{0, "slot 0 given twice"}, Case{99, "no error"}, Case{12, "no error"}}) {
        // Parsed anew for each case, so that a slot added for one case cannot make the next one
        // fail.
        ScriptDat s = ScriptDat::parse(sampleFile());
        s.slots.push_back(taskSlot(c.index, 0x6677, 1));
        EXPECT_EQ(errorOf([&] { s.encode(); }), c.error) << c.index;
    }
}

TEST(ScriptDatTest, KernelFieldsAndDefinesEdges) {
    ScriptDat s = ScriptDat::parse(sampleFile());
    // Cut to 60 bytes, the block still holds pit_divisor but no longer active_list_count, which
    // then reads as 0 (it was 12) instead of raising an error.
    s.kernel.resize(60);
    const auto fields = s.kernelFields();
    EXPECT_EQ(fields.at("pit_divisor"), 0x4DAE);
    EXPECT_EQ(fields.at("tick_accum"), 0);
    EXPECT_EQ(fields.at("active_list_count"), 0);

    struct Case {
        const char* ident;
        std::optional<std::pair<std::int64_t, std::string>> defines;
    };
    // The text must start with Defines=, in that letter case, followed by at least one hexadecimal
    // digit, a space and Id=. Everything after the first Id= belongs to the name, so a second Id=
    // is kept as text, and an empty name is allowed.
    for (const Case& c : {Case{"Defines=1F Id=GAME", std::make_pair(31, "GAME")},
                          Case{"Defines=abc Id=", std::make_pair(0xABC, "")},
                          Case{"Defines=1F Id=A Id=B", std::make_pair(31, "A Id=B")},
                          Case{"Defines=1F", std::nullopt}, Case{"Defines= Id=X", std::nullopt},
                          Case{"Defines=1G Id=X", std::nullopt}, Case{"defines=1F Id=X", std::nullopt},
                          Case{"Id=X Defines=1F", std::nullopt}}) {
        s.ident = c.ident;
        EXPECT_EQ(s.defines(), c.defines) << c.ident;
    }
}

TEST(ScriptDatTest, ClassNamesFromTheExecutable) {
    // The planted name has 44 characters. Reading stops after 40, so the lookup of 0x0100 below
    // loses the final Text.
    const Bytes exe = gameExecutable({{0x0100, "ALongClassNameThatRunsOnPastFortyBytesOfText"}});
    const auto names = ClassNames::fromExe(exe);
    ASSERT_TRUE(names);
    EXPECT_EQ(names->name(0x9A98), "StdIntHandler");
    EXPECT_EQ(names->name(0x92B0), "ScriptProcess");
    EXPECT_EQ(names->name(0x0100), "ALongClassNameThatRunsOnPastFortyBytesOf");
    // Reads past the end of the file stop there.
    EXPECT_EQ(names->name(static_cast<std::int64_t>(exe.size())), "");

    Bytes other = exe;
    // One changed byte at the probe offset is enough for the whole executable to be refused, so no
    // names are read from a file with another layout.
    other[ClassNames::probeOffset] = 's';
    EXPECT_FALSE(ClassNames::fromExe(other));
    EXPECT_FALSE(ClassNames::fromExe(Bytes(1000, 0)));

    TempGameFolder game;
    EXPECT_FALSE(ClassNames::fromGame(game.folder())); // an empty TARNVEIL.EXE
    game.write("TARNVEIL.EXE", exe);
    EXPECT_TRUE(ClassNames::fromGame(game.folder()));
    // This folder has no executable at all, which also gives no names rather than an exception.
    TempGameFolder none(false);
    EXPECT_FALSE(ClassNames::fromGame(none.folder()));

    const ScriptDat s = ScriptDat::parse(sampleFile(), &*names);
    EXPECT_EQ(s.slots[5].className, "MusicHandler");
}
