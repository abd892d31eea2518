/*
 * Builds small level files in memory, turns them into LevelData and checks the tables that come
 * out: boxes, triggers, cameras, named points, figure definitions and object ids. Bytes run from a
 * writer through LevelObjects::load into LevelData::build, so most tests here cover decoding and
 * sorting together. The trailer tests skip that path and hand raw bytes straight to the
 * trailerCams, trailerAIName and trailerAIOff functions. Offsets in the hand-made records matter,
 * because a test often moves one byte across a length limit or lets two readings of the same bytes
 * compete.
 */
#include "core/world/LevelData.hpp"

#include <gtest/gtest.h>

#include "demo/ByteWriter.hpp"
#include "demo/GameBuilder.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

LevelData loaded(const LevelFileWriter& file) { return LevelData::build(LevelObjects::load(file.build())); }

// The first local doubles as a marker: figures that share an instance name can be told apart by it
// after the level is built.
Bytes figureRecord(const std::string& instance, std::int32_t firstLocal = 0) {
    ObjRecWriter w = ObjRecWriter::figure("GUARD", instance);
    w.locals[0] = firstLocal;
    return w.build();
}

// A 200-byte FIGR record whose end holds the given bytes at the given distances from the end.
Bytes trailer(const std::vector<std::pair<std::size_t, Bytes>>& fromEnd) {
    // The first three fields take 9 + 24 + 9 = 42 bytes, so the instance name "G" starts at offset
    // 33 and the zeros fill up to 200.
    Bytes r = ByteWriter().fixed("GUARD", 9).zeros(24).fixed("G", 9).zeros(200 - 42).take();
    // Pieces are copied in list order and later ones overwrite earlier ones where they overlap,
    // which some cases below rely on. Each distance must be at least the length of its piece and
    // at most 200, or the copy leaves the record.
    for (const auto& [back, bytes] : fromEnd) std::copy(bytes.begin(), bytes.end(), r.end() - static_cast<std::ptrdiff_t>(back));
    return r;
}

Bytes u16(std::uint16_t v) { return ByteWriter().u16le(v).take(); }
Bytes name9(const std::string& s) { return ByteWriter().fixed(s, 9).take(); }

} // namespace

TEST(LevelDataTest, SortsTheSmallGameTitleLevel) {
    const LevelData d = loaded(GameBuilder::smallGame().levels.at("TITLE"));
    ASSERT_EQ(d.objs.size(), 12u);

    ASSERT_EQ(d.phys.size(), 2u);
    EXPECT_EQ(d.phys[0].name, "ROOM");
    EXPECT_EQ(d.phys[0].lo, (Vec3{-1000, -1000, 0}));
    EXPECT_EQ(d.phys[0].hi, (Vec3{1000, 1000, 500}));
    EXPECT_EQ(d.phys[0].state, 0);
    EXPECT_EQ(d.phys[1].lo, (Vec3{100, 100, 0})); // corners sorted per axis
    EXPECT_EQ(d.phys[1].hi, (Vec3{200, 200, 50}));
    EXPECT_EQ(d.phys[1].state, 1);
    EXPECT_EQ(d.phys[1].raw, d.objs[3].raw);

    ASSERT_EQ(d.triggers.size(), 1u);
    EXPECT_EQ(d.triggers[0], (Trigger{"DOOR", {-50, 900, 0}, {50, 1000, 200}, true, "CAM2"}));

    EXPECT_EQ(d.cameraOrder, (std::vector<std::string>{"CAM1", "CAM2"}));
    EXPECT_EQ(d.cameras.at("CAM2").pos, (Vec3{0, 1500, 100}));

    // Waypoints have a table of their own and also appear among the points, where items, figures
    // and triggers can be looked up by name as well.
    EXPECT_EQ(d.waypoints, (std::map<std::string, Vec3>{{"START", {0, 0, 0}}, {"EXIT", {0, 950, 0}}}));
    EXPECT_EQ(d.points.at("EXIT"), (Vec3{0, 950, 0}));
    EXPECT_EQ(d.points.at("SWORD"), (Vec3{10, 20, 0}));
    EXPECT_EQ(d.points.at("KEY"), (Vec3{0, 0, 0})); // the first object of a name wins
    EXPECT_EQ(d.points.at("GUARD"), (Vec3{300, 0, 0}));
    EXPECT_EQ(d.points.count("DOOR"), 1u);

    EXPECT_EQ(d.figDefOrder, (std::vector<std::string>{"GUARD1", "GUARD2"}));
    const FigureDef& g1 = d.figDefs.at("GUARD1");
    EXPECT_EQ(g1.type, "GUARD");
    EXPECT_EQ(g1.pos, (Vec3{300, 0, 0}));
    EXPECT_EQ(g1.cams, (std::vector<std::string>{"CAM1"}));
    EXPECT_EQ(g1.flags, 1);
    EXPECT_EQ(g1.aiName, "GUARD");
    EXPECT_EQ(g1.aiOff, 0);
    const FigureDef& g2 = d.figDefs.at("GUARD2");
    // An empty list means that the record was read and names no camera. That differs from nullopt,
    // which stands for a camera list that could not be read.
    EXPECT_EQ(g2.cams, std::vector<std::string>{});
    EXPECT_EQ(g2.flags, 4);
    EXPECT_EQ(g2.aiName, std::nullopt);
    EXPECT_EQ(g2.aiOff, 1);

    // Ten locals are kept per figure, under the instance name and not the type, so both guards
    // have their own entry.
    EXPECT_EQ(d.recordLocals.at("GUARD1"), (std::vector<ScriptValue>{40, 0, 0, 0, 0, 0, 0, 0, 0, 9}));
    EXPECT_EQ(d.recordLocals.size(), 2u);
    EXPECT_EQ(d.figRecs.size(), 2u);
    EXPECT_EQ(d.figRecs.at("GUARD1").motion(), "STAND");

    ASSERT_EQ(d.objIds.size(), 12u);
    EXPECT_EQ(d.objIds[0], (std::pair<std::string, std::string>{"CAMR", "CAM1"}));
    EXPECT_EQ(d.objIds[7], (std::pair<std::string, std::string>{"FIGR", "GUARD1"}));
    EXPECT_EQ(d.objIds[9], (std::pair<std::string, std::string>{"ITEM", "SWORD"}));
    EXPECT_EQ(d.objIds[11], (std::pair<std::string, std::string>{"ITEM", "SPAREKEY"}));
    // Object numbers count from 1 while objIds counts from 0: number 8 is objIds[7]. With twelve
    // objects the valid numbers are 1 to 12, and 0, 13 and -1 give nullopt.
    EXPECT_EQ(d.objectName(8), "GUARD1");
    EXPECT_EQ(d.objectTag(8), "FIGR");
    EXPECT_EQ(d.objectName(12), "SPAREKEY");
    EXPECT_EQ(d.objectName(0), std::nullopt);
    EXPECT_EQ(d.objectName(13), std::nullopt);
    EXPECT_EQ(d.objectTag(-1), std::nullopt);
}

