#include <gtest/gtest.h>

#include "core/render/CosTable.hpp"
#include "core/render/Skeleton.hpp"
#include "tests/support/ErrorText.hpp"
#include "demo/ExecutableWriter.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

// A table whose entries are easy to tell apart: T[i] = i mod 200 + 1 (entry 360 is 161).
CosTable markedTable() {
    CosTable t{};
    for (std::size_t i = 0; i < t.size(); ++i) t[i] = static_cast<std::int32_t>(i % 200 + 1);
    return t;
}

} // namespace

TEST(CosTableTest, ReadFromTheExecutable) {
    const CosTable table = computedCosTable();
    EXPECT_EQ(table[1], 255);
    EXPECT_EQ(table[360], 0);
    EXPECT_EQ(readCosTable(executableWithCosTable(table)), table);
    const CosTable marked = markedTable();
    EXPECT_EQ(readCosTable(executableWithCosTable(marked)), marked);

    Bytes shortExe = executableWithCosTable(table);
    shortExe.pop_back();
    EXPECT_EQ(errorOf([&] { readCosTable(shortExe); }), "TARNVEIL.EXE too short for the cosine table");
}

TEST(CosTableTest, QuartersOfTheTurn) {
    const CosTable t = markedTable();
    const struct {
        std::int64_t angle;
        int cos, sin;
    } cases[] = {
        {0, 256, t[360]},
        {63, 256, t[360]},
        {64, t[1], t[359]},
        {23040, -t[360], 256},  // 90°
        {23104, -t[359], t[1]}, // 90.25°
        {46080, -256, -t[360]}, // 180°
        {69120, t[360], -256},  // 270°
        {69184, t[359], -t[1]}, // 270.25°
        {-1, t[1], -t[359]},    // quarter index 1439
        {92160, 256, t[360]},   // a full turn
        {-92160 * 3 + 64, t[1], t[359]},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tableCos(t, c.angle), c.cos) << c.angle;
        EXPECT_EQ(tableSin(t, c.angle), c.sin) << c.angle;
    }
}

TEST(CosTableTest, RowRotations) {
    const CosTable t = markedTable();
    for (std::int64_t small : {55, -55, 0}) {
        IMat3 m = kIntegerIdentity;
        rotateRows(t, m, small, 0, 1, 1);
        EXPECT_EQ(m, kIntegerIdentity) << small;
    }
    // 56 to 63 rotate with quarter index 0: cos 256, sin T[360] = 161.
    IMat3 m = kIntegerIdentity;
    rotateRows(t, m, 60, 0, 1, 1);
    EXPECT_EQ(m, (IMat3{{{256, 161, 0}, {-161, 256, 0}, {0, 0, 256}}}));
    m = kIntegerIdentity;
    rotateRows(t, m, 60, 0, 2, -1);
    EXPECT_EQ(m, (IMat3{{{256, 0, -161}, {0, 256, 0}, {161, 0, 256}}}));
    // Products are shifted with the sign kept: floor(-3 · 100 / 256) = -2.
    m = {{{-3, 0, 0}, {0, 0, 0}, {0, 0, 0}}};
    CosTable c = t;
    c[4] = 100;
    rotateRows(c, m, 256, 0, 1, 1);
    EXPECT_EQ(m[0][0], -2);
}

TEST(CosTableTest, LimbAnglesTurnInWholeDegrees) {
    const CosTable t = markedTable();
    IMat3 m = kIntegerIdentity;
    rotateLimbRows(t, m, {0, 0, 0});
    EXPECT_EQ(m, kIntegerIdentity);
    // Angle 1 (1.4°) turns by 1°: quarter index 4, cos T[4], sin T[356].
    rotateLimbRows(t, m, {0, 0, 1});
    EXPECT_EQ(m, (IMat3{{{t[4], t[356], 0}, {-t[356], t[4], 0}, {0, 0, 256}}}));
    m = kIntegerIdentity;
    rotateLimbRows(t, m, {1, 0, 0});
    EXPECT_EQ(m, (IMat3{{{256, 0, 0}, {0, t[4], t[356]}, {0, -t[356], t[4]}}}));
    m = kIntegerIdentity;
    rotateLimbRows(t, m, {0, 1, 0});
    EXPECT_EQ(m, (IMat3{{{t[4], 0, -t[356]}, {0, 256, 0}, {t[356], 0, t[4]}}}));
}

TEST(CosTableTest, RestPoseAndFootOffset) {
    const CosTable t = computedCosTable();
    // Limb 0 starts 100 up and turns its y axis straight down (-90° about x); limb 1 continues it.
    std::vector<Limb> limbs{{"HIP", -1, {-64, 0, 0}, {0, 0, 0}, 50, {0, 0, 100}}};
    RestPose pose = Skeleton::evaluateRestPose(t, limbs);
    EXPECT_EQ(pose.mats[0], (IMat3{{{256, 0, 0}, {0, 0, -256}, {0, 256, 0}}}));
    EXPECT_EQ(pose.ends[0], (IVec3{0, 0, 50}));
    EXPECT_EQ(restFootOffset(t, limbs), 50); // the limb's own extent below its end counts

    limbs.push_back({"LEG", 0, {0, 0, 0}, {0, 0, 0}, 30, {0, 0, 0}});
    pose = Skeleton::evaluateRestPose(t, limbs);
    EXPECT_EQ(pose.ends[1], (IVec3{0, 0, 20}));
    EXPECT_EQ(restFootOffset(t, limbs), 80);

    // The default angles are applied too, after the rest angles.
    limbs[0] = {"HIP", -1, {0, 0, 0}, {-64, 0, 0}, 50, {0, 0, 100}};
    EXPECT_EQ(Skeleton::evaluateRestPose(t, limbs).ends[0], (IVec3{0, 0, 50}));

    EXPECT_EQ(restFootOffset(t, {}), 0);
}
