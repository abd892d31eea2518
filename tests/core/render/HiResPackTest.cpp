/*
 * Checks a pack that looks up frames by slash-separated key and remembers each answer, including
 * the answer that there is no frame. The tests watch the pack through two counters, fileReads and
 * cachedCount, and through isCached, which together show whether an answer came from disk or from
 * memory. Entries get in through frame, which may read a file, or through remember, which does
 * not, and they leave by room or by monitor.
 */
#include <gtest/gtest.h>

#include <thread>

#include "core/render/HiResPack.hpp"
#include "demo/CAMWriter.hpp"
#include "tests/support/HDPackWriter.hpp"
#include "demo/TempGameFolder.hpp"

using namespace tarnveil;
using fixtures::CAMWriter;
using fixtures::HDPackWriter;
using fixtures::TempGameFolder;

// All five inputs give the same nullopt, so the result alone does not tell a caller why there is
// no frame.
TEST(HiResPack, DecodeChecksTheTagAndYieldsNoFrame) {
    for (const Bytes& file : {fixtures::currentFrameFile(), fixtures::olderFrameFile(), fixtures::frameFile("ABCD"),
                              fixtures::frameFile("TVX3", {}, 8), fixtures::frameFile("TVX3", Bytes(100, 7))})
        EXPECT_EQ(HiResPack::decode(file), std::nullopt);
}

TEST(HiResPack, MissesAreCachedAndTheFileIsReadOnce) {
    TempGameFolder dir(false);
    HiResPack pack(dir.path(), 2);
    EXPECT_EQ(pack.scale(), 2);
    EXPECT_EQ(pack.frame("rooms/CAVE/WALL.0"), nullptr);
    // The counter goes up even though no such file exists yet, so it counts attempts to read, not
    // successes.
    EXPECT_EQ(pack.fileReads(), 1);
    // A file appearing later is not seen: the miss stays cached.
    HDPackWriter(dir.path()).writeFrame("rooms/CAVE/WALL.0", fixtures::currentFrameFile());
    EXPECT_EQ(pack.frame("rooms/CAVE/WALL.0"), nullptr);
    EXPECT_EQ(pack.fileReads(), 1);
    EXPECT_TRUE(pack.isCached("rooms/CAVE/WALL.0"));
    // Forgetting the room reads it again; a file of either tag still gives no frame.
    pack.forgetRoom("cave");
    EXPECT_EQ(pack.frame("rooms/CAVE/WALL.0"), nullptr);
    EXPECT_EQ(pack.fileReads(), 2);
}

// The file sits one level above the pack's root, where a key with ".." would lead if it were
// joined to the path as it stands. Such keys are refused before any disk access, hence zero reads,
// yet the refusal is still cached as a miss.
TEST(HiResPack, KeysWithEmptyOrDotPartsAreMissesWithoutFileAccess) {
    TempGameFolder outer(false);
    HDPackWriter(outer.path()).writeFrame("secret", fixtures::currentFrameFile());
    const auto root = outer.mkdir("pack");
    HiResPack pack(root, 2);
    for (const std::string key : {"../secret", "rooms/../../secret", "", "rooms//X.0", "./secret", "rooms/A/."})
        EXPECT_EQ(pack.frame(key), nullptr) << key;
    EXPECT_EQ(pack.fileReads(), 0);
    EXPECT_TRUE(pack.isCached("../secret"));
}

TEST(HiResPack, TheSeamServesFrames) {
    TempGameFolder dir(false);
    HiResPack pack(dir.path(), 2);
    // The folder is empty, so a non-null frame with zero reads can only have come from the
    // remembered entry.
    pack.remember("rooms/ABC/SPR.0", CAMWriter::solid(4, 2, 9));
    const auto frame = pack.frame("rooms/ABC/SPR.0");
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->width, 4);
    EXPECT_EQ(pack.fileReads(), 0);
}

TEST(HiResPack, ForgettingARoomDropsItsEntriesAndTextureMisses) {
    TempGameFolder dir(false);
    HiResPack pack(dir.path(), 2);
    const CAMFrame art = CAMWriter::solid(2, 2, 1);
    for (const std::string key : {"rooms/CAVE/WALL.0", "rooms/CAVE2/WALL.0", "monitors/CAVE/X.0", "rooms/ABC/SPR.0",
                                  "rooms/ABCD/SPR.0", "monitors/ABC/X.0"})
        pack.remember(key, std::nullopt);
    pack.remember("tex/00000001", std::nullopt);
    pack.remember("tex/00000002", art);
    pack.remember("rooms/CAVE/DOOR.1", art);

    // The name matches whatever its case, and only as a whole path part under "rooms/": "cave"
    // drops rooms/CAVE/ but keeps rooms/CAVE2/ and monitors/CAVE/. Texture keys name no room, so
    // their misses go with any room, while textures that have a frame stay.
    pack.forgetRoom("cave");
    EXPECT_FALSE(pack.isCached("rooms/CAVE/WALL.0"));
    EXPECT_FALSE(pack.isCached("rooms/CAVE/DOOR.1"));
    EXPECT_FALSE(pack.isCached("tex/00000001"));
    EXPECT_TRUE(pack.isCached("tex/00000002"));
    EXPECT_TRUE(pack.isCached("rooms/CAVE2/WALL.0"));
    EXPECT_TRUE(pack.isCached("monitors/CAVE/X.0"));

    pack.forgetRoom("abc");
    EXPECT_FALSE(pack.isCached("rooms/ABC/SPR.0"));
    EXPECT_TRUE(pack.isCached("rooms/ABCD/SPR.0"));
    EXPECT_TRUE(pack.isCached("monitors/ABC/X.0"));
    // Nine entries went in; "cave" removed three and "abc" one, which leaves five.
    EXPECT_EQ(pack.cachedCount(), 5u);
}

TEST(HiResPack, ForgettingAMonitorDropsOnlyItsEntries) {
    TempGameFolder dir(false);
    HiResPack pack(dir.path(), 2);
    for (const std::string key : {"monitors/LAB/LAB.0", "monitors/LAB/DOOR.3", "monitors/LAB2/LAB.0",
                                  "rooms/LAB/X.0", "tex/811c9dc5"})
        pack.remember(key, std::nullopt);
    pack.forgetMonitor("lab");
    EXPECT_FALSE(pack.isCached("monitors/LAB/LAB.0"));
    EXPECT_FALSE(pack.isCached("monitors/LAB/DOOR.3"));
    EXPECT_TRUE(pack.isCached("monitors/LAB2/LAB.0"));
    EXPECT_TRUE(pack.isCached("rooms/LAB/X.0"));
    // Unlike forgetRoom, forgetting a monitor leaves texture misses cached.
    EXPECT_TRUE(pack.isCached("tex/811c9dc5"));
}

TEST(HiResPack, TwoThreadsAskingOneKeyReadTheFileOnce) {
    TempGameFolder dir(false);
    HDPackWriter(dir.path()).writeFrame("tex/0000abcd", fixtures::olderFrameFile());
    HiResPack pack(dir.path(), 4);
    // The threads may overlap or run one after the other; one read and one entry must result
    // either way. The counters are read only after both joins, when neither thread can still
    // change them.
    std::thread a([&] { pack.frame("tex/0000abcd"); });
    std::thread b([&] { pack.frame("tex/0000abcd"); });
    a.join();
    b.join();
    EXPECT_EQ(pack.fileReads(), 1);
    EXPECT_EQ(pack.cachedCount(), 1u);
}
