/*
 * Checks that IFF::parse turns a buffer into a tree of nodes with the right ids, payload offsets
 * and sizes, that it puts up with sizes that do not match the data, and that it refuses trees
 * which are too deep or too large. Input comes from IFFChunk for well-formed files, from
 * ByteWriter for headers whose sizes may be untrue, and from sox and netpbm for real AIFF and ILBM
 * files. Node offsets count from the start of the buffer, so the cross-checks use them to read
 * fields out of the same bytes.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/data/GameFolder.hpp"
#include "core/data/IFF.hpp"
#include "demo/ByteWriter.hpp"
#include "demo/IFFWriter.hpp"
#include "demo/TempGameFolder.hpp"

using namespace tarnveil;
using tarnveil::fixtures::ByteWriter;
using tarnveil::fixtures::IFFChunk;

TEST(IFFTest, TreesFromTheWriter) {
    const Bytes file = IFFChunk::form("LEVL", {IFFChunk::plain("VERS", {1, 2, 3}),
                                               IFFChunk::container("LIST", "OBJS", {IFFChunk::plain("CAMR", {9, 9})}),
                                               IFFChunk::container("CAT ", "MISC", {}), IFFChunk::plain("PROP", {7})})
                           .build();
    const auto nodes = IFF::parse(file);
    ASSERT_EQ(nodes.size(), 1u);
    const IFFNode& form = nodes[0];
    EXPECT_EQ(form.id, "FORM");
    EXPECT_EQ(form.type, "LEVL");
    // Offset and size describe what follows the type word: 8 header bytes and 4 type bytes make
    // 12, and the size leaves out those 4 bytes too.
    EXPECT_EQ(form.offset, 12);
    EXPECT_EQ(form.size, static_cast<std::int64_t>(file.size()) - 12);
    ASSERT_EQ(form.children->size(), 4u);
    const auto& c = *form.children;
    EXPECT_EQ(c[0].id, "VERS");
    // The header of VERS starts at 12 and its payload at 20. Three bytes end at 23, so a pad byte
    // moves the next header to 24.
    EXPECT_EQ(c[0].offset, 20);
    EXPECT_EQ(c[0].size, 3);
    EXPECT_EQ(c[1].offset, 24 + 12); // after the pad byte
    EXPECT_EQ(c[1].type, "OBJS");
    ASSERT_EQ(c[1].children->size(), 1u);
    EXPECT_EQ((*c[1].children)[0].id, "CAMR");
    EXPECT_TRUE(c[2].isContainer());
    EXPECT_TRUE(c[2].children->empty());
    EXPECT_FALSE(c[3].isContainer()); // PROP is a plain chunk
    // Compares addresses: child() must return the node inside the tree, not a copy of it.
    EXPECT_EQ(form.child("PROP"), &c[3]);
}

TEST(IFFTest, TolerantEdges) {
    // Seven bytes cannot hold an 8-byte chunk header, which gives an empty result and no error.
    EXPECT_TRUE(IFF::parse(Bytes{'F', 'O', 'R', 'M', 0, 0, 0}).empty());

    ByteWriter empty;
    // The size 4 covers just the type word, leaving 4 - 4 = 0 bytes for children.
    empty.text("FORM").u32be(4).text("TEST");
    auto nodes = IFF::parse(empty.data());
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].size, 0);
    EXPECT_TRUE(nodes[0].children->empty());

    ByteWriter odd;
    // The odd size needs a pad byte that the size field does not count: 8 + 3 + 1 = 12 is where
    // the NEXT header must be found.
    odd.text("ABCD").u32be(3).text("xyz").u8(0).text("NEXT").u32be(0);
    nodes = IFF::parse(odd.data());
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[1].offset - 8, 12);

    ByteWriter huge;
    // The claimed size is reported as written although the buffer ends long before it. The next
    // chunk would start past the end, so MORE is not seen as a sibling.
    huge.text("DATA").u32be(0x7FFFFFF0).text("tail").text("MORE").u32be(0);
    nodes = IFF::parse(huge.data());
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].size, 0x7FFFFFF0);

    ByteWriter tiny;
    // A size too small for its own type word gives 2 - 4 = -2. The node keeps that negative size,
    // so code using sizes must not assume they are at least zero.
    tiny.text("FORM").u32be(2).text("AB");
    nodes = IFF::parse(tiny.data());
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].size, -2);
    EXPECT_TRUE(nodes[0].children->empty());

    ByteWriter spill; // children bounded by the buffer, not by the parent's size
    // The FORM claims 1000 bytes in a buffer of 22, and its child is still found.
    spill.text("FORM").u32be(1000).text("TYPE").text("KID1").u32be(2).text("ab");
    nodes = IFF::parse(spill.data());
    ASSERT_EQ(nodes[0].children->size(), 1u);
    EXPECT_EQ((*nodes[0].children)[0].id, "KID1");
}

TEST(IFFTest, RangeErrorOnlyWhenTheCallerOverreaches) {
    const Bytes b = IFFChunk::plain("ABCD", {1}).build();
    try {
        // The buffer has 8 + 1 + 1 pad = 10 bytes. Parsing from 10 with a limit of 40 promises
        // bytes that are not there, and the reported read is that of the size word at 10 + 4 = 14.
        IFF::parse(b, 10, 40);
        FAIL();
    } catch (const FormatError& e) {
        EXPECT_EQ(std::string(e.what()), "read of 4 bytes at 14 outside 10-byte buffer");
    }
    // A range holding the header alone still yields the node, though its payload lies outside the
    // range.
    const auto sub = IFF::parse(b, 0, 8);
    ASSERT_EQ(sub.size(), 1u);
}

TEST(IFFTest, NestingDepthIsBounded) {
    IFFChunk deep = IFFChunk::plain("LEAF", {});
    // Exactly kMaxDepth containers around a leaf are accepted; the one added after the loop is the
    // first too many.
    for (int i = 0; i < IFF::kMaxDepth; ++i) deep = IFFChunk::form("NEST", {deep});
    EXPECT_NO_THROW(IFF::parse(deep.build()));
    deep = IFFChunk::form("NEST", {deep});
    EXPECT_THROW(IFF::parse(deep.build()), FormatError);

    // A hand-made file of thousands of nested headers must be refused, not overflow the stack.
    ByteWriter w;
    // Each header claims far more than the rest of the file, so the next one always counts as its
    // child and the nesting would go 100000 levels deep.
    for (int i = 0; i < 100000; ++i) w.text("FORM").u32be(0x7FFFFFF0).text("NEST");
    EXPECT_THROW(IFF::parse(w.data()), FormatError);
}

namespace {

// Each FORM is 16 bytes long but holds a CAT that claims the rest of the file; the CAT's walk then finds the
// next FORM, and so on, so every level walks the whole remainder again: 2^levels walks of the empty chunks.
Bytes overlappingContainers(int levels, std::size_t total) {
    ByteWriter w;
    for (int i = 0; i < levels; ++i) {
        const std::size_t start = w.data().size();
        w.text("FORM").u32be(16).text("WRAP");
        // The payload of the CAT begins at start + 20 (12 for the FORM header and type, 8 for its
        // own header), so this size makes it end exactly at total. With start 0 and total 832 it
        // is 812.
        w.text("CAT ").u32be(static_cast<std::uint32_t>(total - start - 20)).text("REST");
    }
    while (w.data().size() + 8 <= total) w.text("NONE").u32be(0);
    return w.data();
}

} // namespace

TEST(IFFTest, OverlappingContainersStopAtTheNodeBound) {
    for (const std::size_t total : {std::size_t{832}, std::size_t{64 * 1024}}) {
        const Bytes file = overlappingContainers(18, total);
        // The claimed CAT sizes hold only if the file comes out at exactly total bytes. Both
        // totals do: 18 levels take 18 * 24 = 432 bytes and the remainder is a multiple of 8.
        ASSERT_EQ(file.size(), total);
        try {
            IFF::parse(file);
            // Does not leave the test, so the second size is still tried when the first one fails.
            ADD_FAILURE() << total << "-byte file parsed";
        } catch (const FormatError& e) {
            EXPECT_EQ(std::string(e.what()), "IFF chunk tree too large");
        }
    }
    // Two levels revisit the tail only a few times: that is still within the bound and keeps its tree.
    const auto nodes = IFF::parse(overlappingContainers(2, 832));
    ASSERT_FALSE(nodes.empty());
    EXPECT_EQ(nodes[0].children->at(0).id, "CAT ");
}

TEST(IFFTest, WellFormedTreesAtTheBound) {
    // The densest well-formed files: only empty chunks, and empty containers nested in each other.
    ByteWriter flat;
    for (int i = 0; i < 10000; ++i) flat.text("NONE").u32be(0);
    EXPECT_EQ(IFF::parse(flat.data()).size(), 10000u);

    IFFChunk nested = IFFChunk::container("LIST", "LEAF", {});
    // The LIST is itself a container, so one FORM fewer is wrapped around it to stay within
    // kMaxDepth.
    for (int i = 0; i < IFF::kMaxDepth - 1; ++i) nested = IFFChunk::form("NEST", {nested, IFFChunk::plain("NONE", {})});
    EXPECT_NO_THROW(IFF::parse(nested.build()));
    // 8000 bytes hold at most 1000 chunks that do not overlap, so the bound leaves room for about
    // four times as many nodes.
    EXPECT_EQ(IFF::maxNodes(8 * 1000), 4016);
}

namespace {

bool haveTool(const char* name) {
    // The shell's exit status is 0 when it finds the command. The name goes into the command line
    // unquoted, so pass a plain program name.
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

} // namespace

// Files written by tools nobody here wrote: our chunk walk must agree with their layout.
TEST(IFFTest, AgreesWithSoxAiff) {
    if (!haveTool("sox")) GTEST_SKIP() << "sox is not installed: AIFF cross-check skipped";
    fixtures::TempGameFolder tmp(false);
    const auto path = tmp.path() / "tone.aiff";
    const std::string cmd = "sox -n -r 8000 -c 1 -b 16 '" + path.string() + "' synth 0.01 sine 440 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const Bytes file = readWholeFile(path);
    const auto nodes = IFF::parse(file);
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].id, "FORM");
    EXPECT_EQ(nodes[0].type, "AIFF");
    // Nothing may follow the FORM: its size plus the 12 bytes of header and type is the whole
    // file.
    EXPECT_EQ(nodes[0].size + 12, static_cast<std::int64_t>(file.size()));
    const IFFNode* comm = nodes[0].child("COMM");
    const IFFNode* ssnd = nodes[0].child("SSND");
    ASSERT_TRUE(comm && ssnd);
    // 2 bytes of channels, 4 of frame count, 2 of sample size and a 10-byte sample rate.
    EXPECT_EQ(comm->size, 18);
    EXPECT_EQ(readU16BE(comm->offset, file), 1); // one channel
    EXPECT_EQ(readU32BE(comm->offset + 2, file), 80u); // 0.01 s at 8000 Hz
    // Two 4-byte fields come before the 80 samples of 2 bytes: 8 + 160 = 168.
    EXPECT_EQ(ssnd->size, 8 + 80 * 2);
    EXPECT_EQ(ssnd->offset + ssnd->size, static_cast<std::int64_t>(file.size()));
}

TEST(IFFTest, AgreesWithNetpbmIlbm) {
    if (!haveTool("ppmtoilbm") || !haveTool("ppmmake"))
        GTEST_SKIP() << "netpbm is not installed: ILBM cross-check skipped";
    fixtures::TempGameFolder tmp(false);
    const auto path = tmp.path() / "pic.ilbm";
    // The shell reports the status of the last program in the pipe, so the check below sees
    // whether ppmtoilbm succeeded.
    const std::string cmd = "ppmmake rgb:ff/00/00 5 3 2>/dev/null | ppmtoilbm > '" + path.string() + "' 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const Bytes file = readWholeFile(path);
    const auto nodes = IFF::parse(file);
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].type, "ILBM");
    EXPECT_EQ(nodes[0].size + 12, static_cast<std::int64_t>(file.size()));
    const IFFNode* bmhd = nodes[0].child("BMHD");
    const IFFNode* body = nodes[0].child("BODY");
    ASSERT_TRUE(bmhd && body);
    // 12 + 8 = 20 means that BMHD is the first chunk in the FORM.
    EXPECT_EQ(bmhd->offset, 20);
    EXPECT_EQ(bmhd->size, 20);
    EXPECT_EQ(readU16BE(bmhd->offset, file), 5);     // width
    EXPECT_EQ(readU16BE(bmhd->offset + 2, file), 3); // height
    const IFFNode& last = nodes[0].children->back();
    // The size of an odd last chunk excludes its pad byte, but the file contains it.
    EXPECT_EQ(last.offset + last.size + (last.size % 2), static_cast<std::int64_t>(file.size()));
}
