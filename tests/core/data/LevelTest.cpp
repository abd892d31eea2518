/*
 * Follows level files from raw records up to the index of a whole game folder. LevelObjects::load
 * reads the records of the first container in file order, Level sorts them into cameras and
 * figures under upper-case names, and LevelIndex loads the level files in INITGAME and notes which
 * level owns each camera. LevelFileWriter builds the inputs, and TempGameFolder holds them where
 * files on disk are needed. The rules for duplicates differ from stage to stage, and the tests pin
 * each of them down.
 */
#include <gtest/gtest.h>

#include "core/data/Level.hpp"
#include "demo/ByteWriter.hpp"
#include "tests/support/ErrorText.hpp"
#include "demo/IFFWriter.hpp"
#include "demo/LevelFileWriter.hpp"
#include "demo/TempGameFolder.hpp"

using namespace tarnveil;
using tarnveil::fixtures::ByteWriter;
using tarnveil::fixtures::errorOf;
using tarnveil::fixtures::IFFChunk;
using tarnveil::fixtures::LevelFileWriter;
using tarnveil::fixtures::TempGameFolder;

namespace {

// Sets nothing but the name; the other fields keep the defaults of CameraRecord, and tests change
// those they care about.
LevelFileWriter::CameraRecord cameraRecord(std::string name) {
    LevelFileWriter::CameraRecord c;
    c.name = std::move(name);
    return c;
}

} // namespace

TEST(LevelObjectsTest, RecordsInFileOrder) {
    LevelFileWriter::CameraRecord cam;
    cam.name = "HALCAM01";
    cam.pos = {-1000, 2000, -3};
    cam.flag = 0xC3;
    cam.rotation = {256, 0, 0, 0, 0, -256, 0, 256, 0};
    cam.vec = {7, -8, 9};
    // The smallest 32-bit value is written as a subtraction because 2147483648 does not fit an int
    // literal before the minus sign is applied.
    cam.extra32 = {1, -2, 300000, -2147483647 - 1};
    cam.extra5 = -5;
    cam.extra6 = 32767;

    LevelFileWriter w;
    // Lengths 45 and 44 lie on both sides of the limit for a second position. The VERS chunk
    // between the records must be skipped without disturbing their order. The PHYS name is built
    // with an explicit length of 6 so that its zero byte and the Z behind it reach the file.
    w.camera(cam)
        .object("ITEM", "LONGNAME9X", {1, 2, 3}, {4, -5, 6}, 45) // nine name bytes, no terminator
        .add("VERS", {9, 9})
        .object("ITEM", "SHORT", {1, 2, 3}, {4, 5, 6}, 44)
        .object("PHYS", std::string("CAF\xC9\0Z", 6), {0, 0, 0}, {10, 20, 30}, 60);
    const auto objects = LevelObjects::load(w.build());
    ASSERT_EQ(objects.size(), 4u);

    const LevelObject& c = objects[0];
    EXPECT_EQ(c.tag, "CAMR");
    EXPECT_EQ(c.name, "HALCAM01");
    EXPECT_EQ(c.pos, (std::array<std::int64_t, 3>{-1000, 2000, -3}));
    // A camera record needs 102 bytes, the last two being a 16-bit value at 100. A byte less is an
    // error, as the malformed cases show.
    EXPECT_EQ(c.raw.size(), 102u);
    EXPECT_EQ(c.flag, 0xC3);
    EXPECT_EQ(c.rotation, (std::vector<std::int64_t>{256, 0, 0, 0, 0, -256, 0, 256, 0}));
    EXPECT_EQ(c.vec, (std::vector<std::int64_t>{7, -8, 9}));
    // The four 32-bit values and the two 16-bit ones end up in one list, in that order and with
    // their signs kept.
    EXPECT_EQ(c.extra, (std::vector<std::int64_t>{1, -2, 300000, -2147483648LL, -5, 32767}));
    EXPECT_FALSE(c.pos2);

    // The name field is nine bytes wide, so the tenth character is cut off.
    EXPECT_EQ(objects[1].name, "LONGNAME9");
    EXPECT_EQ(objects[1].pos2, (std::array<std::int64_t, 3>{4, -5, 6}));
    // These four fields belong to cameras and stay unset for other records, so test them before
    // use.
    EXPECT_FALSE(objects[1].flag || objects[1].rotation || objects[1].vec || objects[1].extra);
    EXPECT_EQ(objects[2].name, "SHORT");
    EXPECT_EQ(objects[2].raw.size(), 44u);
    EXPECT_FALSE(objects[2].pos2); // 44 bytes: one short of a second position
    // The name stops at the zero byte. The byte C9 is passed on as it is, without conversion to
    // another encoding.
    EXPECT_EQ(objects[3].name, "CAF\xC9");
    EXPECT_EQ(objects[3].pos2, (std::array<std::int64_t, 3>{10, 20, 30}));
}

