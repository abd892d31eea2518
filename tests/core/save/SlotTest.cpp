/*
 * Checks how a single slot record is interpreted, and how block names are found in script text. A
 * slot's class comes from the first two bytes of record a, and that class decides whether the rest
 * is read as a task or as a script process. A process in turn holds a script name and a block
 * number, which the last test resolves against a script in a game folder.
 */
#include <gtest/gtest.h>


#include "core/save/SaveBytes.hpp"
#include "core/save/ScriptBlocks.hpp"
#include "core/save/Slot.hpp"
#include "demo/KernelSlotWriter.hpp"
#include "demo/TempGameFolder.hpp"
#include "tests/support/ErrorText.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {


} // namespace

TEST(SlotTest, ClassTable) {
    struct Case {
        std::uint16_t vtable;
        SlotKind kind;
        const char* note;
    };
    for (const Case& c : {Case{0x9AA6, SlotKind::handler, "StdIntHandler (FUN_1240_099f, 72 bytes)"},
                          Case{0x7381, SlotKind::handler, "Music handler (56 bytes)"},
                          Case{0x6677, SlotKind::task, "Wait task (68 bytes, type 0x102); owner = awaited task"},
                          Case{0x3031, SlotKind::proc, "script process (3746 bytes, type 0x10a, FUN_10c0_0840)"},
                          Case{0x307F, SlotKind::proc, "script process subclass (3754 bytes, type 0x10a)"},
                          Case{0x1234, SlotKind::unknown, "unknown class 0x1234"},
                          Case{0x00AB, SlotKind::unknown, "unknown class 0xab"}}) {
        // The record holds nothing but the two class bytes, low byte first, so kind and note must
        // come from the class value alone; the sizes quoted in a note are not measured from the
        // slot.
        Slot slot{1, leBytes(c.vtable, 2), {}, std::nullopt};
        EXPECT_EQ(slot.kind(), c.kind) << c.vtable;
        EXPECT_EQ(slot.note(), c.note);
    }
    for (SlotKind kind : {SlotKind::handler, SlotKind::task, SlotKind::proc, SlotKind::unknown})
        EXPECT_EQ(slotKindFromRawValue(rawValue(kind)), kind);
    EXPECT_EQ(rawValue(SlotKind::proc), "proc");
    // Raw values are matched by exact letter case.
    EXPECT_FALSE(slotKindFromRawValue("Proc"));
}

TEST(SlotTest, RecordAFieldsReadZeroWhenShort) {
    const Slot full = handlerSlot(3, 0x9A46, 0xA1B2C3D4);
    EXPECT_EQ(full.vtable(), 0x9A46);
    EXPECT_EQ(full.group(), 1);
    EXPECT_EQ(full.type(), 0x100);
    EXPECT_EQ(full.serial(), 0xA1B2C3D4u);
    // A single byte cannot hold the 16-bit class value, so the result is 0 and not 0x77.
    const Slot tiny{0, {0x77}, {}, std::nullopt};
    EXPECT_EQ(tiny.vtable(), 0);
    EXPECT_EQ(tiny.serial(), 0u);
    EXPECT_EQ(tiny.kind(), SlotKind::unknown);
    // A 56-byte device handler ends where the serial would start.
    EXPECT_EQ(handlerSlot(2, 0x8373, 9).serial(), 0u);
}

TEST(SlotTest, TaskLists) {
    const Slot wait = taskSlot(8, 0x6677, 12, {3, 4}, {5}, 9);
    EXPECT_EQ(wait.task(), (Slot::Task{{3, 4}, {5}, 9}));
    EXPECT_FALSE(wait.proc());

    Slot shortB = wait;
    // Record b holds the list values 3, 4 and 5 in 2 bytes each. Cut to 5 bytes it loses half of
    // the third one, at offset 4. Lists are strict here, unlike the fields above, which read 0
    // when short.
    shortB.b.resize(5);
    EXPECT_EQ(errorOf([&] { shortB.task(); }), "read of 2 bytes at 4 outside 5-byte buffer");
    Slot shortA = wait;
    shortA.a.resize(30);
    EXPECT_EQ(errorOf([&] { shortA.task(); }), "read of 2 bytes at 34 outside 30-byte buffer");
}

