/*
 * Checks the SaveFlex container, from header checksum to index and data layout, along with the
 * small byte helpers it is used with. container() lays archives out by hand, independently of
 * encode(), so parse() can be given both valid files and files with one chosen defect. The error
 * tests compare exact messages, which also fixes the order in which parse() looks at things. The
 * later tests go through create(), encode() and parse() to show what is kept as read and what is
 * rewritten, and the last one reads the result with the general Flex class.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/data/Flex.hpp"
#include "core/save/SaveBytes.hpp"
#include "core/save/SaveFlex.hpp"
#include "demo/ByteWriter.hpp"
#include "tests/support/ErrorText.hpp"

using namespace tarnveil;
using tarnveil::fixtures::errorOf;
using tarnveil::fixtures::ByteWriter;

namespace {

// One index record: an absolute file offset, a size, and the bytes that follow these two fields.
// The tail should be esz - 8 bytes long; container() does not check it.
struct Record {
    std::uint32_t offset, size;
    Bytes tail;
};

// A container laid out by hand: header (checksum filled in unless told not to), index records, then `data`.
Bytes container(std::uint32_t esz, const std::vector<Record>& records, const Bytes& data, bool fixChecksum = true) {
    ByteWriter w;
    // 80 comment bytes and the 4-byte magic put the entry count at 84. The record size then lies
    // at 96 and the checksum at 100, and the trailing zeros bring the header to 128 bytes.
    w.fixed("test archive", 80).bytes(SaveFlex::magic).u32le(static_cast<std::uint32_t>(records.size()));
    w.u16le(6).zeros(6).u32le(esz).zeros(28);
    Bytes out = w.take();
    // Computed while bytes 100 and 101 are still zero and before the index is appended, so it
    // covers the header alone. Tests that patch the header afterwards pass false and do this step
    // themselves.
    if (fixChecksum) patchLE(out, 100, SaveFlex::checksum(out), 2);
    for (const Record& r : records) {
        ByteWriter rec;
        rec.u32le(r.offset).u32le(r.size).bytes(r.tail);
        out.insert(out.end(), rec.data().begin(), rec.data().end());
    }
    // Data follows the index directly, so its first offset is 128 + records * esz: three 8-byte
    // records give 152.
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Gives the message of the failure, or "no error" when parsing succeeds.
std::string saveFlexError(const Bytes& b) {
    return errorOf([&] { SaveFlex::parse(b); });
}

} // namespace

TEST(SaveBytesTest, Helpers) {
    EXPECT_EQ(leBytes(0x1234, 2), (Bytes{0x34, 0x12}));
    // Negative values are written in two's complement.
    EXPECT_EQ(leBytes(-2, 3), (Bytes{0xFE, 0xFF, 0xFF}));
    // Widths beyond the 8 bytes of a 64-bit value are filled by sign: FF for -1, and zeros for 1
    // on the next line.
    EXPECT_EQ(leBytes(-1, 10), Bytes(10, 0xFF));
    EXPECT_EQ(leBytes(1, 10), (Bytes{1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // A value too large for the width loses its high bytes without an error; beBytes32 below
    // likewise keeps only the low 32 bits, dropping the leading 1.
    EXPECT_EQ(leBytes(0x1FF, 1), (Bytes{0xFF}));
    EXPECT_TRUE(leBytes(5, 0).empty());
    EXPECT_EQ(beBytes32(0x0102030405), (Bytes{2, 3, 4, 5}));
    EXPECT_EQ(latin1Bytes("A\xE9"), (Bytes{'A', 0xE9}));
    // Despite its name the helper also cuts input that is longer than the wanted length.
    EXPECT_EQ(zeroPadded(Bytes{1, 2, 3}, 2), (Bytes{1, 2}));
    EXPECT_EQ(zeroPadded(Bytes{1}, 3), (Bytes{1, 0, 0}));
}

TEST(SaveFlexTest, ChecksumMatchesReferenceValues) {
    // Values computed once with Python over the headers an .IM1 without and with a picture get.
    const Bytes plain = SaveFlex::create(byteView(SaveFlex::plainComment), 14, {{}}).encode();
    EXPECT_EQ(readU16LE(100, plain), 38409);
    const std::string comment = "Tarnveil ver f1.01 savegame (C) 1994, 1995 Halvek Studios Inc.";
    SaveFlex withPicture = SaveFlex::create(byteView(comment), 24, {{}, {}, {}});
    EXPECT_EQ(readU16LE(100, withPicture.encode()), 58354);
}

TEST(SaveFlexTest, ChecksumCoversOnlyTheFirstHalfOfEachGroup) {
    const Bytes empty = container(8, {}, {});
    ASSERT_EQ(empty.size(), 128u);
    EXPECT_TRUE(SaveFlex::parse(empty).entries.empty());

    // Groups are 4 bytes long and their first two bytes count. These offsets leave 0 or 1 when
    // divided by 4, such as 41 = 4 * 10 + 1.
    for (std::size_t offset : {0u, 1u, 8u, 41u, 120u, 124u, 125u}) {
        Bytes b = empty;
        b[offset] ^= 0x5A;
        EXPECT_EQ(saveFlexError(b), "Flex header checksum mismatch") << offset;
    }
    // These leave 2 or 3, such as 118 = 4 * 29 + 2, so a changed byte goes unnoticed.
    for (std::size_t offset : {2u, 3u, 42u, 118u, 127u}) {
        Bytes b = empty;
        b[offset] ^= 0x5A;
        EXPECT_EQ(saveFlexError(b), "no error") << offset;
    }
    // The last group starts at 124 and needs bytes 124 and 125, so at least 126 bytes are
    // required.
    EXPECT_EQ(errorOf([] { SaveFlex::checksum(Bytes(125, 0)); }),
              "read of 2 bytes at 124 outside 125-byte buffer");
}

TEST(SaveFlexTest, HeaderErrors) {
    const Bytes good = container(8, {}, {});
    struct Case {
        std::size_t length;
        const char* error;
    };
    // The lengths show the order of reading. At 90 the record size at 96 is missed before the
    // checksum is walked, which would have failed at 92. At 110 the walk gets through the group at
    // 108, which ends exactly at the buffer's end, and fails at 112.
    for (const Case& c : {Case{0, "not a Flex archive (magic)"}, Case{83, "not a Flex archive (magic)"}, Case{90, "read of 4 bytes at 96 outside 90-byte buffer"},
                          Case{101, "read of 2 bytes at 100 outside 101-byte buffer"},
                          Case{110, "read of 2 bytes at 112 outside 110-byte buffer"}}) {
        EXPECT_EQ(saveFlexError(Bytes(good.begin(), good.begin() + c.length)), c.error) << c.length;
    }
    Bytes badMagic = good;
    // Byte 83 is the last of the magic and lies in the uncovered half of its group, so the
    // checksum would not notice this change.
    badMagic[83] = 0xA0;
    EXPECT_EQ(saveFlexError(badMagic), "not a Flex archive (magic)");
    Bytes longer = good;
    // With no entries the file must end right after the header, so even one zero byte is too many.
    longer.push_back(0);
    EXPECT_EQ(saveFlexError(longer), "trailing bytes after the last Flex entry");
}

TEST(SaveFlexTest, DataLayoutErrors) {
    // Index at 128..152 (three 8-byte records); data must start at 152.
    EXPECT_EQ(saveFlexError(container(8, {{152, 2, {}}, {155, 1, {}}, {0, 0, {}}}, {1, 2, 0, 3})),
              "entry 1: data not contiguous (155 != 154)");
    // The data occupies 152 to 154, while the second entry would run up to 159. Running past the
    // end gives the same message as bytes left over.
    EXPECT_EQ(saveFlexError(container(8, {{152, 2, {}}, {154, 5, {}}, {0, 0, {}}}, {1, 2, 3})),
              "trailing bytes after the last Flex entry");
    // Here bytes really are left over: the entries account for two of the three.
    EXPECT_EQ(saveFlexError(container(8, {{152, 2, {}}, {0, 0, {}}, {0, 0, {}}}, {1, 2, 3})),
              "trailing bytes after the last Flex entry");
    // Many records naming one range: the first repeat is refused.
    std::vector<Record> shared(2000, Record{128 + 2000 * 8, 4096, {}});
    // The index ends at 128 + 16000 = 16128. Entry 0 takes 4096 bytes from there, so entry 1 would
    // have to start at 20224 but names 16128 again.
    EXPECT_EQ(saveFlexError(container(8, shared, Bytes(4096, 7))), "entry 1: data not contiguous (16128 != 20224)");
    // Sizes of zero are never checked for their offset.
    EXPECT_EQ(saveFlexError(container(8, {{152, 2, {}}, {999999, 0, {}}, {0, 0, {}}}, {1, 2})), "no error");
}

TEST(SaveFlexTest, RefusesIndexRecordsThatCannotBeRead) {
    // Records smaller than their own offset and size would overlap. Without entries there is nothing to
    // overlap: such an archive (a new game's LISTS.FLX may be one) reads and is written back as it was.
    struct Case {
        std::uint32_t esz;
        std::size_t entries;
        const char* error;
    };
    for (const Case& c : {Case{4, 1, "Flex index record size 4 is below 8"}, Case{0, 1, "Flex index record size 0 is below 8"},
                          Case{7, 2, "Flex index record size 7 is below 8"}, Case{0, 0, "no error"},
                          Case{4, 0, "no error"}, Case{7, 0, "no error"}, Case{8, 0, "no error"},
                          Case{21, 0, "no error"}}) {
        // For sizes below 8 the tail is empty, which keeps the subtraction from wrapping around;
        // the records are then still written with 8 bytes.
        const Bytes file = container(c.esz, std::vector<Record>(c.entries, Record{0, 0, Bytes(c.esz > 8 ? c.esz - 8 : 0, 0)}), {});
        EXPECT_EQ(saveFlexError(file), c.error) << c.esz << " " << c.entries;
        if (std::string(c.error) == "no error") {
            // An odd record size in an empty archive must survive the round trip, not be replaced
            // by a valid one.
            EXPECT_EQ(SaveFlex::parse(file).encode(), file);
        }
    }
    // A count far beyond the file is refused at once rather than walked record by record.
    Bytes huge = container(8, {}, Bytes(16, 0), false);
    // 4294967295 records of 8 bytes make 34359738360, which does not fit in 32 bits; the message
    // shows that the product was not cut off.
    patchLE(huge, 84, 0xFFFFFFFF, 4);
    // The count lies partly in bytes the checksum covers, so it is computed again to leave the
    // index as the header's only defect.
    patchLE(huge, 100, SaveFlex::checksum(huge), 2);
    EXPECT_EQ(saveFlexError(huge), "read of 34359738360 bytes at 128 outside 144-byte buffer");
    Bytes wide = container(8, {}, Bytes(16, 0), false);
    patchLE(wide, 84, 2, 4);
    // The same limit reached through the record size: 2 * 4294967280 = 8589934560.
    patchLE(wide, 96, 0xFFFFFFF0, 4);
    patchLE(wide, 100, SaveFlex::checksum(wide), 2);
    EXPECT_EQ(saveFlexError(wide), "read of 8589934560 bytes at 128 outside 144-byte buffer");
}

TEST(SaveFlexTest, RoundTripKeepsHeaderTailsAndDataOrder) {
    // Entry 0's data lies last; entry 2 is empty but names an offset; records carry 6 tail bytes.
    const std::uint32_t start = 128 + 3 * 14;
    // start is 128 + 42 = 170. Entry 1 owns 170 to 172 and entry 0 owns 173 and 174, so data order
    // differs from index order.
    Bytes file = container(14,
                           {{start + 3, 2, {1, 2, 3, 4, 5, 6}},
                            {start, 3, {'N', 'A', 'M', 'E', 0, 9}},
                            {0, 0, {0, 0, 0, 0, 0, 0}}},
                           {10, 11, 12, 20, 21}, false);
    file[90] = 0x77;  // reserved, kept as read
    file[127] = 0x66; // reserved, outside the checksum
    patchLE(file, 100, SaveFlex::checksum(Bytes(file.begin(), file.begin() + 128)), 2);

    const SaveFlex flex = SaveFlex::parse(file);
    ASSERT_EQ(flex.entries.size(), 3u);
    EXPECT_EQ(flex.esz, 14);
    EXPECT_EQ(flex.entries[0].data, (Bytes{20, 21}));
    EXPECT_EQ(flex.entries[1].data, (Bytes{10, 11, 12}));
    EXPECT_EQ(flex.entries[1].tail, (Bytes{'N', 'A', 'M', 'E', 0, 9}));
    // Lists entry numbers in the order their data lies in the file; the empty entry 2 has no data
    // and is left out.
    EXPECT_EQ(flex.order, (std::vector<std::int64_t>{1, 0}));
    EXPECT_EQ(flex.encode(), file);

    // An empty entry with a stored offset is written with offset 0.
    const Bytes stray = container(8, {{144, 1, {}}, {4242, 0, {}}}, {7});
    const SaveFlex parsed = SaveFlex::parse(stray);
    // Data already in index order needs no stored order.
    EXPECT_FALSE(parsed.order);
    Bytes expected = stray;
    // The second record starts at 128 + 8 = 136, and its offset field comes first.
    patchLE(expected, 136, 0, 4);
    EXPECT_EQ(parsed.encode(), expected);
}

TEST(SaveFlexTest, AHeaderOfAnyLengthIsWrittenAs128Bytes) {
    // The index must start where the offsets say: a short header is padded with zeros, a long one cut.
    for (const std::size_t length : {0u, 84u, 100u, 125u, 127u, 128u, 129u, 200u}) {
        SaveFlex flex = SaveFlex::create(byteView(SaveFlex::plainComment), 12, {{{1, 2}, {7, 7, 7, 7}}, {{3}, {}}});
        std::fill(flex.hdr.begin() + 102, flex.hdr.end(), 0x55); // reserved bytes, kept as they are
        // Growing adds 0x33 bytes past 128, which must not reach the file; shrinking may take away
        // the magic or the reserved bytes.
        flex.hdr.resize(length, 0x33);
        const Bytes file = flex.encode();
        // Two 12-byte records and three data bytes: 155 in all, whatever the header's length was.
        ASSERT_EQ(file.size(), 128u + 2 * 12 + 3) << length;
        EXPECT_EQ(readU32LE(128, file), 128u + 2 * 12) << length;
        // The comparison stops at 84 because the fields behind it, such as count and checksum, are
        // written by encode().
        EXPECT_EQ(Bytes(file.begin(), file.begin() + std::min<std::size_t>(length, 84)),
                  Bytes(flex.hdr.begin(), flex.hdr.begin() + std::min<std::size_t>(length, 84)))
            << length;
        if (length >= 84) {
            // With its magic in place the file reads back, with every header byte it had below 128.
            const SaveFlex back = SaveFlex::parse(file);
            ASSERT_EQ(back.entries.size(), 2u);
            EXPECT_EQ(back.entries[0], flex.entries[0]) << length;
            // Only the data is compared: this entry's empty tail comes back filled up to 4 bytes,
            // so the whole entry would not be equal.
            EXPECT_EQ(back.entries[1].data, Bytes{3}) << length;
            EXPECT_EQ(back.hdr.size(), 128u);
            // A 127-byte header gets a zero as its last byte; from 128 on, the 0x55 put there
            // before resizing is kept.
            EXPECT_EQ(back.hdr[127], length >= 128 ? 0x55 : 0) << length;
        }
    }
}

TEST(SaveFlexTest, EncodeFitsTailsToTheRecordSize) {
    // Records of 12 bytes leave 4 for the tail, so the six-byte tail loses its last two and the
    // one-byte tail gains three zeros.
    SaveFlex flex = SaveFlex::create(byteView(SaveFlex::plainComment), 12, {{{1}, {1, 2, 3, 4, 5, 6}}, {{2}, {9}}});
    const Bytes file = flex.encode();
    EXPECT_EQ(readU16LE(88, file), 6);
    EXPECT_EQ(readU32LE(96, file), 12u);
    const SaveFlex back = SaveFlex::parse(file);
    EXPECT_EQ(back.entries[0].tail, (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(back.entries[1].tail, (Bytes{9, 0, 0, 0}));
    EXPECT_EQ(back.entries[0].data, Bytes{1});
}

TEST(SaveFlexTest, OurContainersReadThroughTheGeneralFlexReader) {
    // Records of 21 bytes leave 13 for the tail, which the general reader takes as the entry's
    // name.
    SaveFlex flex = SaveFlex::create(byteView(SaveFlex::plainComment), 21,
                                     {{{1, 2, 3}, zeroPadded(latin1Bytes("FIRST"), 13)},
                                      {{}, zeroPadded(latin1Bytes("EMPTY"), 13)},
                                      {{4, 5}, zeroPadded(latin1Bytes("THIRD"), 13)}});
    // Entry 2's data is written first, at 128 + 63 = 191, and entry 0's follows at 193. Entries
    // are still found by index position, whatever the order of their data.
    flex.order = std::vector<std::int64_t>{2, 0};
    const Bytes file = flex.encode();
    const Flex general(file);
    ASSERT_EQ(general.entries().size(), 3u);
    EXPECT_EQ(general.entries()[0].name, "FIRST");
    EXPECT_EQ(general.bytes(general.entries()[0]), (Bytes{1, 2, 3}));
    EXPECT_EQ(general.entries()[1].size, 0);
    EXPECT_EQ(general.bytes(general.entries()[2]), (Bytes{4, 5}));
    EXPECT_LT(general.entries()[2].offset, general.entries()[0].offset);
    const SaveFlex back = SaveFlex::parse(file);
    EXPECT_EQ(back.entries, flex.entries);
    EXPECT_EQ(back.order, flex.order);
    EXPECT_EQ(back.encode(), file);
}