TEST(LevelDataTest, BoxesTriggersAndCameras) {
    LevelFileWriter f;
    f.object("PHYS", "flat", {5, 6, 7}, {}, 30); // too short for a second corner
    Bytes once = LevelFileWriter::record("on", {0, 0, 0}, 60);
    // The values 3 and 2 differ only in their lowest bit, so that bit alone decides whether the
    // trigger fires once.
    once[21] = 3;
    Bytes repeat = LevelFileWriter::record("off", {0, 0, 0}, 60);
    repeat[21] = 2;
    // At 21 bytes the last valid index is 20, so this record has neither the flag byte at 21 nor a
    // second corner.
    f.add("IMAG", once).add("IMAG", repeat).add("IMAG", LevelFileWriter::record("tiny", {1, 2, 3}, 21));
    LevelFileWriter::CameraRecord a;
    a.name = "cam";
    a.pos = {1, 0, 0};
    LevelFileWriter::CameraRecord b = a;
    b.name = "OTHER";
    LevelFileWriter::CameraRecord c = a;
    c.pos = {2, 0, 0};
    f.camera(a).camera(b).camera(c);
    // The item comes first in the file, yet the point THING must end up at the first waypoint, (2,
    // 2, 2). Waypoints therefore go before other objects of the same name, and among waypoints the
    // first one wins.
    f.object("ITEM", "thing", {1, 1, 1}).object("WAYP", "THING", {2, 2, 2}).object("WAYP", "thing", {3, 3, 3});

    const LevelData d = loaded(f);
    EXPECT_EQ(d.phys[0].name, "FLAT");
    EXPECT_EQ(d.phys[0].lo, (Vec3{5, 6, 7}));
    EXPECT_EQ(d.phys[0].hi, (Vec3{5, 6, 7}));
    EXPECT_TRUE(d.triggers[0].once);
    EXPECT_FALSE(d.triggers[1].once);
    // What a short record lacks falls back to a default: the second corner repeats the first, the
    // once flag is false and the camera name is empty.
    EXPECT_EQ(d.triggers[2], (Trigger{"TINY", {1, 2, 3}, {1, 2, 3}, false, ""}));
    // A repeated camera name keeps its first place in the order but takes the data of the last
    // record, unlike waypoints. The key is upper case while the name inside the camera stays as
    // written.
    EXPECT_EQ(d.cameraOrder, (std::vector<std::string>{"CAM", "OTHER"}));
    EXPECT_EQ(d.cameras.at("CAM").pos, (Vec3{2, 0, 0}));
    EXPECT_EQ(d.cameras.at("CAM").name, "cam");
    EXPECT_EQ(d.waypoints.at("THING"), (Vec3{2, 2, 2}));
    EXPECT_EQ(d.points.at("THING"), (Vec3{2, 2, 2}));
    EXPECT_TRUE(d.objIds.empty()); // no figure record decodes
}

