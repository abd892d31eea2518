#include <gtest/gtest.h>

#include "core/audio/AdLibBank.hpp"
#include "demo/ByteWriter.hpp"
#include "tests/support/ErrorText.hpp"
#include "demo/IFFWriter.hpp"
#include "demo/MusicFlxWriter.hpp"
#include "demo/TempGameFolder.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

Bytes timbreRecord(std::int8_t transpose, Bytes extra = {}) {
    AdLibTimbreRecord r;
    r.transpose = transpose;
    r.extra = std::move(extra);
    return r.build();
}

std::string error(const Bytes& archive) {
    return errorOf([&] { AdLibBank::fromData(archive); });
}

// Entry 259 written by hand: one directory record pointing at `offset`, the end mark, then `tail` at 8.
Bytes directoryPointingAt(std::uint32_t offset, const Bytes& tail) {
    MusicFlxWriter w;
    ByteWriter dir;
    dir.u8(1).u8(0).u32le(offset).u8(0xFF).u8(0xFF).bytes(tail);
    w.entries[MusicFlxWriter::kTimbreEntry] = dir.take();
    return w.build();
}

} // namespace

TEST(AdLibBankTest, KeepsTheTimbresItsSongsName) {
    MusicFlxWriter w;
    w.timbre(5, 0, timbreRecord(1))
        .timbre(7, 2, timbreRecord(2, {9, 9, 9}))
        .timbre(5, 0, timbreRecord(3)) // a second record for a key: the first wins
        .timbre(60, 127, timbreRecord(60))
        .timbre(8, 0, timbreRecord(4)); // listed but named by no song
    w.song(128, {0x0005}).song(176, {0x0207, 0x0009}).song(260, {0x7F3C});
    w.entries[150] = IFFChunk::plain("TIMB", {1, 0, 8, 0}).build(); // beyond the songs' bounds the bank ignores
    w.entries[177] = MusicFlxWriter::songNaming({0x0008});
    const AdLibBank bank = AdLibBank::fromData(w.build());

    EXPECT_EQ(bank.count(), 4u);
    ASSERT_TRUE(bank.timbres.contains(0x0005));
    EXPECT_EQ(bank.timbres.at(0x0005), timbreRecord(1));
    EXPECT_EQ(bank.timbres.at(0x0207), timbreRecord(2, {9, 9, 9})); // extra bytes kept
    EXPECT_EQ(bank.timbres.at(0x7F3C), timbreRecord(60));
    EXPECT_TRUE(bank.timbres.contains(0x0008)); // entry 150 named it
    EXPECT_FALSE(bank.timbres.contains(0x0009)); // named but never defined
}

TEST(AdLibBankTest, DirectoryEnds) {
    // End mark first: an empty bank.
    MusicFlxWriter none;
    none.song(130, {0x0001});
    EXPECT_EQ(AdLibBank::fromData(none.build()).count(), 0u);

    // An entry too short for one record.
    MusicFlxWriter tiny;
    tiny.entries[MusicFlxWriter::kTimbreEntry] = {1, 0, 0, 0, 0};
    tiny.song(128, {0x0001});
    EXPECT_EQ(AdLibBank::fromData(tiny.build()).count(), 0u);
}

TEST(AdLibBankTest, TimbreInsideNestedContainers) {
    MusicFlxWriter w;
    w.timbre(3, 1, timbreRecord(0));
    const Bytes timb{1, 0, 3, 1};
    w.entries[140] = IFFChunk::form("XDIR", {IFFChunk::plain("INFO", {1, 0}),
                                             IFFChunk::container("CAT ", "XMID",
                                                                 {IFFChunk::form("XMID", {IFFChunk::plain("TIMB", timb)})})})
                         .build();
    EXPECT_EQ(AdLibBank::fromData(w.build()).count(), 1u);
}

TEST(AdLibBankTest, BadArchivesGiveFormatErrors) {
    MusicFlxWriter shortArchive;
    shortArchive.entryCount = 261;
    EXPECT_EQ(error(shortArchive.build()), "MUSIC.FLX is missing its AdLib timbres");

    const Bytes r = timbreRecord(0);
    EXPECT_EQ(error(directoryPointingAt(200, r)), "bad AdLib timbre offset 200");
    EXPECT_EQ(error(directoryPointingAt(0xFFFFFFFF, r)), "bad AdLib timbre offset 4294967295");
    EXPECT_EQ(error(directoryPointingAt(9, {0xFF, 0x00})), "bad AdLib timbre offset 9"); // length word cut off

    Bytes thirteen = r;
    thirteen[0] = 13;
    EXPECT_EQ(error(directoryPointingAt(8, thirteen)), "bad AdLib timbre length 13");
    Bytes tooLong = r;
    tooLong[0] = 15; // one byte more than the entry holds
    EXPECT_EQ(error(directoryPointingAt(8, tooLong)), "bad AdLib timbre length 15");
    EXPECT_EQ(error(directoryPointingAt(8, r)), "no error");

    // A TIMB chunk whose count runs past its song.
    MusicFlxWriter lying;
    lying.entries[128] = IFFChunk::plain("TIMB", {200, 0, 1, 0}).build();
    EXPECT_EQ(error(lying.build()), "read of 2 bytes at 12 outside 12-byte buffer");
}

TEST(AdLibBankTest, LoadsFromTheGameFolder) {
    TempGameFolder tmp;
    EXPECT_EQ(errorOf([&] { AdLibBank::load(tmp.folder()); }), "MUSIC/MUSIC.FLX not found in " + tmp.path().string());

    MusicFlxWriter w;
    w.timbre(48, 0, timbreRecord(0)).song(128, {48});
    tmp.write("music/Music.flx", w.build());
    EXPECT_EQ(AdLibBank::load(tmp.folder()).count(), 1u);
}

TEST(AdLibBankTest, SharedRecordsCannotMultiplyIntoGigabytes) {
    // Hundreds of keys pointing at one large record: each key would get its own copy.
    const Bytes big = timbreRecord(0, Bytes(20000, 7));
    ByteWriter dir;
    const int keys = 300;
    const std::uint32_t at = static_cast<std::uint32_t>(6 * keys + 2);
    std::vector<std::uint16_t> named;
    for (int k = 0; k < keys; ++k) {
        dir.u8(static_cast<std::uint8_t>(k & 0x7F)).u8(static_cast<std::uint8_t>(k >> 7)).u32le(at);
        named.push_back(static_cast<std::uint16_t>((k & 0x7F) | (k >> 7) << 8));
    }
    dir.u8(0xFF).u8(0xFF).bytes(big);
    MusicFlxWriter w;
    w.entries[MusicFlxWriter::kTimbreEntry] = dir.take();
    w.song(128, named);
    EXPECT_EQ(error(w.build()), "AdLib timbres need more bytes than MUSIC.FLX can hold");

    // A few keys sharing a record stay well inside the budget.
    MusicFlxWriter few;
    ByteWriter small;
    for (int k = 0; k < 4; ++k) small.u8(static_cast<std::uint8_t>(k)).u8(0).u32le(4 * 6 + 2);
    small.u8(0xFF).u8(0xFF).bytes(timbreRecord(5));
    few.entries[MusicFlxWriter::kTimbreEntry] = small.take();
    few.song(128, {0, 1, 2, 3});
    const AdLibBank bank = AdLibBank::fromData(few.build());
    EXPECT_EQ(bank.count(), 4u);
    EXPECT_EQ(bank.timbres.at(3), timbreRecord(5));
}