TEST(LevelObjectsTest, AnyContainerFirstAndOnlyTheFirst) {
    // 21 bytes is the shortest valid record: a 9-byte name and three 4-byte coordinates.
    const Bytes item = LevelFileWriter::record("BOX", {1, 1, 1}, 21);
    const Bytes cat = IFFChunk::container("CAT ", "LEVL", {IFFChunk::plain("ITEM", item)}).build();
    Bytes file = cat;
    const Bytes second = IFFChunk::form("LEVL", {IFFChunk::plain("ITEM", item)}).build();
    // Both containers hold the same record, so reading the second as well would show up as two
    // objects.
    file.insert(file.end(), second.begin(), second.end());
    const auto objects = LevelObjects::load(file);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0].name, "BOX");

    LevelFileWriter none;
    none.version = false;
    // A container without records gives an empty list, whereas a file without a container is an
    // error.
    EXPECT_TRUE(LevelObjects::load(none.build()).empty());
}

TEST(LevelObjectsTest, MalformedFiles) {
    Bytes truncated = LevelFileWriter().object("ITEM", "A", {1, 2, 3}).build();
    // Just 16 bytes of the record are left. The first coordinate at 9 to 12 can be read, but the
    // second needs 13 to 16 and the last index is 15.
    truncated.erase(truncated.end() - 30, truncated.end()); // the record's chunk now runs past the end of the file

    // Offsets in the expected texts count from the start of the record, not of the file. With 20
    // bytes, for instance, the third coordinate at 17 to 20 misses one byte.
    const struct {
        const char* what;
        Bytes file;
        const char* error;
    } cases[] = {
        {"empty file", {}, "not an IFF FORM"},
        {"plain first chunk", IFFChunk::plain("VERS", {1, 0}).build(), "not an IFF FORM"},
        {"camera one byte short", LevelFileWriter().add("CAMR", Bytes(101, 0)).build(),
         "read of 2 bytes at 100 outside 101-byte buffer"},
        {"record without a whole position", LevelFileWriter().add("ITEM", Bytes(20, 0)).build(),
         "read of 4 bytes at 17 outside 20-byte buffer"},
        {"record cut off by the file's end", truncated, "read of 4 bytes at 13 outside 16-byte buffer"},
    };
    for (const auto& c : cases) EXPECT_EQ(errorOf([&] { LevelObjects::load(c.file); }), c.error) << c.what;
}

