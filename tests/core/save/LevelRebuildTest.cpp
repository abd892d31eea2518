/*
 * Checks how a level file is rebuilt from a game's running state. rebuildLevel takes the level
 * from a folder, drops, keeps or appends records and numbers the resulting objects; writeLevel
 * then writes figure and item states into those records using these numbers. The order matters
 * because records refer to each other by number (enemy, holder, places to avoid), and a number
 * shifts when an earlier object goes. Most tests go through the fixture's run(), which does both
 * steps and parses the result again. The tests at the end call the two record writers directly,
 * without a level.
 */
#include <gtest/gtest.h>

#include "core/data/GameFolder.hpp"
#include "core/save/LevelRebuild.hpp"
#include "core/save/ObjRec.hpp"
#include "core/save/SaveBytes.hpp"
#include "tests/support/ErrorText.hpp"
#include "demo/GameBuilder.hpp"
#include "demo/SaveGameBuilder.hpp"
#include "demo/TempGameFolder.hpp"

using namespace tarnveil;

namespace level_rebuild_test {

using namespace tarnveil::fixtures;
using SaveWrite::FigureState;
using SaveWrite::ItemState;

// The small game's TITLE: 1-2 CAMR, 3-4 PHYS, 5 IMAG, 6-7 WAYP START and EXIT, 8-9 FIGR GUARD1 and GUARD2,
// 10 ITEM SWORD, 11 ITEM KEY (held by 8), 12 ITEM SPAREKEY.
struct LevelRebuildFixture : ::testing::Test {
    std::unique_ptr<TempGameFolder> game = GameBuilder::smallGame().build();
    // Built from game, so it has to be declared after it: members are initialised in the order of
    // declaration.
    std::filesystem::path initgame = game->path() / "INITGAME";

    // Holds both ends of a run: the object list and numbers as rebuilt, and the level as read back
    // from the written bytes.
    struct Result {
        SaveWrite::RebuiltLevel rebuilt;
        LevelIff written;
    };

