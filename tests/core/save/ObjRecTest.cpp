/*
 * Checks the decoding and patching of single object records. ObjRecWriter builds the raw bytes,
 * the ObjRec constructor accepts them only if tag, length and content fit the layout, and getters
 * and setters then work on that buffer at fixed offsets or at offsets from the table t(). That
 * table depends on how many trigger bytes and cameras the record has, so the setters must keep the
 * record's length, and encode must give back every byte they don't own.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/save/ObjRec.hpp"
#include "core/save/SaveBytes.hpp"
#include "demo/ObjRecWriter.hpp"
#include "tests/support/ErrorText.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

// Constructing the record is what checks it, so the object is made and dropped at once and only
// the error text is kept. A record that is accepted gives "no error".
std::string objRecError(const std::string& tag, const Bytes& raw) {
    return errorOf([&] { ObjRec{tag, raw}; });
}

// Fills the fields with values that differ from each other, so a getter reading a neighbour's
// offset is noticed, and uses negative numbers where the sign has to survive. Three trigger bytes
// and two cameras shift the later fields away from their smallest offsets.
ObjRecWriter richFigure(const std::string& tag) {
    ObjRecWriter w = tag == "PLAY" ? ObjRecWriter::player("HERO", "AVATAR") : ObjRecWriter::figure("GUARD", "GUARD1");
    w.pos = {-100, 20, 300000};
    w.flags = ObjRec::flagGravity | ObjRec::flagCombat | 32;
    w.holder = 4;
    w.hand = "LHAND";
    w.velocity = {1, -2, 3};
    for (int i = 0; i < 10; ++i) w.locals[i] = i * 11 - 5;
    w.enemy = 7;
    w.motionTask = 12;
    w.aiTask = 13;
    w.teeter = true;
    w.motion = "walk";
    w.inTrig = {1, 0, 1};
    w.aiName = "ai_guard";
    w.zCap = -40;
    // A camera name takes nine bytes in the record, so the second name fills its place to the last
    // byte and checks reading without a terminator.
    w.viewCams = {"CAM1", "LONGCAMNM"};
    w.aiOff = -1;
    w.avoid = {{5, 300}, {6, 120}};
    w.foot = 17;
    w.hookTask = 9;
    w.playerClock = 0xDEADBEEF;
    w.playerTarget = 3;
    return w;
}

} // namespace

TEST(ObjRecTest, ItemRecords) {
    ObjRecWriter w = ObjRecWriter::item("SWORD");
    w.inst = "EXCALIBUR";
    w.pos = {1, 2, 3};
    w.locals[0] = 55;
    const Bytes raw = w.build();
    // An item has no part of variable length: its size is fixed at 191 bytes and its offset table
    // is empty.
    ASSERT_EQ(raw.size(), 191u);
    const ObjRec rec("ITEM", raw);
    EXPECT_TRUE(rec.t().empty());
    EXPECT_EQ(rec.name(), "SWORD");
    EXPECT_EQ(rec.inst(), "EXCALIBUR");
    EXPECT_EQ(rec.pos(), (std::vector<std::int64_t>{1, 2, 3}));
    // hp is no field of its own but the first of the ten locals, set to 55 above.
    EXPECT_EQ(rec.hp(), 55);
    EXPECT_EQ(rec.encode(), raw);

    // The length must match exactly; a single surplus byte is refused rather than ignored.
    Bytes longer = raw;
    longer.push_back(0);
    EXPECT_EQ(objRecError("ITEM", longer), "ITEM record of 192 bytes does not match the decoded layout");
    EXPECT_EQ(objRecError("FIGR", Bytes(190, 0)), "FIGR record of 190 bytes does not match the decoded layout");
}

TEST(ObjRecTest, SettersLeaveARecordWithoutTheFieldAlone) {
    // A missing field would otherwise be patched at offset 0, over the record's name.
    using Setter = std::function<void(ObjRec&)>;
    const std::vector<std::pair<const char*, Setter>> setters{
        {"enemy", [](ObjRec& r) { r.setEnemy(9); }},
        {"motion task", [](ObjRec& r) { r.setMotionTask(3); }},
        {"AI task", [](ObjRec& r) { r.setAITask(4); }},
        {"hold", [](ObjRec& r) { r.setAIOff(-1); }},
        {"hook task", [](ObjRec& r) { r.setHookTask(5); }},
        {"teeter", [](ObjRec& r) { r.setTeeter(true); }},
        {"height cap", [](ObjRec& r) { r.setZCap(-7); }},
        {"foot", [](ObjRec& r) { r.setFoot(12); }},
        {"motion", [](ObjRec& r) { r.setMotion("run"); }},
        {"AI name", [](ObjRec& r) { r.setAIName("HUNTER"); }},
        {"trigger bytes", [](ObjRec& r) { r.setInTrig(Bytes{}); }},
        {"avoid", [](ObjRec& r) { r.setAvoid({{1, 2}}); }},
    };
    // An item lacks all the fields set here, so each setter must find no offset for its field and
    // return without writing. Comparing the whole encoding catches a stray write anywhere in the
    // record.
    const Bytes item = ObjRecWriter::item("SWORD").build();
    for (const auto& [field, set] : setters) {
        ObjRec rec("ITEM", item);
        set(rec);
        EXPECT_EQ(rec.encode(), item) << field;
    }
    // A figure has no player part.
    const Bytes figure = ObjRecWriter::figure("GUARD", "GUARD1").build();
    // A figure does have an offset table, only without the "play" entry, so this covers a single
    // missing field rather than a missing table.
    ObjRec rec("FIGR", figure);
    rec.setHookTask(5);
    EXPECT_EQ(rec.encode(), figure);
}

TEST(ObjRecTest, FigureLayoutSizes) {
    struct Case {
        std::string tag;
        std::size_t size;
    };
    // With no trigger bytes and no cameras these are the smallest sizes. PLAY is 8 bytes longer
    // for the player part at its end, which also adds the twentieth entry to the table; XTRA is
    // laid out like FIGR.
    for (const Case& c : {Case{"FIGR", 356}, Case{"PLAY", 364}, Case{"XTRA", 356}}) {
        ObjRecWriter w = ObjRecWriter::figure("A");
        w.tag = c.tag;
        const Bytes raw = w.build();
        ASSERT_EQ(raw.size(), c.size) << c.tag;
        const ObjRec rec(c.tag, raw);
        EXPECT_EQ(rec.t().count("play"), c.tag == "PLAY" ? 1u : 0u);
        EXPECT_EQ(rec.t().size(), c.tag == "PLAY" ? 20u : 19u);
        Bytes more = raw;
        more.push_back(0);
        EXPECT_EQ(objRecError(c.tag, more),
                  c.tag + " record of " + std::to_string(c.size + 1) + " bytes does not match the decoded layout");
        // One byte too few must fail like one too many, so a cut-off record is never read past its
        // end.
        EXPECT_EQ(objRecError(c.tag, Bytes(raw.begin(), raw.end() - 1)),
                  c.tag + " record of " + std::to_string(c.size - 1) + " bytes does not match the decoded layout");
    }
    // A FIGR record is not a PLAY record and the other way round.
    EXPECT_NE(objRecError("PLAY", ObjRecWriter::figure("A").build()), "no error");

    ObjRecWriter lastCheck = ObjRecWriter::figure("A");
    // The length is right here, so the refusal comes from the check word alone.
    lastCheck.checkWord = 0x75F8;
    EXPECT_EQ(objRecError("FIGR", lastCheck.build()), "FIGR record of 356 bytes does not match the decoded layout");

    ObjRecWriter nine = ObjRecWriter::figure("A");
    nine.avoid.assign(9, {1, 1}); // the count says 9; eight slots are written, so the length still fits
    // Here, too, the length fits, and the count of avoid entries must be refused by itself:
    // trusting a 9 would read one pair beyond the eight slots.
    const Bytes nineRaw = nine.build();
    EXPECT_EQ(nineRaw.size(), 356u);
    EXPECT_EQ(objRecError("FIGR", nineRaw), "FIGR record of 356 bytes does not match the decoded layout");
}

TEST(ObjRecTest, OffsetTableFollowsTriggerAndCameraCounts) {
    const ObjRec rec("PLAY", richFigure("PLAY").build());
    // l is the number of trigger bytes, and n9 is two cameras of nine bytes each. Fields behind
    // "intrig" move by l, those behind "cams" by n9 as well: "play" lies at 356 + 3 + 18 = 377,
    // and its 8 bytes end the record at 385.
    const std::int64_t l = 3, n9 = 18;
    EXPECT_EQ(rec.t(), (ObjRec::Layout{{"type2", 193},
                                       {"enemy", 202},
                                       {"motion_task", 204},
                                       {"ai_task", 206},
                                       {"task3", 208},
                                       {"b141", 212},
                                       {"b146", 213},
                                       {"motion", 217},
                                       {"L", 242},
                                       {"intrig", 244},
                                       {"name2", 246 + l},
                                       {"b14e", 271 + l},
                                       {"ncams", 275 + l},
                                       {"cams", 277 + l},
                                       {"u229", 277 + l + n9},
                                       {"navoid", 279 + l + n9},
                                       {"avoid", 281 + l + n9},
                                       {"s88", 313 + l + n9},
                                       {"t21", 335 + l + n9},
                                       {"play", 356 + l + n9}}));
    EXPECT_EQ(rec.buf().size(), std::size_t(364 + l + n9));
}

TEST(ObjRecTest, Getters) {
    const ObjRecWriter w = richFigure("PLAY");
    const ObjRec rec("PLAY", w.build());
    EXPECT_EQ(rec.name(), "HERO");
    EXPECT_EQ(rec.inst(), "AVATAR");
    EXPECT_EQ(rec.hand(), "LHAND");
    EXPECT_EQ(rec.pos(), (std::vector<std::int64_t>{-100, 20, 300000}));
    // The three flags set by the writer are written out as numbers, which pins the values of the
    // named constants.
    EXPECT_EQ(rec.flags(), 1 + 64 + 32);
    EXPECT_EQ(rec.holder(), 4);
    EXPECT_EQ(rec.velocity(), (std::vector<std::int64_t>{1, -2, 3}));
    // The writer stored i * 11 - 5, so the last local is 9 * 11 - 5 = 94 and the first, read as
    // hp, is -5.
    EXPECT_EQ(rec.locals()[9], 94);
    EXPECT_EQ(rec.hp(), -5);
    EXPECT_EQ(rec.enemy(), 7);
    EXPECT_EQ(rec.motionTask(), 12);
    EXPECT_EQ(rec.aiTask(), 13);
    EXPECT_EQ(rec.aiOff(), -1);
    EXPECT_EQ(rec.hookTask(), 9);
    // The value has its top bit set, so a signed 32-bit read would come back negative.
    EXPECT_EQ(rec.playerClock(), 0xDEADBEEF);
    EXPECT_EQ(rec.playerTarget(), 3);
    EXPECT_TRUE(rec.teeter());
    EXPECT_EQ(rec.zCap(), -40);
    EXPECT_EQ(rec.foot(), 17);
    EXPECT_EQ(rec.motion(), "walk");
    EXPECT_EQ(rec.aiName(), "AI_GUARD");
    EXPECT_EQ(rec.inTrig(), (Bytes{1, 0, 1}));
    EXPECT_EQ(rec.viewCams(), (std::vector<std::string>{"CAM1", "LONGCAMNM"}));
    EXPECT_EQ(rec.avoid(), (std::vector<std::pair<std::int64_t, std::int64_t>>{{5, 300}, {6, 120}}));
    // In the matrix 256 stands for one, so the writer's unturned figure has 256 on the diagonal
    // and heading 0.
    EXPECT_EQ(rec.matrix()[2][2], 256);
    EXPECT_EQ(rec.heading(), 0.0);

    // The same two bytes read signed as aiOff and unsigned as enemy.
    ObjRecWriter ff = ObjRecWriter::figure("A");
    ff.enemy = 0xFFFF;
    ff.aiOff = -1;
    const ObjRec both("FIGR", ff.build());
    EXPECT_EQ(both.enemy(), 65535);
    EXPECT_EQ(both.aiOff(), -1);

    // The name is given in upper case, and only if it consists of letters, digits and underscores.
    // One other character, such as the hyphen in "AI-1" or a byte beyond ASCII, makes the whole
    // name empty.
    for (const auto& [stored, read] : std::vector<std::pair<std::string, std::string>>{
             {"ai_guard", "AI_GUARD"}, {"AI-1", ""}, {"", ""}, {"caf\xE9", ""}, {"Zz_09", "ZZ_09"}}) {
        ObjRecWriter named = ObjRecWriter::figure("A");
        named.aiName = stored;
        EXPECT_EQ(ObjRec("FIGR", named.build()).aiName(), read) << stored;
    }
}

TEST(ObjRecTest, SettersPatchInPlace) {
    const Bytes raw = richFigure("FIGR").build();
    ObjRec rec("FIGR", raw);

    // Values that aren't given keep what the record had, so z stays 300000; a surplus fourth
    // value, as in the velocity below, is ignored.
    rec.setPos({7, 8});
    EXPECT_EQ(rec.pos(), (std::vector<std::int64_t>{7, 8, 300000}));
    rec.setVelocity({-9, 10, 11, 12});
    EXPECT_EQ(rec.velocity(), (std::vector<std::int64_t>{-9, 10, 11}));
    // Unlike setPos, a short list here clears the rest: the eight locals behind 5 and 6 become 0.
    // From a longer list the first ten are taken.
    rec.setLocals({5, 6});
    EXPECT_EQ(rec.locals(), (std::vector<std::int64_t>{5, 6, 0, 0, 0, 0, 0, 0, 0, 0}));
    rec.setLocals({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    EXPECT_EQ(rec.locals().back(), 10);
    // Numbers too large for their field lose their upper bits: flags keep one byte, so 0x1FF
    // becomes 0xFF, and the holder keeps two, so 0x12345 becomes 0x2345.
    rec.setFlags(0x1FF);
    EXPECT_EQ(rec.flags(), 0xFF);
    rec.setHolder(0x12345);
    EXPECT_EQ(rec.holder(), 0x2345);
    rec.setEnemy(-1);
    EXPECT_EQ(rec.enemy(), 65535);
    // aiOff lies in the same two bytes as enemy, so this overwrites the 65535 just checked; the
    // order of these lines matters.
    rec.setAIOff(-300);
    EXPECT_EQ(rec.aiOff(), -300);
    rec.setMotionTask(3);
    rec.setAITask(4);
    EXPECT_EQ(rec.motionTask(), 3);
    EXPECT_EQ(rec.aiTask(), 4);
    rec.setZCap(-1000);
    rec.setFoot(99);
    EXPECT_EQ(rec.zCap(), -1000);
    EXPECT_EQ(rec.foot(), 99);
    rec.setTeeter(false);
    EXPECT_FALSE(rec.teeter());
    rec.setTeeter(true);
    // The flag fills all four bytes from 213 up to the motion name at 217, so the three behind the
    // first must be cleared.
    EXPECT_EQ(Bytes(rec.buf().begin() + 213, rec.buf().begin() + 217), (Bytes{1, 0, 0, 0}));

    const std::string thirty = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234";
    rec.setMotion(thirty);
    // The motion name has 25 bytes, from 217 to 241. A longer name is cut to 24 characters so that
    // the last byte stays a terminator and "L" at 242 isn't touched.
    EXPECT_EQ(rec.motion(), thirty.substr(0, 24));
    EXPECT_EQ(rec.buf()[217 + 24], 0);
    rec.setMotion("run");
    EXPECT_EQ(rec.motion(), "run");
    EXPECT_EQ(rec.buf()[217 + 5], 'F'); // bytes behind the new NUL keep their old contents
    rec.setAIName("ai_hunter");
    EXPECT_EQ(rec.aiName(), "AI_HUNTER");

    // A list of another length than the record's three trigger bytes is refused as a whole, since
    // taking it would shift every field behind it.
    rec.setInTrig(Bytes{9, 9});
    EXPECT_EQ(rec.inTrig(), (Bytes{1, 0, 1}));
    rec.setInTrig(Bytes{4, 5, 6});
    EXPECT_EQ(rec.inTrig(), (Bytes{4, 5, 6}));

    std::vector<std::pair<std::int64_t, std::int64_t>> ten;
    for (int i = 1; i <= 10; ++i) ten.emplace_back(i, 10 * i);
    rec.setAvoid(ten);
    EXPECT_EQ(rec.avoid(), std::vector(ten.begin(), ten.begin() + 8));
    rec.setAvoid({{3, 4}});
    EXPECT_EQ(rec.avoid(), (std::vector<std::pair<std::int64_t, std::int64_t>>{{3, 4}}));
    // A pair takes four bytes and the eight slots take 32. After one pair is set, the other 28
    // bytes must be zero, with nothing left of the longer list before.
    const std::int64_t avoidAt = rec.t().at("avoid");
    EXPECT_EQ(Bytes(rec.buf().begin() + avoidAt + 4, rec.buf().begin() + avoidAt + 32), Bytes(28, 0));

    // Every opaque byte is where it was, and the record still decodes.
    const std::vector<std::pair<std::int64_t, std::int64_t>> opaque{
        {70, 36}, {146, 1}, {183, 8}, {193, 9}, {208, 2}, {212, 1}, {rec.t().at("s88") + 4, 16}, {rec.t().at("t21"), 21}};
    for (const auto& [from, count] : opaque)
        for (std::int64_t i = from; i < from + count; ++i) EXPECT_EQ(rec.buf()[i], raw[i]) << i;
    // Decoding the patched bytes afresh gives the same table, so no setter changed a count or the
    // length.
    EXPECT_EQ(ObjRec("FIGR", rec.encode()).t(), rec.t());
}

TEST(ObjRecTest, HeadingToMatrixAndBack) {
    ObjRec rec("ITEM", ObjRecWriter::item("BOX").build());
    using Rows = std::array<std::array<std::int64_t, 3>, 3>;
    struct Case {
        double heading;
        Rows rows;
    };
    // The upper rows are (cos, -sin) and (sin, cos) times 256, rounded: for 45 degrees 256 *
    // 0.7071 = 181.02 gives 181. Both parts round alike there, so the angle comes back exactly, as
    // it does for the quarter turns; -90 returns as -90, not 270.
    for (const Case& c : {Case{45, {{{181, -181, 0}, {181, 181, 0}, {0, 0, 256}}}},
                          Case{90, {{{0, -256, 0}, {256, 0, 0}, {0, 0, 256}}}},
                          Case{180, {{{-256, 0, 0}, {0, -256, 0}, {0, 0, 256}}}},
                          Case{-90, {{{0, 256, 0}, {-256, 0, 0}, {0, 0, 256}}}}}) {
        rec.setHeading(c.heading);
        EXPECT_EQ(rec.matrix(), c.rows) << c.heading;
        EXPECT_DOUBLE_EQ(rec.heading(), c.heading);
    }
}
