/*
 * Checks the helpers that connect a picture to its replacement in an art pack. Bytes are hashed
 * into a texture key, room and monitor pictures get a key from their names and frame number, and
 * frameFilePath turns such a key into a path below the pack's root or refuses it. A separate check
 * sorts frame files by their tag.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/render/HDArt.hpp"
#include "tests/support/HDPackWriter.hpp"

using namespace tarnveil;

TEST(HDArt, KeyIsFnv1a32) {
    struct Case {
        std::string bytes;
        std::uint32_t key;
    };
    // Published FNV-1a 32-bit vectors.
    const Case cases[] = {{"", 0x811c9dc5u}, {"a", 0xe40c292cu}, {"foobar", 0xbf9cf968u}};
    for (const Case& c : cases) EXPECT_EQ(HDArt::key(byteView(c.bytes)), c.key) << c.bytes;
    // Bytes from 0x80 up would hash differently if they were sign-extended. The loop below starts
    // from the empty input's key, 2166136261 being 0x811c9dc5, and xors before it multiplies,
    // wrapping at 32 bits.
    const Bytes high = {0xff, 0x80, 0x00};
    std::uint32_t expected = 2166136261u;
    for (const std::uint8_t b : high) expected = (expected ^ b) * 16777619u;
    EXPECT_EQ(HDArt::key(high), expected);
}

TEST(HDArt, KeysNameTheArtTheyReplace) {
    EXPECT_EQ(HDArt::textureKey({}), "tex/811c9dc5");
    const Bytes texel = {1};
    char hex[16];
    std::snprintf(hex, sizeof hex, "tex/%08x", static_cast<unsigned>(HDArt::key(texel)));
    EXPECT_EQ(HDArt::textureKey(texel), hex);
    EXPECT_EQ(HDArt::roomKey("cave", "wall", 3), "rooms/CAVE/WALL.3");
    EXPECT_EQ(HDArt::roomKey("TITLE", "Title", 0), "rooms/TITLE/TITLE.0");
    EXPECT_EQ(HDArt::monitorKey("lab", "door", 12), "monitors/LAB/DOOR.12");
}

TEST(HDArt, FrameFileKindReadsTheTagOfNineBytesOrMore) {
    using fixtures::frameFile;
    struct Case {
        Bytes file;
        std::optional<HDArt::FrameFileKind> kind;
    };
    const Case cases[] = {
        {frameFile("TVX3"), HDArt::FrameFileKind::current},
        {frameFile("TVX2"), HDArt::FrameFileKind::older},
        {frameFile("TVX3", {}, 200), HDArt::FrameFileKind::current},
        {frameFile("TVX1"), std::nullopt},
        {frameFile("ABCD"), std::nullopt},
        {frameFile("TVX3", {}, 8), std::nullopt},
        {frameFile("TVX2", {}, 4), std::nullopt},
        {Bytes{}, std::nullopt},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(HDArt::frameFileKind(cases[i].file), cases[i].kind) << "case " << i;
    EXPECT_EQ(fixtures::currentFrameFile().size(), 9u);
    EXPECT_EQ(fixtures::olderFrameFile().size(), 9u);
}

TEST(HDArt, FrameFilePathStaysInsideThePack) {
    const std::filesystem::path root = "/packs/hd";
    // The suffix is added to the whole name, so the frame number after the dot survives.
    EXPECT_EQ(HDArt::frameFilePath(root, "rooms/CAVE/WALL.0"), root / "rooms" / "CAVE" / "WALL.0.frm");
    EXPECT_EQ(HDArt::frameFilePath(root, "tex/811c9dc5"), root / "tex" / "811c9dc5.frm");
    // The last key needs its explicit length of 13, or the string would end at its zero byte and
    // test only "rooms/A".
    for (const std::string& key : std::vector<std::string>{"", "/etc/passwd", "rooms//WALL.0", "rooms/../../x", "rooms/./WALL.0", "..",
                                  "rooms/CAVE/", "rooms/CAVE/..", std::string("rooms/A\0B/C.0", 13)})
        EXPECT_EQ(HDArt::frameFilePath(root, key), std::nullopt) << key;
}
