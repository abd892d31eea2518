/*
 * Checks packing named members and an optional picture into an .IM1, and unpacking them to memory
 * or to a folder. An .IM1 is a Flex archive: a 128-byte header, a table of fixed-size entries,
 * then the data. Entry 0 belongs to the picture and the members follow from entry 1. Files that
 * Im1::pack would not write are built directly with SaveFlex.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/data/Flex.hpp"
#include "core/data/GameFolder.hpp"
#include "core/save/Im1.hpp"
#include "core/save/SaveBytes.hpp"
#include "demo/TempGameFolder.hpp"
#include "tests/support/ErrorText.hpp"

using namespace tarnveil;
using tarnveil::fixtures::errorOf;
using tarnveil::fixtures::TempGameFolder;
namespace fs = std::filesystem;

namespace {


// An .IM1 whose one member record is written by hand.
Bytes withMember(const std::string& name, std::uint8_t flag, std::uint32_t original, Bytes data) {
    // The tail follows an entry's 8 bytes of offset and size: a 4-byte original size, a flag byte,
    // then the name. With 24-byte entries 16 bytes are left for it. The empty first entry fills
    // the picture's place, so the member lands at entry 1.
    Bytes tail = leBytes(original, 4);
    tail.push_back(flag);
    tail.insert(tail.end(), name.begin(), name.end());
    return SaveFlex::create(byteView(SaveFlex::plainComment), 24, {{}, {std::move(data), tail}}).encode();
}

} // namespace

TEST(Im1Test, EmptyFileWithoutPicture) {
    const Bytes file = Im1::pack({});
    // 142 is the 128-byte header plus one 14-byte entry, since the picture's entry is written even
    // without a picture. The 14 bytes are 8 for offset and size, 4 for the original size, 1 for
    // the flag and 1 for an empty name's field.
    ASSERT_EQ(file.size(), 142u);
    EXPECT_EQ(cString(0, 80, file), "(C) 1994 Halvek Studios Inc.");
    EXPECT_EQ(readU32LE(84, file), 1u);
    // Offset 84 holds the number of entries and offset 96 the size of one entry.
    EXPECT_EQ(readU32LE(96, file), 14u);
    EXPECT_EQ(Bytes(file.begin() + 128, file.end()), Bytes(14, 0));
    const Im1::Unpacked out = Im1::unpack(file);
    EXPECT_TRUE(out.files.empty());
    EXPECT_TRUE(out.thumbnail.empty());
}

TEST(Im1Test, MembersInNameOrderPictureStoredLast) {
    const Bytes picture(300, 0x90);
    const std::map<std::string, Bytes> files{{"SCRIPT.DAT", {1, 2, 3}}, {"MISC.DAT", {4, 5}}, {"A", {}}};
    const Bytes file = Im1::pack(files, picture);

    EXPECT_EQ(cString(0, 80, file), Im1::comment);
    EXPECT_EQ(Im1::comment.size(), 62u);
    EXPECT_EQ(readU32LE(96, file), 24u); // 14 + the length of "SCRIPT.DAT"

    const Im1::Listing listing = Im1::entries(file);
    ASSERT_EQ(listing.entries.size(), 3u);
    EXPECT_EQ(listing.entries[0].name, "A");
    EXPECT_EQ(listing.entries[1].name, "MISC.DAT");
    EXPECT_EQ(listing.entries[2], (Im1Entry{"SCRIPT.DAT", 0, 3, {1, 2, 3}}));
    EXPECT_EQ(listing.flex.entries[2].tail.size(), 16u); // u32 size, flag, an 11-byte name field
    EXPECT_EQ(listing.thumbnail, picture);
    // The order lists entries by where their data lies: the two filled members first, then the
    // picture of entry 0.
    EXPECT_EQ(listing.flex.order, (std::vector<std::int64_t>{2, 3, 0})); // entry 1 "A" has no data

    // The general reader sees the same entries.
    const Flex general(file);
    ASSERT_EQ(general.entries().size(), 4u);
    EXPECT_EQ(general.bytes(general.entries()[0]), picture);
    EXPECT_EQ(general.bytes(general.entries()[3]), (Bytes{1, 2, 3}));
    // The picture is the last data in the file, so its offset is the file size less its 300 bytes.
    EXPECT_EQ(general.entries()[0].offset, static_cast<std::int64_t>(file.size() - picture.size()));

    const Im1::Unpacked out = Im1::unpack(file);
    EXPECT_EQ(out.files, files);
    EXPECT_EQ(out.names, (std::vector<std::string>{"A", "MISC.DAT", "SCRIPT.DAT"}));
    EXPECT_EQ(out.thumbnail, picture);
    // Parsed and encoded again, a file comes back the same (an empty member's stored offset aside).
    const Bytes noEmpty = Im1::pack({{"SCRIPT.DAT", {1, 2, 3}}, {"MISC.DAT", {4, 5}}}, picture);
    EXPECT_EQ(SaveFlex::parse(noEmpty).encode(), noEmpty);
}

TEST(Im1Test, MembersLieAtTheSameOffsetsWithOrWithoutPicture) {
    const std::map<std::string, Bytes> files{{"SCRIPT.DAT", {1, 2, 3}}, {"MISC.DAT", {4, 5}}, {"A", {}}};
    const Bytes with = Im1::pack(files, Bytes(300, 0x90));
    const Bytes without = Im1::pack(files);
    // Four entries, the picture's included, put the data at 128 + 96 = 224. "A" has no bytes, so
    // it shares 224 with MISC.DAT, whose two bytes move SCRIPT.DAT to 226.
    const std::int64_t dataStart = 128 + 4 * 24;
    const std::vector<std::int64_t> offsets{dataStart, dataStart, dataStart + 2}; // "A" (empty), then the others
    for (std::int64_t i = 1; i <= 3; ++i) {
        EXPECT_EQ(readU32LE(128 + 24 * i, with), offsets[static_cast<std::size_t>(i - 1)]) << i;
        EXPECT_EQ(readU32LE(128 + 24 * i, without), offsets[static_cast<std::size_t>(i - 1)]) << i;
    }
    // The comparison starts after entry 0, the one entry that differs because it holds the
    // picture's own offset and size.
    EXPECT_EQ(Bytes(without.begin() + 128 + 24, without.end()),
              Bytes(with.begin() + 128 + 24, with.end() - 300)); // the same members, the picture behind them
    EXPECT_EQ(Im1::unpack(without).files, files);
}

TEST(Im1Test, MemberErrors) {
    // An archive without even the picture's entry is refused, unlike the one-entry file that
    // pack({}) writes.
    EXPECT_EQ(errorOf([] { Im1::unpack(SaveFlex::create(byteView(SaveFlex::plainComment), 14, {}).encode()); }),
              "empty .IM1");
    // Both sizes are 2 here, so the flag alone causes the refusal.
    EXPECT_EQ(errorOf([] { Im1::unpack(withMember("MISC.DAT", 1, 2, {1, 2})); }),
              "compressed .IM1 member (codec 11c8:0837 not implemented)");
    EXPECT_EQ(errorOf([] { Im1::unpack(withMember("MISC.DAT", 0, 5, {1, 2})); }),
              "MISC.DAT: stored size 2 != original size 5");
    // A 12-byte entry leaves a 4-byte tail, enough for the original size but not for the flag at
    // offset 4.
    const Bytes shortRecords = SaveFlex::create(byteView(SaveFlex::plainComment), 12, {{}, {{1}, {1, 0, 0, 0}}}).encode();
    EXPECT_EQ(errorOf([&] { Im1::entries(shortRecords); }), "read of 1 bytes at 4 outside 4-byte buffer");
    EXPECT_EQ(errorOf([] { Im1::unpack(Bytes(10, 0)); }), "not a Flex archive (magic)");
}

TEST(Im1Test, UnnamedMembersAreSkippedUnchecked) {
    // The set flag and the sizes 99 and 2 would each be an error in a named member, so the empty
    // name has to be tested before them.
    const Bytes file = withMember("", 1, 99, {1, 2});
    const Im1::Unpacked out = Im1::unpack(file);
    EXPECT_TRUE(out.files.empty());
    EXPECT_TRUE(out.names.empty());

    // A later member of the same name replaces the earlier one's data.
    std::vector<SaveFlexEntry> entries{{}};
    // pack takes a map and cannot repeat a name, so the two "X" entries are built by hand. Their
    // 8-byte tails fill up 16-byte entries. Both names are listed, while the data kept is that of
    // the second, 2.
    for (std::uint8_t v : {1, 2}) {
        Bytes tail = leBytes(1, 4);
        tail.push_back(0);
        tail.push_back('X');
        entries.push_back({{v}, zeroPadded(tail, 8)});
    }
    const Im1::Unpacked twice = Im1::unpack(SaveFlex::create(byteView(Im1::comment), 16, entries).encode());
    EXPECT_EQ(twice.files.at("X"), Bytes{2});
    EXPECT_EQ(twice.names, (std::vector<std::string>{"X", "X"}));
}

TEST(Im1Test, UnpackToFolderWritesMembersAndKeepsOtherFiles) {
    TempGameFolder tmp(false);
    tmp.writeText("out/OLD.TXT", "old");
    tmp.writeText("out/MISC.DAT", "replace me");
    const Bytes file = Im1::pack({{"MISC.DAT", {4, 5}}, {"CHAOS.IFF", {6}}}, Bytes{7});
    const Im1::Written written = Im1::unpackTo(file, tmp.path() / "out");
    EXPECT_EQ(written.names, (std::vector<std::string>{"CHAOS.IFF", "MISC.DAT"}));
    // The picture is handed back to the caller and not written, which is why the folder ends up
    // with just three files.
    EXPECT_EQ(written.thumbnail, Bytes{7});
    EXPECT_EQ(readWholeFile(tmp.path() / "out" / "MISC.DAT"), (Bytes{4, 5}));
    EXPECT_EQ(readWholeFile(tmp.path() / "out" / "CHAOS.IFF"), Bytes{6});
    EXPECT_EQ(readWholeFile(tmp.path() / "out" / "OLD.TXT"), latin1Bytes("old"));
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path() / "out"), fs::directory_iterator()), 3);

    // Missing parents are created.
    Im1::unpackTo(file, tmp.path() / "a" / "b" / "GAME1.d");
    EXPECT_TRUE(fs::exists(tmp.path() / "a" / "b" / "GAME1.d" / "CHAOS.IFF"));
}

TEST(Im1Test, UnpackToFolderRefusesNamesThatAreNotPlainFileNames) {
    for (const std::string bad : {"../EVIL", "sub/FILE", "/abs", ".", ".."}) {
        TempGameFolder tmp(false);
        // "sub/FILE" sorts after MISC.DAT, so that case also shows that the names are checked
        // before the first member is written. Checking while writing would leave MISC.DAT behind.
        const Bytes file = Im1::pack({{"MISC.DAT", {1}}, {bad, {2}}});
        EXPECT_EQ(errorOf([&] { Im1::unpackTo(file, tmp.path() / "save" / "GAME1.d"); }),
                  ".IM1 member name \"" + bad + "\" is not a plain file name");
        // Nothing was written, not even the target folder.
        EXPECT_FALSE(fs::exists(tmp.path() / "save"));
        EXPECT_FALSE(fs::exists(tmp.path() / "EVIL"));
    }
    // Names merely containing dots are plain file names.
    TempGameFolder tmp(false);
    Im1::unpackTo(Im1::pack({{"..A", {1}}, {"B..", {2}}, {".C", {3}}}), tmp.path());
    EXPECT_TRUE(fs::exists(tmp.path() / "..A"));
    EXPECT_TRUE(fs::exists(tmp.path() / ".C"));
}

TEST(Im1Test, PackDirectoryTakesFilesNotFolders) {
    TempGameFolder tmp(false);
    tmp.write("state/MISC.DAT", Bytes{1, 2});
    tmp.write("state/chaos.iff", Bytes{3});
    tmp.mkdir("state/SUB");
    tmp.write("state/SUB/INNER", Bytes{4});
    const Bytes file = Im1::packDirectory(tmp.path() / "state", Bytes{9});
    // Names keep the letter case they have on disk, and SUB adds neither itself nor its INNER
    // file.
    EXPECT_EQ(file, Im1::pack({{"MISC.DAT", {1, 2}}, {"chaos.iff", {3}}}, Bytes{9}));
    // A missing folder throws instead of giving an .IM1 without members.
    EXPECT_THROW(Im1::packDirectory(tmp.path() / "missing"), fs::filesystem_error);
}