TEST(SlotTest, ProcessRecordRoundTrip) {
    const Proc proc = sampleProc("GUARD.SCR", 2);
    const Slot slot = procSlot(20, 55, proc);
    ASSERT_EQ(slot.kind(), SlotKind::proc);
    const auto decoded = slot.proc();
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, proc);
    EXPECT_EQ(decoded->script(), "GUARD.SCR");
    EXPECT_EQ(decoded->locals[1], 0xFFFFFFFFu);
    // encode() gives back record b only; record a is not part of it.
    EXPECT_EQ(decoded->encode(), slot.b);
    // Record B: 3 list values, 6 words, 13 name bytes, 2 words, 2 longs, 10 locals, count and 2 objects.
    EXPECT_EQ(slot.b.size(), 6u + 12 + 13 + 4 + 8 + 40 + 2 + 4);

    Slot longer = slot;
    // Bytes left over after decoding are an error, so a record that is longer than understood is
    // not silently shortened when saved again.
    longer.b.push_back(0);
    EXPECT_EQ(errorOf([&] { longer.proc(); }), "process record has 1 undecoded bytes");
    Slot cut = slot;
    // The list values, words and name take 6 + 12 + 13 = 31 bytes, so the read reported is that of
    // the word behind the name.
    cut.b.resize(30);
    EXPECT_EQ(errorOf([&] { cut.proc(); }), "read of 2 bytes at 31 outside 30-byte buffer");
    Slot noLocalsCount = slot;
    // The count of locals is one byte at offset 112 of record a, so a record of 112 bytes just
    // misses it.
    noLocalsCount.a.resize(112);
    EXPECT_EQ(errorOf([&] { noLocalsCount.proc(); }), "read of 1 bytes at 112 outside 112-byte buffer");
}

TEST(ScriptBlocksTest, ScannerMatchesTheReferencePattern) {
    // Expected names generated once with Python's re over the same texts.
    struct Case {
        std::string text;
        std::vector<std::string> names;
    };
    // A name follows {, [ or :, directly or after blanks, and may not start with a digit: the
    // colon in 10:30 yields nothing, while x9 is a name. Quoted text and // comments are skipped,
    // but a quote that is never closed hides nothing, and a single slash starts no comment. Bytes
    // above 0x7F, such as 0xE9, count as part of a name. Some openers without a name are listed as
    // #0.
    const std::vector<Case> cases{
        {"{ INIT\n  x = 1\n}\n", {"INIT"}},
        {"at 10:30 :LABEL\n", {"LABEL"}},
        {"\"{ NOTBLOCK\" { REAL }", {"REAL"}},
        {"// { COMMENT\n{ AFTER }", {"AFTER"}},
        {"[ ]\n[\tLIST\n", {"#0", "LIST"}},
        {":\n: x9\n9: 9 :9", {"#0", "x9"}},
        {"{ }\n{\t_x1 }", {"_x1"}},
        {"\"unterminated { OPEN", {"OPEN"}},
        {"caf\xE9 [\xE9t\xE9 { na\xEFve : \xB2x", {"\xE9t\xE9", "na\xEFve", "\xB2x"}},
        {"/ { SLASH\n/\"", {"SLASH"}},
        {"[a:b{c", {"a", "b", "c"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> names;
        for (const ScriptOpener& o : scanBlockOpeners(c.text)) names.push_back(o.name);
        EXPECT_EQ(names, c.names) << c.text;
    }
    const auto openers = scanBlockOpeners("x { A\n[ B");
    ASSERT_EQ(openers.size(), 2u);
    // The offset is that of the opening character, not of the name: { is at 2 and [ at 6, just
    // behind the line break at 5.
    EXPECT_EQ(openers[0], (ScriptOpener{2, '{', "A"}));
    EXPECT_EQ(openers[1], (ScriptOpener{6, '[', "B"}));
}

TEST(ScriptBlocksTest, BlockNamesFromTheGameFolder) {
    TempGameFolder game;
    game.writeText("SCRIPT/GUARD.SCR", "{ START\n}\n[ PATROL\n]\n:DONE\n");
    // The script is found although the letter case differs, and its names come back in the order
    // of the text.
    EXPECT_EQ(scriptBlocks("guard.scr", game.folder()), (std::vector<std::string>{"START", "PATROL", "DONE"}));
    EXPECT_TRUE(scriptBlocks("MISSING.SCR", game.folder()).empty());

    Proc proc = sampleProc("GUARD.SCR", 2);
    EXPECT_EQ(proc.blockName(game.folder()), "PATROL");
    // Block numbers count from 1, so with three names 0 and 4 are both out of range and give no
    // name, while 3 gives the last.
    proc.block = 0;
    EXPECT_FALSE(proc.blockName(game.folder()));
    proc.block = 4;
    EXPECT_FALSE(proc.blockName(game.folder()));
    proc.block = 3;
    EXPECT_EQ(proc.blockName(game.folder()), "DONE");
}
