#include <gtest/gtest.h>

#include "core/render/Motion.hpp"
#include "demo/ByteWriter.hpp"
#include "tests/support/ErrorText.hpp"
#include "demo/IFFWriter.hpp"
#include "demo/MotionWriter.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

std::string motionError(ByteView data) {
    return errorOf([&] { Motion::load(data); });
}

MotionWriter walk() {
    MotionWriter w;
    w.motion.name = "walk";
    w.motion.frameTime = 200;
    w.motion.flags = 0x81;
    w.motion.strength = 12;
    w.motion.strikeLimb = 3;
    w.motion.kind = 1;
    w.motion.frames = {
        {{1, -2, 300000}, {0x0201, -1, 7}, {{1, 2, 3}, {-4, -5, -6}}},
        {{0, 0, -1}, {0, 0, 0}, {{127, -128, 0}, {0, 0, 0}}},
        {{5, 5, 5}, {-32768, 32767, 0}, {{9, 9, 9}, {9, 9, 9}}},
    };
    w.followUps = {3, 254};
    return w;
}

// A motion file with one motion whose header declares L limbs and F frames and whose PRLE chunk holds
// F zeroed frame headers followed by the given stream.
Bytes packedFile(int limbs, int frames, const Bytes& stream) {
    MotionWriter header;
    header.limbCount = limbs;
    header.motion.frames.resize(static_cast<std::size_t>(frames));
    ByteWriter chunk;
    chunk.zeros(static_cast<std::size_t>(18 * frames)).bytes(stream);
    return IFFChunk::form("MTN ",
                          {IFFChunk::plain("MHDR", header.header()), IFFChunk::plain("PRLE", chunk.take())})
        .build();
}

// A motion file with one plain motion whose header declares L limbs, F frames of record size R, and whose
// POSE chunk is `chunk` as given.
Bytes poseFile(int limbs, int frames, int recordSize, Bytes chunk) {
    MotionWriter m;
    m.limbCount = limbs;
    m.recordSize = recordSize;
    m.motion.frames.resize(1);
    Bytes header = m.header();
    header[81] = static_cast<std::uint8_t>(frames);
    header[82] = static_cast<std::uint8_t>(frames >> 8);
    return IFFChunk::form("MTN ", {IFFChunk::plain("MHDR", header), IFFChunk::plain("POSE", std::move(chunk))})
        .build();
}

std::vector<int> decodedAngles(const Bytes& file) {
    std::vector<int> out;
    const std::vector<Motion> motions = Motion::load(file);
    for (const MotionFrame& f : motions.at(0).frames)
        for (const IVec3& l : f.limbs) out.insert(out.end(), l.begin(), l.end());
    return out;
}

} // namespace

TEST(MotionTest, PlainAndPackedFramesReadTheSame) {
    MotionWriter plain = walk();
    MotionWriter packed = walk();
    packed.packed = true;
    packed.motion.name = "WALK2";
    MotionWriter padded = walk();
    padded.recordSize = 40; // frame records larger than their data
    padded.followUps = {};

    const auto motions = Motion::load(MotionWriter::file({plain, packed, padded}));
    ASSERT_EQ(motions.size(), 3u);
    Motion expected = walk().motion;
    expected.loops = true;
    EXPECT_EQ(motions[0], expected);
    expected.name = "WALK2";
    EXPECT_EQ(motions[1], expected);
    expected.name = "walk";
    expected.loops = std::nullopt;
    EXPECT_EQ(motions[2], expected);
}

TEST(MotionTest, FollowUpListAndChildPairs) {
    MotionWriter m = walk();
    m.followUps = {3, 4};
    EXPECT_EQ(Motion::load(MotionWriter::file({m}))[0].loops, false);

    // Three children: the unpaired last one is ignored; one child gives nothing.
    std::vector<IFFChunk> kids = m.chunks();
    kids.push_back(IFFChunk::plain("MHDR", m.header()));
    EXPECT_EQ(Motion::load(IFFChunk::form("MTN ", kids).build()).size(), 1u);
    kids.resize(1);
    EXPECT_TRUE(Motion::load(IFFChunk::form("MTN ", kids).build()).empty());
    EXPECT_TRUE(Motion::load(IFFChunk::form("MTN ", {}).build()).empty());
}

TEST(MotionTest, GuardBytes) {
    MotionFrame f;
    f.rootAngle = {0x0201, -2, 0x7F00};
    const int expected[] = {1, 2, 0xFE, 0xFF, 0x00, 0x7F};
    for (int zone = 0; zone < 6; ++zone) EXPECT_EQ(f.guardByte(zone), expected[zone]) << zone;
}

