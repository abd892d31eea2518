/*
 * Checks the fixed record of 449 bytes behind Misc: three names, a few small fields, 100 serials
 * and two object numbers. Misc keeps the bytes it was read from, and encode() changes only what
 * differs from them, so leftovers behind a name's NUL survive until that name is changed.
 */
#include <gtest/gtest.h>

#include "core/save/Misc.hpp"
#include "core/save/SaveBytes.hpp"
#include "demo/ByteWriter.hpp"
#include "tests/support/ErrorText.hpp"

using namespace tarnveil;
using tarnveil::fixtures::errorOf;
using tarnveil::fixtures::ByteWriter;

namespace {

// A MISC.DAT with bytes behind the NUL of every name field and distinct numbers in every field.
Bytes sampleMisc() {
    // The names take 13, 13 and 9 bytes and the small fields 10, so the serials start at 45 and
    // end at 445, and the last two numbers fill up to 449.
    ByteWriter w;
    w.text("GAME3.IM1").u8(0).text("XYZ");
    w.text("CHAOS.IFF").u8(0).text("\x01\x02\x03");
    w.text("CAM7").u8(0).text("junk");
    w.u8(0x11).u8(1).u16le(0x2233).u16le(0x4455).u32le(0x01020304);
    for (std::uint32_t i = 0; i < 100; ++i) w.u32le(i * 1000 + 7);
    w.u16le(4).u16le(5);
    return w.take();
}

} // namespace

TEST(MiscTest, ReadsEveryFieldAndWritesBackUnchanged) {
    const Bytes raw = sampleMisc();
    ASSERT_EQ(raw.size(), 449u);
    const Misc m(raw);
    EXPECT_EQ(m.saveName, "GAME3.IM1");
    EXPECT_EQ(m.level, "CHAOS.IFF");
    EXPECT_EQ(m.camera, "CAM7");
    EXPECT_EQ(m.flag50bd, 0x11);
    EXPECT_EQ(m.autoCamera, 1);
    EXPECT_EQ(m.zero1, 0x2233);
    EXPECT_EQ(m.zero2, 0x4455);
    EXPECT_EQ(m.nextSerial, 0x01020304);
    ASSERT_EQ(m.serials.size(), 100u);
    EXPECT_EQ(m.serials[99], 99007);
    EXPECT_EQ(m.objA, 4);
    EXPECT_EQ(m.objB, 5);
    EXPECT_EQ(m.encode(), raw);
}

TEST(MiscTest, WritesOnlyChangedFields) {
    const Bytes raw = sampleMisc();
    Misc m(raw);
    m.camera = "LONGCAMRA"; // nine characters: the field keeps eight and a NUL
    // Ten serials cover bytes 45 to 84; from 85 on the old bytes have to stay.
    m.serials.resize(10);
    m.serials[0] = 0xAABBCCDD;
    // Stored in 32 bits, -1 becomes 0xFFFFFFFF.
    m.nextSerial = -1;
    const Bytes out = m.encode();
    EXPECT_EQ(cString(26, 35, out), "LONGCAMR");
    EXPECT_EQ(out[34], 0);
    EXPECT_EQ(readU32LE(45, out), 0xAABBCCDDu);
    EXPECT_EQ(readU32LE(41, out), 0xFFFFFFFFu);
    // Serials beyond the shortened list and the untouched names keep their bytes.
    EXPECT_EQ(Bytes(out.begin() + 85, out.end()), Bytes(raw.begin() + 85, raw.end()));
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 26), Bytes(raw.begin(), raw.begin() + 26));

    // Thirteen characters would fill the field, so the last gives way to the NUL.
    m.saveName = "ABCDEFGHIJKLM";
    EXPECT_EQ(cString(0, 13, m.encode()), "ABCDEFGHIJKL");
}

TEST(MiscTest, NewRecordIsZeroButForTheNames) {
    const Bytes out = Misc::create("GAME1.IM1", "TITLE.IFF", "").encode();
    ByteWriter expected;
    // The empty camera name adds nothing, so all behind the first 26 bytes is zero.
    expected.fixed("GAME1.IM1", 13).fixed("TITLE.IFF", 13).zeros(449 - 26);
    EXPECT_EQ(out, expected.data());
}

TEST(MiscTest, RefusesOtherLengths) {
    // An empty buffer and one byte to either side of the right length.
    for (std::size_t n : {0u, 448u, 450u}) {
        EXPECT_EQ(errorOf([&] { Misc{Bytes(n, 0)}; }), "MISC.DAT must be 449 bytes") << n;
    }
}
