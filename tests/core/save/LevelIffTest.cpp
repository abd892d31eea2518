/*
 * Checks that a level file survives a parse and an encode byte for byte, and that damaged files
 * are either read as far as they go or refused with a fixed message. The files are built in memory
 * with the demo writers, cut or extended by hand and passed to LevelIff::parse. What lies outside
 * the chunk data (pad bytes, a short last pad, a trailer) is kept by parse so that encode() can
 * give it back. objects() lists chunks without decoding them, while records() decodes them and is
 * where a bad record fails.
 */
#include <gtest/gtest.h>

#include "core/save/LevelIff.hpp"
#include "core/save/SaveBytes.hpp"
#include "demo/ByteWriter.hpp"
#include "demo/IFFWriter.hpp"
#include "demo/SaveGameBuilder.hpp"
#include "tests/support/ErrorText.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

std::string levelIffError(const Bytes& b) {
    return errorOf([&] { LevelIff::parse(b); });
}

} // namespace

TEST(LevelIffTest, RoundTripsAndListsObjects) {
    const Bytes file = IFFChunk::form("LEVL", {IFFChunk::plain("VERS", {0, 1}), IFFChunk::plain("IMAG", {1, 2, 3}),
                                               IFFChunk::plain("ITEM", ObjRecWriter::item("SWORD").build()),
                                               IFFChunk::plain("FIGR", ObjRecWriter::figure("GUARD").build())})
                           .build();
    const LevelIff iff = LevelIff::parse(file);
    EXPECT_EQ(iff.formType, latin1Bytes("LEVL"));
    ASSERT_EQ(iff.chunks.size(), 4u);
    // Three data bytes are an odd length, so one pad byte follows; the chunk keeps it apart from
    // its data.
    EXPECT_EQ(iff.chunks[1], (LevelIff::Chunk{"IMAG", {1, 2, 3}, {0}}));
    EXPECT_FALSE(iff.shortPad);
    EXPECT_TRUE(iff.trailer.empty());
    EXPECT_EQ(iff.encode(), file);

    const auto objects = iff.objects();
    // Four chunks give three objects: VERS is not listed, so objects[0] is the picture.
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[0].tag, "IMAG");
    EXPECT_EQ(objects[1].name, "SWORD");
    const auto records = iff.records();
    // records() keeps step with objects(): the picture has its place in the list but no decoded
    // record.
    EXPECT_FALSE(records[0].second);
    ASSERT_TRUE(records[1].second);
    EXPECT_EQ(records[1].second->tag(), "ITEM");
    ASSERT_TRUE(records[2].second);
    EXPECT_EQ(records[2].second->name(), "GUARD");
}

TEST(LevelIffTest, KeepsMissingLastPadAndTrailer) {
    Bytes file = IFFChunk::form("LEVL", {IFFChunk::plain("VERS", {0, 1}), IFFChunk::plain("ODD_", {7, 8, 9})}).build();
    ASSERT_EQ(file.back(), 0); // the pad byte
    file.pop_back();
    const LevelIff shortPad = LevelIff::parse(file);
    EXPECT_TRUE(shortPad.shortPad);
    EXPECT_TRUE(shortPad.chunks[1].pad.empty());
    EXPECT_EQ(shortPad.encode(), file);

    Bytes trailing = IFFChunk::form("LEVL", {IFFChunk::plain("VERS", {0, 1})}).build();
    trailing.insert(trailing.end(), {0xDE, 0xAD, 0xBE});
    const LevelIff withTrailer = LevelIff::parse(trailing);
    EXPECT_EQ(withTrailer.trailer, (Bytes{0xDE, 0xAD, 0xBE}));
    EXPECT_EQ(withTrailer.encode(), trailing);
}