TEST(MotionTest, RunLengthStreams) {
    const struct {
        Bytes stream;
        std::vector<int> angles; // one limb, one frame: x, y, z
    } cases[] = {
        {{0x83, 0x05}, {5, 5, 5}},
        {{0x02, 0x01, 0xFF, 0x81, 0x07}, {1, -1, 7}},
        {{0x80, 0x07, 0x83, 0x02}, {2, 2, 2}}, // 128 appends nothing
        {{0x05, 0x01, 0x02, 0x03}, {1, 2, 3}}, // a literal cut at the chunk end
        {{0xFF, 0x09}, {9, 9, 9}},             // a run longer than the frames need
        {{0x83, 0x00, 0x83, 0x01}, {0, 0, 0}}, // values beyond the frames are ignored
    };
    for (const auto& c : cases) EXPECT_EQ(decodedAngles(packedFile(1, 1, c.stream)), c.angles);

    // Planar channels: limb k of frame f has x at k·F + f, y at (L + k)·F + f, z at (2L + k)·F + f.
    Bytes counting{18};
    for (int i = 0; i < 18; ++i) counting.push_back(static_cast<std::uint8_t>(i));
    EXPECT_EQ(decodedAngles(packedFile(2, 3, counting)),
              (std::vector<int>{0, 6, 12, 3, 9, 15, 1, 7, 13, 4, 10, 16, 2, 8, 14, 5, 11, 17}));

    EXPECT_TRUE(decodedAngles(packedFile(0, 2, {})).empty()); // no stream needed, none there
}

TEST(MotionTest, Errors) {
    Bytes seventeen(18, 1);
    seventeen[0] = 17;
    MotionWriter tooMany = walk();
    tooMany.motion.frames.resize(1);
    Bytes shortPose = MotionWriter::file({tooMany});
    // Declare 2 frames while the POSE chunk holds one 34-byte frame: frame 1 starts at 34.
    shortPose[12 + 8 + 81] = 2;
    MotionWriter longList = walk();
    Bytes longListFile = MotionWriter::file({longList});
    longListFile[12 + 8 + 28] = 60; // the follow-up list would run to byte 92 of an 84-byte header

    const struct {
        const char* what;
        Bytes data;
        std::string error;
    } cases[] = {
        {"empty", {}, "MTN is not an IFF FORM"},
        {"plain chunk first", IFFChunk::plain("MHDR", Bytes(84, 0)).build(), "MTN is not an IFF FORM"},
        {"stream too short", packedFile(2, 3, seventeen), "PRLE stream too short"},
        {"no stream", packedFile(1, 2, {}), "PRLE stream too short"},
        {"run without value", packedFile(1, 1, {0x83, 0x05, 0x85}),
         "read of 1 bytes at 21 outside 21-byte buffer"},
        {"frames past the chunk", shortPose, "read of 4 bytes at 34 outside 34-byte buffer"},
        {"follow-up list past the header", longListFile, "read of 1 bytes at 84 outside 84-byte buffer"},
        {"header without L",
         IFFChunk::form("MTN ", {IFFChunk::plain("MHDR", Bytes(77, 0)), IFFChunk::plain("POSE", {})}).build(),
         "read of 1 bytes at 77 outside 77-byte buffer"},
        {"header without R",
         IFFChunk::form("MTN ", {IFFChunk::plain("MHDR", Bytes(80, 0)), IFFChunk::plain("POSE", {})}).build(),
         "read of 2 bytes at 79 outside 80-byte buffer"},
    };
    for (const auto& c : cases) EXPECT_EQ(motionError(c.data), c.error) << c.what;
}

TEST(MotionTest, FrameOffsetsDoNotWrapAtSixteenBits) {
    // R = 65535 and three frames: frame 2 lies at 131070, past the chunk, not at 65534 inside it.
    MotionWriter m;
    m.limbCount = 1;
    m.recordSize = 65535;
    m.motion.frames.resize(3);
    std::vector<IFFChunk> kids = m.chunks();
    kids[1].data.resize(65535 + 26);
    const Bytes file = IFFChunk::form("MTN ", kids).build();
    EXPECT_EQ(motionError(file), "read of 4 bytes at 131070 outside 65561-byte buffer");
}

TEST(MotionTest, OverlappingPoseRecordsNeedBytesForEveryFrame) {
    // R = 0 makes every frame reread the same bytes: 65535 frames of 255 limbs from one 2056-byte frame
    // would be some 200 MB. A chunk must hold 18 + 6 L bytes per frame.
    EXPECT_EQ(motionError(poseFile(255, 65535, 0, Bytes(16 + 8 * 255, 0))),
              "POSE chunk of 2056 bytes too small for 65535 frames of 255 limbs");
    EXPECT_EQ(motionError(poseFile(1, 3, 1, Bytes(26, 0))), "POSE chunk of 26 bytes too small for 3 frames of 1 limbs");
    EXPECT_EQ(motionError(poseFile(0, 2, 0, Bytes(18, 0))), "POSE chunk of 18 bytes too small for 2 frames of 0 limbs");
    // A chunk too short for the reads still fails at the first missing value.
    EXPECT_EQ(motionError(poseFile(255, 65535, 0, Bytes(100, 0))), "read of 2 bytes at 100 outside 100-byte buffer");

    // One frame, or frames that overlap only where bytes go unused, read as before.
    ByteWriter one;
    one.i32le(1).i32le(2).i32le(3).i16le(4).i16le(5).i16le(6).i16le(7).i16le(8).i16le(9);
    const std::vector<Motion> single = Motion::load(poseFile(1, 1, 0, one.take()));
    ASSERT_EQ(single.at(0).frames.size(), 1u);
    EXPECT_EQ(single[0].frames[0], (MotionFrame{{1, 2, 3}, {4, 5, 6}, {{7, 8, 9}}}));
    const std::vector<Motion> tight = Motion::load(poseFile(2, 3, 30, Bytes(2 * 30 + 32, 1)));
    EXPECT_EQ(tight.at(0).frames.size(), 3u);
}