TEST(LevelDataTest, FigureDefinitionsAndRecords) {
    // Three records share one instance name once case is ignored, and the markers 11, 22 and 33
    // show which of them each table uses.
    Bytes broken = figureRecord("TWIN", 11);
    broken.push_back(0); // one byte too many for its layout
    LevelFileWriter f;
    f.add("FIGR", broken).add("FIGR", figureRecord("twin", 22)).add("FIGR", figureRecord("TWIN", 33));
    // The locals start at byte 106 and take ten times four bytes, so they end at 146. A record of
    // 145 bytes is one short and gets no locals at all, while one of 146 bytes just fits.
    Bytes shortRecord = LevelFileWriter::record("GUARD", {0, 0, 0}, 145);
    // Byte 33 is the first character of the instance name.
    shortRecord[33] = 'S';
    f.add("FIGR", shortRecord);
    Bytes just = LevelFileWriter::record("GUARD", {0, 0, 0}, 146);
    just[33] = 'J';
    just[106] = 5;
    f.add("FIGR", just);
    f.add("FIGR", LevelFileWriter::record("GUARD", {0, 0, 0}, 21)); // no instance bytes at all

    const LevelData d = loaded(f);
    // A repeated instance adds no second definition, and the record without instance bytes is
    // filed under the empty name.
    EXPECT_EQ(d.figDefOrder, (std::vector<std::string>{"TWIN", "S", "J", ""}));
    EXPECT_EQ(d.recordLocals.at("TWIN")[0], ScriptValue(11)); // locals of the first record
    EXPECT_EQ(d.figRecs.at("TWIN").hp(), 22);                // the record of the first that decodes
    EXPECT_EQ(d.recordLocals.count("S"), 0u);
    EXPECT_EQ(d.recordLocals.at("J")[0], ScriptValue(5));
    EXPECT_EQ(d.figDefs.at("").flags, 0);
    EXPECT_EQ(d.figDefs.at("").cams, std::nullopt);
    // One id exists per object, repeats included, so six records give six ids although only four
    // definitions were made.
    ASSERT_EQ(d.objIds.size(), 6u);
    EXPECT_EQ(d.objIds[0].second, "GUARD"); // undecodable: the object's name
    EXPECT_EQ(d.objIds[1].second, "TWIN");
}

TEST(LevelDataTest, TrailerCameraReadings) {
    // Consistent both as no cameras (count 0 just before the tail) and as two cameras: the two win.
    const Bytes zeroOrTwo = trailer({{99, u16(2)}, {97, name9("cama")}, {88, name9("CAMB")}, {81, u16(0)}});
    EXPECT_EQ(trailerCams(zeroOrTwo), (std::vector<std::string>{"CAMA", "CAMB"}));
    // Consistent as one camera and as two: neither is taken, and then no AI name either.
    Bytes first = name9("A");
    // Byte 7 of the name at 97 lies 90 from the end, just where the count of a single camera is
    // read. Setting it to 1 behind the terminator creates the second reading without changing the
    // name "A".
    first[7] = 1;
    const Bytes oneOrTwo = trailer({{99, u16(2)}, {97, first}, {88, name9("B")}, {128, name9("AI_NAME")}});
    EXPECT_EQ(trailerCams(oneOrTwo), std::nullopt);
    EXPECT_EQ(trailerAIName(oneOrTwo), std::nullopt);
    // Only the empty reading.
    const Bytes none = trailer({{81, u16(0)}, {110, name9("guard_ai")}, {79, u16(0xFFFE)}});
    EXPECT_EQ(trailerCams(none), std::vector<std::string>{});
    EXPECT_EQ(trailerAIName(none), "GUARD_AI");
    EXPECT_EQ(trailerAIOff(none), -2);
    // A name with a character outside letters, digits and "_" spoils its reading.
    const Bytes hyphen = trailer({{90, u16(1)}, {88, name9("CAM-1")}, {81, u16(7)}});
    EXPECT_EQ(trailerCams(hyphen), std::nullopt);
    EXPECT_EQ(trailerAIName(trailer({{81, u16(0)}, {110, name9("AI-1")}})), std::nullopt);
    // Records too short for a trailer.
    const Bytes tiny(50, 0);
    EXPECT_EQ(trailerAIOff(tiny), 0);
    EXPECT_EQ(trailerCams(tiny), std::nullopt);
    EXPECT_EQ(trailerAIName(tiny), std::nullopt);
    // Exactly 79 bytes are enough for the offset, as it sits at the very start of the tail.
    EXPECT_EQ(trailerAIOff(Bytes(79, 0xFF)), -1);
}

TEST(LevelDataTest, RecordsWithoutTheirFieldsReadAsEmpty) {
    LevelObject phys{"PHYS", "box", {1, 2, 3}, {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    LevelObject figure{"FIGR", "guard", {0, 0, 0}, {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    LevelObject item{"ITEM", "thing", {0, 0, 0}, Bytes(5, 'x'), std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    // The objects are made by hand here, so build must cope with optional fields that the loader
    // did not fill.
    const LevelData d = LevelData::build({phys, figure, item});
    EXPECT_EQ(d.phys[0].state, 0);
    // The type comes from the object's own name in upper case, so it is known even when the raw
    // record is empty.
    EXPECT_EQ(d.figDefs.at("").type, "GUARD");
    EXPECT_TRUE(d.recordLocals.empty());
    EXPECT_TRUE(d.objIds.empty());
}
