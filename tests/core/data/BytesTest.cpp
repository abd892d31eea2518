/*
 * Covers integer reads that refuse positions outside the buffer, string helpers that clamp their
 * range instead, and a tag search, with `errorOf` capturing failures as text for exact comparison.
 */
#include <gtest/gtest.h>

#include "core/data/Bytes.hpp"
#include "tests/support/ErrorText.hpp"

using namespace tarnveil;

using tarnveil::fixtures::errorOf;

TEST(BytesTest, CheckRangePassesUpToTheEndAndNamesFailedReads) {
    const Bytes four{1, 2, 3, 4};
    EXPECT_EQ(checkRange(0, 4, four), 4);
    EXPECT_EQ(checkRange(4, 0, four), 4);
    EXPECT_EQ(errorOf([&] { checkRange(1, 4, four); }), "read of 4 bytes at 1 outside 4-byte buffer");
    EXPECT_EQ(errorOf([&] { checkRange(-1, 2, four); }), "read of 2 bytes at -1 outside 4-byte buffer");
    // Position plus length would overflow a signed 64-bit sum here, yet the read must still be
    // refused.
    EXPECT_EQ(errorOf([&] { checkRange(INT64_MAX, 4, four); }),
              "read of 4 bytes at 9223372036854775807 outside 4-byte buffer");
}

TEST(BytesTest, IntegerReadsByteOrder) {
    const Bytes b{1, 2, 3, 4, 0xFF};
    EXPECT_EQ(readU32LE(0, b), 0x04030201u);
    EXPECT_EQ(readU32BE(0, b), 0x01020304u);
    EXPECT_EQ(std::int64_t(readU32BE(1, b)), 0x020304FF);
    const Bytes high{0, 0, 0, 0x80};
    // Widening before comparing shows that the top bit counts as value and not as a sign.
    EXPECT_EQ(std::int64_t(readU32LE(0, high)), 2147483648LL);
    EXPECT_EQ(readI32LE(0, high), -2147483647 - 1);
    EXPECT_EQ(readI16LE(3, b), -252); // 0xFF04
    EXPECT_EQ(errorOf([&] { readI16LE(4, b); }), "read of 2 bytes at 4 outside 5-byte buffer");
    EXPECT_EQ(errorOf([&] { readU32LE(2, b); }), "read of 4 bytes at 2 outside 5-byte buffer");
    EXPECT_EQ(errorOf([&] { readU32BE(-3, b); }), "read of 4 bytes at -3 outside 5-byte buffer");
}

TEST(BytesTest, CStringClampsAndStopsAtZero) {
    const Bytes b{'A', 'B', 0, 'C', 0xE9};
    EXPECT_EQ(cString(0, 5, b), "AB");
    EXPECT_EQ(cString(3, 100, b), "C\xE9");
    EXPECT_EQ(cString(9, 20, b), "");
    EXPECT_EQ(cString(-5, 2, b), "AB");
    // The second argument is an end offset, not a length: 1 lies before 3, so the result is empty,
    // whereas a length of 1 would give C.
    EXPECT_EQ(cString(3, 1, b), "");
    EXPECT_EQ(cString(2, 5, b), "");
}

TEST(BytesTest, FindTagGivesFirstOccurrence) {
    const std::string s = "xxLIMByyLIMB";
    EXPECT_EQ(findTag("LIMB", byteView(s)), 2);
    // One byte shorter than the tag, which must report a missing tag and not a range error.
    const Bytes small{'L', 'I', 'M'};
    EXPECT_EQ(errorOf([&] { findTag("LIMB", small); }), "tag LIMB not found");
    EXPECT_EQ(errorOf([&] { findTag("SKIN", byteView(s)); }), "tag SKIN not found");
}

TEST(BytesTest, Latin1KeepsEveryByte) {
    const Bytes b{'a', 0, 0xE9, '\n'};
    const std::string text = decodeLatin1(b);
    ASSERT_EQ(text.size(), 4u);
    // Unlike in `cString`, a zero byte does not end the text.
    EXPECT_EQ(text[1], '\0');
    // Plain char may be signed, so without the cast 0xE9 could compare as -23.
    EXPECT_EQ(static_cast<unsigned char>(text[2]), 0xE9);
    EXPECT_EQ(decodeLatin1Slice(b, 2, 10), "\xE9\n");
    EXPECT_EQ(decodeLatin1Slice(b, 3, 1), "");
}
