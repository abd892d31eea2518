/*
 * Checks how Flex reads an archive: a header, a directory starting at byte 128 and the data its
 * entries point to. Well-formed files come from FlexWriter, while flexHeader builds bare headers
 * whose counts and sizes need not fit the file. A directory that does not fit is refused with a
 * FormatError, but entry data past the end is merely cut short.
 */
#include <gtest/gtest.h>

#include "core/data/Flex.hpp"
#include "demo/ByteWriter.hpp"
#include "demo/FlexWriter.hpp"

using namespace tarnveil;
using tarnveil::fixtures::ByteWriter;
using tarnveil::fixtures::FlexWriter;

namespace {

// A bare header: count at 84, mark at 88, entry size at 96.
Bytes flexHeader(std::uint32_t count, std::uint32_t mark, std::uint32_t esz = 0, std::size_t total = 128) {
    ByteWriter w;
    w.zeros(84).u32le(count).u32le(mark).zeros(4).u32le(esz);
    Bytes b = w.take();
    // Pads with zeros up to `total`, or cuts, so a test can put the end of the file exactly where
    // it wants.
    b.resize(total, 0);
    return b;
}

std::string flexError(Bytes b) {
    try {
        Flex f(std::move(b));
    } catch (const FormatError& e) {
        return e.what();
    }
    return "no error";
}

} // namespace

TEST(FlexTest, HeaderLengthEdges) {
    // With no entries the last field needed is the mark at 88, which ends at 92. One byte less and
    // that read fails.
    Bytes b = flexHeader(0, 0);
    b.resize(92);
    EXPECT_TRUE(Flex(b).entries().empty());
    b.resize(91);
    EXPECT_EQ(flexError(b), "read of 4 bytes at 88 outside 91-byte buffer");
}

TEST(FlexTest, NamedEntriesWithDepths) {
    FlexWriter w;
    w.entrySize = 21;
    w.add({1, 2, 3}, "PALETTE", 0).add({4}, "IMAGE01", 7).add({}, "NEG", -1).addEmpty();
    const Flex flex(w.build());
    ASSERT_EQ(flex.entries().size(), 4u);
    const auto& e = flex.entries();
    EXPECT_EQ(e[0].name, "PALETTE");
    // A stored depth of 0 reads as 99999, while other values, negative ones included, stay as
    // written.
    EXPECT_EQ(e[0].depth, 99999);
    EXPECT_EQ(e[1].depth, 7);
    EXPECT_EQ(e[2].depth, -1);
    EXPECT_EQ(e[3].offset, 0);
    EXPECT_EQ(e[3].size, 0);
    EXPECT_EQ(e[1].index, 1);
    EXPECT_EQ(flex.bytes(e[0]), (Bytes{1, 2, 3}));
    EXPECT_EQ(flex.bytes(e[1]), (Bytes{4}));
}

TEST(FlexTest, EntryLayoutsByMark) {
    // 13-byte entries: a five-character name field, no depth.
    FlexWriter named;
    // Offset and size take 8 of the 13 bytes, which leaves 5 for the name.
    named.entrySize = 13;
    named.add({9}, "ABCDEFGH");
    const Flex a(named.build());
    EXPECT_EQ(a.entries()[0].name, "ABCDE"); // fills the field: ends at the entry's end
    EXPECT_FALSE(a.entries()[0].depth);

    // With these marks an entry is offset and size alone. The file ends 8 bytes into the
    // directory, so reading a name or depth would fail.
    for (std::uint32_t mark : {0u, 1u, 7u}) {
        Bytes b = flexHeader(1, mark, 21, 136);
        ByteWriter entry;
        entry.u32le(130).u32le(2);
        std::copy(entry.data().begin(), entry.data().end(), b.begin() + 128);
        const Flex f(b);
        ASSERT_EQ(f.entries().size(), 1u) << mark;
        EXPECT_EQ(f.entries()[0].name, "");
        EXPECT_FALSE(f.entries()[0].depth);
        EXPECT_EQ(f.entries()[0].offset, 130);
    }
}

TEST(FlexTest, DataPastTheEndIsClampedNotRefused) {
    FlexWriter w;
    w.add({1, 2, 3, 4});
    Bytes b = w.build();
    // Cuts the last two of the four data bytes, though the entry still claims four.
    b.resize(b.size() - 2);
    const Flex f(b);
    EXPECT_EQ(f.bytes(f.entries()[0]), (Bytes{1, 2}));
    FlexEntry beyond = f.entries()[0];
    beyond.offset = 100000;
    EXPECT_TRUE(f.bytes(beyond).empty());
}

TEST(FlexTest, DirectoryMustFitBeforeItIsRead) {
    // Two 8-byte entries need 144 bytes.
    EXPECT_EQ(flexError(flexHeader(2, 0, 0, 143)), "read of 16 bytes at 128 outside 143-byte buffer");
    EXPECT_EQ(Flex(flexHeader(2, 0, 0, 144)).entries().size(), 2u);
    // A 136-byte file claiming four billion entries, with overlapping entries of size 0 and 4.
    for (std::uint32_t esz : {0u, 4u}) {
        // The check counts at least 8 bytes per entry whatever the entry size says: 4294967295 * 8
        // = 34359738360. A product kept in 32 bits would wrap and could let the huge count
        // through.
        EXPECT_EQ(flexError(flexHeader(0xFFFFFFFFu, 6, esz, 136)),
                  "read of 34359738360 bytes at 128 outside 136-byte buffer")
            << esz;
    }
    EXPECT_EQ(flexError(flexHeader(0xFFFFFFFFu, 6, 0xFFFFFFFFu, 136)),
              "read of 18446744065119617025 bytes at 128 outside 136-byte buffer");
    // Small overlapping entries that do fit are read where they stand.
    const Flex overlapping(flexHeader(3, 6, 4, 152));
    EXPECT_EQ(overlapping.entries().size(), 3u);
}