TEST(LevelTest, CamerasAndFigures) {
    LevelFileWriter w;
    // The names Hal01 and HAL01 give the same key, so the different positions show which record
    // was kept.
    auto first = cameraRecord("Hal01");
    first.pos = {1, 1, 1};
    auto second = cameraRecord("HAL01");
    second.pos = {2, 2, 2};
    auto other = cameraRecord("hal02");
    other.extra32 = {5, 6, 7, 8};
    // Duplicates are settled in opposite ways: a later camera replaces an earlier one, while a
    // later figure with a known instance name is dropped. The ITEM called HAL03 must not turn up
    // among the cameras.
    w.camera(first)
        .figure("guard", "g1", {10, -20, 30})
        .camera(other)
        .figure("DOG", "G1", {0, 0, 0}) // same instance: skipped
        .figure("rat", "", {1, 2, 3})
        .camera(second)
        .object("ITEM", "HAL03", {0, 0, 0});
    const Level level("Hall", w.build());

    EXPECT_EQ(level.name, "Hall");
    ASSERT_EQ(level.cameras.size(), 2u);
    const Camera& hal01 = level.cameras.at("HAL01");
    EXPECT_EQ(hal01.name, "HAL01"); // the later record, its name as written
    EXPECT_EQ(hal01.pos, (Vec3{2, 2, 2}));
    EXPECT_EQ(level.cameras.at("HAL02").name, "hal02");
    // The last two entries are the 16-bit values, which the writer left at 0.
    EXPECT_EQ(level.cameras.at("HAL02").extra, (std::vector<std::int64_t>{5, 6, 7, 8, 0, 0}));

    ASSERT_EQ(level.figures.size(), 2u);
    EXPECT_EQ(level.figures[0], (LevelFigure{"G1", "GUARD", {10, -20, 30}}));
    // An empty instance name is no reason to drop a figure.
    EXPECT_EQ(level.figures[1], (LevelFigure{"", "RAT", {1, 2, 3}}));
}

TEST(LevelIndexTest, EveryLevelFileInNameOrder) {
    TempGameFolder tmp;
    // "B.IFF" sorts before "a.iff" (character codes), so B claims the shared camera.
    tmp.write("INITGAME/a.iff", LevelFileWriter().camera(cameraRecord("shared")).camera(cameraRecord("ONLYA")).build());
    tmp.write("INITGAME/B.IFF", LevelFileWriter().camera(cameraRecord("SHARED")).build());
    // The name merely contains .IFF and does not end in it. Loading these three bytes would fail,
    // so the index must pass the file over.
    tmp.write("INITGAME/C.IFF.BAK", Bytes{1, 2, 3});
    tmp.writeText("INITGAME/NOTES.TXT", "not a level");
    const LevelIndex index(tmp.folder());

    ASSERT_EQ(index.levels.size(), 2u);
    EXPECT_EQ(index.levels.at("A").name, "A");
    // Level A keeps its own copy of the shared camera; just the entry in cameraLevel goes to B,
    // the first level in order to name it.
    EXPECT_EQ(index.levels.at("A").cameras.size(), 2u);
    EXPECT_EQ(index.cameraLevel, (std::map<std::string, std::string>{{"SHARED", "B"}, {"ONLYA", "A"}}));
}

TEST(LevelIndexTest, NamesDifferingOnlyInCase) {
    TempGameFolder tmp;
    // Both names become the key T. T.IFF sorts first, so t.iff is the one whose cameras remain.
    tmp.write("INITGAME/T.IFF", LevelFileWriter().camera(cameraRecord("FIRST")).build());
    tmp.write("INITGAME/t.iff", LevelFileWriter().camera(cameraRecord("SECOND")).camera(cameraRecord("FIRST")).build());
    const LevelIndex index(tmp.folder());
    ASSERT_EQ(index.levels.size(), 1u);
    EXPECT_EQ(index.levels.at("T").cameras.count("SECOND"), 1u); // the later file replaces the level
    EXPECT_EQ(index.cameraLevel.at("FIRST"), "T");
}

TEST(LevelIndexTest, NoFolderAndBrokenFiles) {
    TempGameFolder tmp;
    // Nothing has been written to INITGAME yet, which gives an empty index and no error.
    EXPECT_TRUE(LevelIndex(tmp.folder()).levels.empty());

    tmp.write("INITGAME/GOOD.IFF", LevelFileWriter().camera(cameraRecord("C1")).build());
    tmp.write("INITGAME/BAD.IFF", IFFChunk::plain("VERS", {}).build());
    // One unreadable level file makes the whole constructor throw, even with a good file beside
    // it.
    EXPECT_EQ(errorOf([&] { LevelIndex index(tmp.folder()); }), "not an IFF FORM");
}
