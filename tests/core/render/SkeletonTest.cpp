/*
 * Checks reading limb records and skin links from tagged chunks, including the exact error text
 * when bytes run out. The readers search for the tag, take the big-endian size after it and derive
 * the number of entries from that size, not from the bytes that follow.
 */
#include <gtest/gtest.h>

#include "core/render/Skeleton.hpp"
#include "demo/ByteWriter.hpp"
#include "tests/support/ErrorText.hpp"
#include "demo/SkeletonWriter.hpp"
#include "demo/SkinWriter.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

// Constructing the value does the parsing. A read that succeeds yields the text "no error".
template <typename T> std::string readError(ByteView data) {
    return errorOf([&] { T value(data); });
}

// Some leading bytes, the tag, a big-endian size and the given body.
Bytes tagged(const char* tag, std::uint32_t size, const Bytes& body, std::size_t lead = 6) {
    // The size is written as given and need not match the body, which lets a test claim more or
    // fewer bytes than there are. With the default lead the tag is at 6, the size at 10 and the
    // body at 14.
    ByteWriter w;
    w.zeros(lead).text(tag).u32be(size).bytes(body);
    return w.take();
}

} // namespace

TEST(SkeletonTest, LimbRecords) {
    // The values reach the ends of the signed 16-bit and 32-bit ranges, and the second name fills
    // all nine bytes of the name field.
    const std::vector<Limb> limbs{
        {"ROOT", -1, {1, -2, 3}, {-32768, 32767, 0}, 100, {0, 0, 2147483647}},
        {"NINECHARS", 0, {0, 0, 0}, {4, 5, 6}, -7, {-1, -2147483647 - 1, 3}},
    };
    const Skeleton skeleton(skeletonFile(limbs));
    EXPECT_EQ(skeleton.limbs, limbs);
}

TEST(SkeletonTest, RecordCountFromTheChunkSize) {
    const Bytes two = limbRecords(std::vector<Limb>{{"A", -1, {}, {}, 1, {}}, {"B", 0, {}, {}, 2, {}}});
    // A record takes 39 bytes, so 78 gives two, 77 one and 38 none; a partial record is dropped
    // even though its bytes are present.
    for (auto [size, count] : {std::pair{78u, 2u}, {77u, 1u}, {38u, 0u}, {0u, 0u}})
        EXPECT_EQ(Skeleton(tagged("LIMB", size, two)).limbs.size(), count) << size;
}

TEST(SkeletonTest, Errors) {
    Bytes cut = tagged("LIMB", 78, limbRecords(std::vector<Limb>{{"A", -1, {}, {}, 1, {}}}));
    cut.resize(cut.size() + 10, 0); // the second record stops before its parent field
    EXPECT_EQ(readError<Skeleton>(Bytes{'L', 'I', 'M'}), "tag LIMB not found");
    EXPECT_EQ(readError<Skeleton>(tagged("LIMB", 0, {}, 0)), "no error");
    EXPECT_EQ(readError<Skeleton>(Bytes{'L', 'I', 'M', 'B', 0, 0}),
              "read of 4 bytes at 4 outside 6-byte buffer");
    // The second record starts at 53 and its nine-byte name ends at 62, where one byte is left of
    // 63.
    EXPECT_EQ(readError<Skeleton>(cut), "read of 2 bytes at " + std::to_string(6 + 8 + 39 + 9) + " outside " +
                                            std::to_string(cut.size()) + "-byte buffer");
}

TEST(SkinTest, Links) {
    // Links are unsigned 16-bit words, low byte first, so 65535 does not turn into -1.
    EXPECT_EQ(Skin(skinFile(std::vector<int>{0, 1, 65535, 2})).links, (std::vector<int>{0, 1, 65535, 2}));
    EXPECT_EQ(Skin(tagged("LINK", 5, {3, 0, 4, 0, 9})).links,
              (std::vector<int>{3, 4})); // the odd byte is ignored
    EXPECT_TRUE(Skin(tagged("LINK", 1, {3})).links.empty());
}

TEST(SkinTest, Errors) {
    EXPECT_EQ(readError<Skin>(Bytes(8, 0)), "tag LINK not found");
    // Size 6 with only 5 bytes: the third word is the first one missing.
    EXPECT_EQ(readError<Skin>(tagged("LINK", 6, {1, 0, 2, 0, 3})),
              "read of 2 bytes at 18 outside 19-byte buffer");
}