TEST(LevelIffTest, Errors) {
    EXPECT_EQ(levelIffError(latin1Bytes("FOR")), "not an IFF FORM");
    EXPECT_EQ(levelIffError(Bytes{'L', 'I', 'S', 'T', 0, 0, 0, 4, 'L', 'E', 'V', 'L'}), "not an IFF FORM");
    // The tag takes bytes 0 to 3 and the size field needs 4 to 7, but the buffer ends at 6.
    EXPECT_EQ(levelIffError(Bytes{'F', 'O', 'R', 'M', 0, 0}), "read of 4 bytes at 4 outside 6-byte buffer");

    // A chunk running past the FORM's end.
    ByteWriter past;
    // The FORM ends at 8 + 16 = 24, while the VERS data starts at 20 and would end at 28. All 28
    // bytes are in the buffer, so it is the sizes that are refused and not a short read.
    past.text("FORM").u32be(16).text("LEVL").text("VERS").u32be(8).zeros(8);
    EXPECT_EQ(levelIffError(past.data()), "malformed IFF chunk sizes");
    // Sizes that stop short of the FORM's end.
    ByteWriter gap;
    // The FORM ends at 8 + 18 = 26 and VERS at 22; the 4 bytes between cannot hold an 8-byte chunk
    // header.
    gap.text("FORM").u32be(18).text("LEVL").text("VERS").u32be(2).zeros(2).zeros(4);
    EXPECT_EQ(levelIffError(gap.data()), "malformed IFF chunk sizes");
    // A FORM size far past the file: the next chunk's header is not there to read.
    ByteWriter far;
    far.text("FORM").u32be(0xFFFFFFF0).text("LEVL").text("VERS").u32be(2).zeros(2);
    // VERS ends at 22, so the next chunk's size field would lie at 22 + 4 = 26.
    EXPECT_EQ(levelIffError(far.data()), "read of 4 bytes at 26 outside 22-byte buffer");
}

TEST(LevelIffTest, CopyCutAtTheFilesEndIsReadCutAndItsRecordFails) {
    const Bytes whole = IFFChunk::form("LEVL", {IFFChunk::plain("VERS", {0, 1}),
                                                IFFChunk::plain("FIGR", ObjRecWriter::figure("GUARD").build())})
                            .build();
    ASSERT_EQ(LevelIff::parse(whole).chunks[1].data.size(), 356u);
    // Dropping 1 byte leaves 355, an odd length without its pad, hence shortPad. The other cases
    // leave 354, 336 and 0 bytes, which need no pad. With 356 dropped only the chunk's header
    // remains, and the chunk still counts.
    for (std::size_t drop : {1u, 2u, 20u, 356u}) {
        const Bytes shorter(whole.begin(), whole.end() - static_cast<std::ptrdiff_t>(drop));
        const LevelIff iff = LevelIff::parse(shorter);
        ASSERT_EQ(iff.chunks.size(), 2u) << drop;
        EXPECT_EQ(iff.chunks[0], (LevelIff::Chunk{"VERS", {0, 1}, {}})) << drop;
        EXPECT_EQ(iff.chunks[1].data, Bytes(whole.end() - 356, whole.end() - static_cast<std::ptrdiff_t>(drop)))
            << drop;
        EXPECT_EQ(iff.shortPad, drop == 1) << drop;
        EXPECT_TRUE(iff.trailer.empty()) << drop;
        EXPECT_EQ(errorOf([&] { iff.records(); }),
                  "FIGR record of " + std::to_string(356 - drop) + " bytes does not match the decoded layout")
            << drop;
    }
}

TEST(LevelIffTest, BadObjectRecordFailsRecords) {
    ObjRecWriter broken = ObjRecWriter::figure("GUARD");
    // The record keeps its full 356 bytes, so this word alone makes records() fail; objects()
    // still lists the chunk.
    broken.checkWord = 0x75F8;
    const LevelIff iff = levelCopy({broken}, 0);
    EXPECT_EQ(errorOf([&] { iff.records(); }), "FIGR record of 356 bytes does not match the decoded layout");
    EXPECT_EQ(iff.objects().size(), 1u);
}