    // Rebuilds TITLE, writes it and parses the bytes. Without item states the items of the file
    // stay as they are, which is not the same as passing an empty map. A null dir means the small
    // game's INITGAME folder.
    Result run(const std::set<std::string>& killed, const std::map<std::string, FigureState>& figures,
               const std::optional<std::map<std::string, ItemState>>& items = std::nullopt,
               const std::vector<std::string>& itemOrder = {}, const SaveWrite::ItemExtras& extra = {},
               const std::optional<std::string>& player = std::nullopt,
               const std::optional<Bytes>& playerTemplate = std::nullopt,
               const std::map<std::string, Vec3>& positions = {}, const SaveWrite::Missiles& missiles = {},
               const std::filesystem::path* dir = nullptr) {
        SaveWrite::LevelFolder folder(dir ? *dir : initgame);
        Result r{SaveWrite::rebuildLevel(folder, "TITLE", killed, player, figures, {}, playerTemplate, items,
                                         itemOrder, extra),
                 {}};
        // The numbers must be those of the rebuilt list, since the names in the states are turned
        // into object numbers while writing.
        r.written = LevelIff::parse(SaveWrite::writeLevel(r.rebuilt.iff, r.rebuilt.objects, r.rebuilt.numbers,
                                                          r.rebuilt.changed, positions, figures,
                                                          items.value_or(std::map<std::string, ItemState>{}), extra,
                                                          missiles));
        return r;
    }
};

// A standing figure at the origin with no flags, locals, enemy or hold. Tests set only the fields
// they look at.
FigureState figureState(const std::string& type) {
    return FigureState(type, {0, 0, 0}, 0, "STAND", 0, {}, "", 0);
}

// A free item: it has a place and no owner.
ItemState lying(double x, double y, double z) {
    ItemState s;
    s.pos = Vec3{x, y, z};
    return s;
}

// A held item: it has an owner and no place. The slot may be absent, which differs from a slot
// name that is no hand only in the state, as both leave the hand field zero.
ItemState heldBy(const std::string& owner, std::optional<std::string> slot) {
    ItemState s;
    s.owner = owner;
    s.slot = std::move(slot);
    return s;
}

// Takes the object number as records store it, counting from 1, where 0 stands for no object.
// Passing 0 wraps round and makes at() throw.
ObjRec recordAt(const LevelIff& iff, std::size_t objectIndex) {
    const auto objects = iff.objects();
    return ObjRec(objects.at(objectIndex - 1).tag, objects.at(objectIndex - 1).raw);
}

// Figures and items appear under their instance name, so two guards of one type can be told apart.
std::vector<std::string> names(const LevelIff& iff) {
    std::vector<std::string> out;
    for (const auto& o : iff.objects()) out.push_back(SaveWrite::recordName(o.tag, o.raw));
    return out;
}

// Gives the data of the first PLAY chunk in the CHAOS level of the start state, or no bytes if
// there is none. The level is copied first so that it outlives the state it came from.
Bytes playTemplate() {
    const LevelIff chaos = SaveGameBuilder::startState().levels.at("CHAOS");
    for (const auto& c : chaos.chunks)
        if (c.id == "PLAY") return c.data;
    return {};
}

TEST_F(LevelRebuildFixture, KilledFigureGoesAndLaterNumbersShift) {
    FigureState guard = figureState("GUARD");
    guard.pos = {1.5, 2.5, -3.5}; // halves to even
    guard.enemy = "SPAREKEY";
    // NOWHERE names no object of the level, so its entry is dropped; the other two are stored as
    // number and distance.
    guard.avoid = std::vector<SaveWrite::Avoid>{{"EXIT", 30}, {"SPAREKEY", 40}, {"NOWHERE", 5}};
    guard.hold = 2;
    guard.locals = {5};
    guard.motion = "WALK";
    const std::map<std::string, ItemState> items{{"SWORD", lying(1, 2, 3)},
                                                 {"KEY", heldBy("GUARD2", "INVENTORY")},
                                                 {"SPAREKEY", heldBy("GUARD2", "LEFTHANDXX")}};
    // The killed name is given in lower case and still finds GUARD1. With object 8 gone, GUARD2
    // moves from 9 to 8, SWORD from 10 to 9, KEY from 11 to 10 and SPAREKEY from 12 to 11.
    const Result r = run({"guard1"}, {{"GUARD2", guard}}, items, {"SWORD", "KEY", "SPAREKEY"});

    EXPECT_TRUE(r.rebuilt.changed);
    EXPECT_EQ(names(r.written), (std::vector<std::string>{"CAM1", "CAM2", "ROOM", "TABLE", "DOOR", "START", "EXIT",
                                                          "GUARD2", "SWORD", "KEY", "SPAREKEY"}));
    EXPECT_EQ(r.rebuilt.numbers.at("GUARD2"), 8);
    EXPECT_EQ(r.rebuilt.numbers.at("SPAREKEY"), 11);
    const ObjRec g = recordAt(r.written, 8);
    // The enemy and the places to avoid carry the new numbers: SPAREKEY is 11 and no longer 12,
    // while EXIT stands before the gap and stays 7.
    EXPECT_EQ(g.enemy(), 11);
    EXPECT_EQ(g.avoid(), (std::vector<std::pair<std::int64_t, std::int64_t>>{{7, 30}, {11, 40}}));
    // 1.5 and 2.5 both become 2, and -3.5 becomes -4.
    EXPECT_EQ(g.pos(), (std::vector<std::int64_t>{2, 2, -4}));
    EXPECT_EQ(g.aiOff(), 2);
    EXPECT_EQ(g.motion(), "WALK");
    // The state brings one local; the record has room for ten.
    EXPECT_EQ(g.locals(), (std::vector<std::int64_t>{5, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(recordAt(r.written, 9).pos(), (std::vector<std::int64_t>{1, 2, 3}));
    const ObjRec key = recordAt(r.written, 10);
    EXPECT_EQ(key.holder(), 8);
    EXPECT_EQ(key.hand(), ""); // "INVENTORY" is no hand
    EXPECT_EQ(Bytes(key.buf().begin() + 24, key.buf().begin() + 33), Bytes(9, 0));
    const ObjRec spare = recordAt(r.written, 11);
    EXPECT_EQ(spare.holder(), 8);
    // The hand field is nine bytes from offset 24. Eight characters and a NUL fit, so LEFTHANDXX
    // loses its last two.
    EXPECT_EQ(Bytes(spare.buf().begin() + 24, spare.buf().begin() + 33), zeroPadded(latin1Bytes("LEFTHAND"), 9));
    EXPECT_EQ(spare.pos(), (std::vector<std::int64_t>{0, 0, 30})); // a held item keeps its place bytes
}

TEST_F(LevelRebuildFixture, PlayerRecordIsMadeFromTheTemplate) {
    FigureState kai = figureState("kai");
    kai.pos = {10, 20, 30};
    const Bytes templ = playTemplate();
    // The state is filed under KAI1 while the player is named Kai1, and the two are matched
    // regardless of letter case.
    const Result r = run({}, {{"KAI1", kai}}, std::nullopt, {}, {}, std::string("Kai1"), templ);
    ASSERT_EQ(r.rebuilt.objects.size(), 13u);
    EXPECT_EQ(r.rebuilt.objects.back().id, "PLAY");
    // The player can be found under three names: PLAYER, the instance KAI1 and the type KAI. A
    // reference by any of them has to reach object 13.
    EXPECT_EQ(r.rebuilt.numbers.at("PLAYER"), 13);
    EXPECT_EQ(r.rebuilt.numbers.at("KAI1"), 13);
    EXPECT_EQ(r.rebuilt.numbers.at("KAI"), 13);
    const ObjRec play = recordAt(r.written, 13);
    EXPECT_EQ(play.name(), "KAI");
    EXPECT_EQ(play.inst(), "KAI1");
    EXPECT_EQ(play.inTrig(), Bytes{0}); // one trigger byte for the level's one picture
    EXPECT_EQ(play.pos(), (std::vector<std::int64_t>{10, 20, 30}));
    // Bytes the engine does not model come from the template.
    EXPECT_EQ(Bytes(play.buf().begin() + 70, play.buf().begin() + 106), Bytes(templ.begin() + 70, templ.begin() + 106));
    // This stretch is counted from the end because the two records need not have the same length.
    EXPECT_EQ(Bytes(play.buf().end() - 29, play.buf().end() - 8), Bytes(templ.end() - 29, templ.end() - 8));

    // No template, or a level that has one: nothing is added.
    EXPECT_EQ(run({}, {{"KAI1", kai}}, std::nullopt, {}, {}, std::string("Kai1")).rebuilt.objects.size(), 12u);
    // The template is given here, but there is no state for KAI1, so no record is made. PLAYER is
    // still entered with number 0, and a lookup by that name finds no object instead of failing.
    const Result none = run({}, {}, std::nullopt, {}, {}, std::string("Kai1"), templ);
    EXPECT_EQ(none.rebuilt.objects.size(), 12u);
    EXPECT_EQ(none.rebuilt.numbers.at("PLAYER"), 0);
    EXPECT_FALSE(none.rebuilt.changed);
}

TEST_F(LevelRebuildFixture, MissingFiguresComeFromATemplateOfTheirType) {
    TempGameFolder dir(false);
    // Neither the type OGRE nor the instance BRUTE may show in the result: a template lends its
    // other fields, such as the AI name, while type and instance come from the state.
    ObjRecWriter ogre = ObjRecWriter::figure("OGRE", "BRUTE");
    ogre.aiName = "ogre_ai";
    dir.write("A.IFF", levelCopy({ogre}, 3).encode());
    dir.write("TITLE.IFF", readWholeFile(initgame / "TITLE.IFF"));
    // run() takes a pointer, so the path needs a variable that lives through the call.
    const std::filesystem::path path = dir.path();
    // GUARD1 already has a record and gets no second one. The other two are appended in the map's
    // order, INTRUDER as 13 and STRANGER as 14.
    const Result r = run({}, {{"INTRUDER", figureState("guard")}, {"STRANGER", figureState("BEAST")},
                              {"GUARD1", figureState("GUARD")}},
                         std::nullopt, {}, {}, std::nullopt, std::nullopt, {}, {}, &path);
    EXPECT_EQ(names(r.written).size(), 14u);
    const ObjRec intruder = recordAt(r.written, 13);
    EXPECT_EQ(intruder.name(), "GUARD");
    EXPECT_EQ(intruder.inst(), "INTRUDER");
    EXPECT_EQ(intruder.aiName(), "GUARD"); // GUARD1's record was the template
    // One trigger byte for TITLE's one picture, whatever level the template came from.
    EXPECT_EQ(intruder.inTrig(), Bytes{0});
    const ObjRec stranger = recordAt(r.written, 14);
    EXPECT_EQ(stranger.name(), "BEAST");
    EXPECT_EQ(stranger.inst(), "STRANGER");
    // No record has the type BEAST, so the search falls back on the first figure. A.IFF comes
    // before TITLE.IFF, which makes that the OGRE.
    EXPECT_EQ(stranger.aiName(), "OGRE_AI"); // the first figure record of the folder
    EXPECT_EQ(stranger.inTrig(), Bytes{0});

    TempGameFolder bare(false);
    bare.write("TITLE.IFF", LevelFileWriter().object("WAYP", "HERE", {0, 0, 0}).build());
    const std::filesystem::path barePath = bare.path();
    SaveWrite::LevelFolder folder(barePath);
    // Called directly because run() would go on to write and parse the level, and only the object
    // list matters here.
    const auto rebuilt = SaveWrite::rebuildLevel(folder, "TITLE", {}, std::nullopt, {{"X", figureState("GUARD")}},
                                                 {}, std::nullopt, std::nullopt, {}, {});
    EXPECT_EQ(rebuilt.objects.size(), 1u); // no figure record anywhere: skipped
    EXPECT_FALSE(rebuilt.changed);
}

TEST_F(LevelRebuildFixture, ItemsStayGoOrAreAppended) {
    // One item list and what becomes of it. An item stays or is added when it has a state and
    // either lies free or is held by something in this level. Adding, dropping or reordering items
    // sets the changed mark.
    struct Case {
        const char* what;
        std::vector<std::string> order;
        std::map<std::string, ItemState> states;
        std::vector<std::string> expected; // the items after the seven fixed objects and two figures
        bool changed;
    };
    const ItemState held = heldBy("GUARD1", "RTHAND");
    const ItemState here = lying(0, 0, 30);
    const Case cases[] = {
        {"same names, same order", {"SWORD", "KEY", "SPAREKEY"},
         {{"SWORD", lying(10, 20, 0)}, {"KEY", held}, {"SPAREKEY", here}}, {"SWORD", "KEY", "SPAREKEY"}, false},
        {"one picked up elsewhere and dropped here", {"SWORD", "KEY", "SPAREKEY", "LANTERN"},
         {{"SWORD", lying(10, 20, 0)}, {"KEY", held}, {"SPAREKEY", here}, {"LANTERN", lying(5, 5, 5)}},
         {"SWORD", "KEY", "SPAREKEY", "LANTERN"}, true},
        {"one no longer here", {"KEY", "SPAREKEY"}, {{"KEY", held}, {"SPAREKEY", here}}, {"KEY", "SPAREKEY"}, true},
        {"another order", {"SPAREKEY", "SWORD", "KEY"},
         {{"SWORD", lying(10, 20, 0)}, {"KEY", held}, {"SPAREKEY", here}}, {"SPAREKEY", "SWORD", "KEY"}, true},
        {"an extra item held by nobody here", {"SWORD", "KEY", "SPAREKEY", "LANTERN"},
         {{"SWORD", lying(10, 20, 0)}, {"KEY", held}, {"SPAREKEY", here}, {"LANTERN", heldBy("NOBODY", "X")}},
         {"SWORD", "KEY", "SPAREKEY"}, false},
        {"an extra item held by a figure", {"SWORD", "KEY", "SPAREKEY", "LANTERN"},
         {{"SWORD", lying(10, 20, 0)}, {"KEY", held}, {"SPAREKEY", here}, {"LANTERN", heldBy("guard2", "X")}},
         {"SWORD", "KEY", "SPAREKEY", "LANTERN"}, true},
    };
    // An item new to the level has no record to keep, so its type and locals come from here:
    // LANTERN is of type LAMP with the locals 3 and 4.
    const SaveWrite::ItemExtras extra{{"LANTERN", {"LAMP", {3, 4}}}};
    for (const Case& c : cases) {
        const Result r = run({}, {}, c.states, c.order, extra);
        std::vector<std::string> all = names(r.written);
        // Skips the nine objects that come before the items, 1 to 7 and the two figures.
        EXPECT_EQ(std::vector<std::string>(all.begin() + 9, all.end()), c.expected) << c.what;
        EXPECT_EQ(r.rebuilt.changed, c.changed) << c.what;
    }
    // Runs the case with the dropped lantern again to look at the record made for it. Nine objects
    // and three items come first, so it is number 13.
    const Result r = run({}, {}, cases[1].states, cases[1].order, extra);
    const ObjRec lantern = recordAt(r.written, 13);
    EXPECT_EQ(lantern.name(), "LAMP");
    EXPECT_EQ(lantern.inst(), "LANTERN");
    // Flags and holder are 0, as for an item lying free, and the locals after the two given are 0
    // as well.
    EXPECT_EQ(lantern.flags(), 0);
    EXPECT_EQ(lantern.holder(), 0);
    EXPECT_EQ(lantern.locals(), (std::vector<std::int64_t>{3, 4, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(lantern.pos(), (std::vector<std::int64_t>{5, 5, 5}));
}

TEST_F(LevelRebuildFixture, UnchangedLevelKeepsItsPadsAndShortPadMark) {
    LevelIff file = levelCopy({ObjRecWriter::figure("GHOST"), ObjRecWriter::figure("GUARD", "OTHER"),
                               ObjRecWriter::item("KEY")},
                              1);
    for (auto& c : file.chunks)
        if (c.id == "FIGR") c.pad = {0x55};
    // The last pad is removed together with setting the mark, as the two describe the same thing:
    // a file that ends one byte early.
    file.chunks.back().pad.clear();
    file.shortPad = true;
    TempGameFolder dir(false);
    dir.write("TITLE.IFF", file.encode());
    const std::filesystem::path path = dir.path();

    // The item order is empty, yet KEY has a state and stays, so the level counts as unchanged and
    // comes back byte for byte, odd pads included.
    const Result same = run({}, {}, std::map<std::string, ItemState>{{"KEY", lying(0, 0, 0)}}, {}, {}, std::nullopt,
                            std::nullopt, {}, {}, &path);
    EXPECT_FALSE(same.rebuilt.changed);
    EXPECT_EQ(same.written.encode(), file.encode());

    const Result fewer = run({"OTHER"}, {}, std::nullopt, {}, {}, std::nullopt, std::nullopt, {}, {}, &path);
    EXPECT_TRUE(fewer.rebuilt.changed);
    EXPECT_TRUE(fewer.written.shortPad);
    ASSERT_EQ(fewer.written.chunks.size(), 4u); // VERS, IMAG, GHOST, KEY
    // Once the list has changed, GHOST's pad is 0 and no longer 0x55. The mark for the short last
    // pad is still carried over, so KEY ends the file without one.
    EXPECT_EQ(fewer.written.chunks[2].pad, Bytes{0});
    EXPECT_TRUE(fewer.written.chunks[3].pad.empty());
}

TEST_F(LevelRebuildFixture, PositionsAndMissiles) {
    // GUARD2 has no figure state here, only an entry among the positions, and that alone is enough
    // to move it.
    const Result r = run({}, {}, std::map<std::string, ItemState>{{"SWORD", lying(10, 20, 0)}, {"KEY", heldBy("GUARD1", "RTHAND")}, {"SPAREKEY", lying(0, 0, 30)}},
                         {"SWORD", "KEY", "SPAREKEY"}, {{"SWORD", {"SWORD", {9}}}}, std::nullopt, std::nullopt,
                         {{"GUARD2", Vec3{-0.5, 7.5, 1e12}}},
                         {{"SWORD", {{-4, 5, 6, 7}, 0x1FF}}});
    // -0.5 rounds to 0 and 7.5 to 8, halves going to the even number. 1e12 does not fit the field,
    // so its low 32 bits are stored, which read as -727379968.
    EXPECT_EQ(recordAt(r.written, 9).pos(), (std::vector<std::int64_t>{0, 8, std::int32_t(std::int64_t(1e12))}));
    const ObjRec sword = recordAt(r.written, 10);
    // The missile's flags 0x1FF are cut to one byte, and only the first three of its four numbers
    // are the velocity.
    EXPECT_EQ(sword.flags(), 0xFF);
    EXPECT_EQ(sword.velocity(), (std::vector<std::int64_t>{-4, 5, 6}));
    // The locals given as extras also reach an item that already had a record.
    EXPECT_EQ(sword.locals()[0], 9);
}

TEST_F(LevelRebuildFixture, LevelFileIsFoundWhateverItsLetterCase) {
    TempGameFolder dir(false);
    dir.write("title.iff", readWholeFile(initgame / "TITLE.IFF"));
    dir.write("NOTES.TXT", Bytes{1});
    SaveWrite::LevelFolder folder(dir.path());
    // NOTES.TXT is not listed: only level files count.
    EXPECT_EQ(folder.names(), std::vector<std::string>{"title.iff"});
    EXPECT_EQ(SaveWrite::rebuildLevel(folder, "TITLE", {}, std::nullopt, {}, {}, std::nullopt, std::nullopt, {}, {})
                  .objects.size(),
              12u);
    EXPECT_EQ(errorOf([&] {
                  SaveWrite::rebuildLevel(folder, "CRYPT", {}, std::nullopt, {}, {}, std::nullopt, std::nullopt, {}, {});
              }),
              "CRYPT.IFF not found in " + dir.path().string());

    // A fallback folder lends the levels the folder lacks.
    SaveWrite::LevelFolder withFallback(dir.path(), initgame);
    // INITGAME has a TITLE.IFF too, but title.iff is the same level in another letter case and
    // hides it. Only SECOND.IFF is borrowed.
    EXPECT_EQ(withFallback.names(), (std::vector<std::string>{"SECOND.IFF", "title.iff"}));
}

TEST(FigureRecordWriterTest, WritesTheStateAndKeepsWhatItDoesNotModel) {
    ObjRecWriter w = ObjRecWriter::player("KAI", "HERO");
    // The record's flags are 0xA1 and the state's 0xC6; the result is 0xE6. Bit 0x20 stays from
    // the record although the state lacks it, while bit 0x01 is cleared and 0x46 is set as the
    // state says.
    w.flags = 0xA0 | 0x01;
    w.inTrig = {1, 1};
    w.viewCams = {"CAM1"};
    const Bytes before = w.build();
    FigureState s("KAI", {1, 2, 3}, 90, "RUN", 0x46 | 0x80, {1, 2}, "GUARD1", -1);
    // The same list as in the record, so the length of the record does not change.
    s.viewCams = std::vector<std::string>{"CAM1"};
    s.ai = "AI_KAI";
    s.vel = std::vector<std::int64_t>{7, 8, 9};
    s.motionSlot = 12;
    s.aiSlot = 13;
    s.hookSlot = 14;
    s.teeter = true;
    s.zCap = -5;
    s.foot = 6;
    s.inTrig = Bytes{1}; // not the stored length: kept as it was
    // The enemy is a name in the state and a number in the record; the map passed last translates
    // it, here GUARD1 to 4.
    const ObjRec rec("PLAY", SaveWrite::writeFigureRecord("PLAY", before, s, {{"GUARD1", 4}}));
    EXPECT_EQ(rec.flags(), 0xA0 | 0x46);
    EXPECT_DOUBLE_EQ(rec.heading(), 90);
    EXPECT_EQ(rec.aiName(), "AI_KAI");
    EXPECT_EQ(rec.velocity(), (std::vector<std::int64_t>{7, 8, 9}));
    EXPECT_EQ(rec.enemy(), 4);
    EXPECT_EQ(rec.motionTask(), 12);
    EXPECT_EQ(rec.aiTask(), 13);
    EXPECT_EQ(rec.hookTask(), 14);
    EXPECT_TRUE(rec.teeter());
    EXPECT_EQ(rec.zCap(), -5);
    EXPECT_EQ(rec.foot(), 6);
    EXPECT_EQ(rec.aiOff(), -1);
    EXPECT_EQ(rec.inTrig(), (Bytes{1, 1}));
    // The builder fills these bytes with a value that depends on the offset, so a shifted or
    // cleared byte shows.
    for (std::size_t i = 70; i < 106; ++i) EXPECT_EQ(rec.buf()[i], opaqueByte(i)) << i;
    EXPECT_EQ(rec.buf().size(), before.size());

    // Another camera list is written in place of the old one.
    FigureState cams = s;
    cams.viewCams = std::vector<std::string>{"CAM2", "LONGCAMERA9"};
    ObjRecWriter f = ObjRecWriter::figure("GUARD", "G");
    f.viewCams = {"CAM1"};
    const ObjRec figure("FIGR", SaveWrite::writeFigureRecord("FIGR", f.build(), cams, {}));
    // Camera names are cut to eight characters, and the list may grow from one name to two.
    EXPECT_EQ(figure.viewCams(), (std::vector<std::string>{"CAM2", "LONGCAME"}));
    EXPECT_EQ(figure.enemy(), 0); // unknown enemy
    // The old record is decoded before anything is written into it, so one that does not fit the
    // layout is refused.
    EXPECT_EQ(errorOf([&] { SaveWrite::writeFigureRecord("FIGR", Bytes(300, 0), s, {}); }),
              "FIGR record of 300 bytes does not match the decoded layout");
}

TEST(ItemRecordWriterTest, PlaceOfAFreeOrHeldItem) {
    const Bytes item = ObjRecWriter::item("KEY").build();
    ItemState free = lying(2.5, 3.5, -2.5);
    // Matrix entries are stored in 256ths, with halves going to the even number: 0.5 gives 128,
    // 1/512 is half a step and gives 0, 3/512 is one and a half and gives 2.
    free.matrix = std::vector<std::vector<double>>{{0.5, -1.0, 1.0 / 512}, {3.0 / 512, 1, 0}, {0, 0, 1}};
    const ObjRec a("ITEM", SaveWrite::writeItemRecord(item, free, {}));
    EXPECT_EQ(a.pos(), (std::vector<std::int64_t>{2, 4, -2}));
    EXPECT_EQ(a.matrix(), (std::array<std::array<std::int64_t, 3>, 3>{{{128, -256, 0}, {2, 256, 0}, {0, 0, 256}}}));

    const ObjRec nine("ITEM", SaveWrite::writeItemRecord(item, heldBy("G", "NINECHARS"), {{"G", 3}}));
    EXPECT_EQ(nine.holder(), 3);
    EXPECT_EQ(Bytes(nine.buf().begin() + 24, nine.buf().begin() + 33), zeroPadded(latin1Bytes("NINECHAR"), 9));
    // A held item without a slot still gets its holder; only the hand field stays zero.
    const ObjRec none("ITEM", SaveWrite::writeItemRecord(item, heldBy("G", std::nullopt), {{"G", 3}}));
    EXPECT_EQ(Bytes(none.buf().begin() + 24, none.buf().begin() + 33), Bytes(9, 0));
    // An owner without a number leaves the whole record as it was, so neither holder nor hand is
    // half written.
    EXPECT_EQ(SaveWrite::writeItemRecord(item, heldBy("UNKNOWN", "X"), {{"G", 3}}), item);
}

} // namespace level_rebuild_test
