/*
 * Writes a complete figure into a temporary game folder and checks what FigureAssets loads from
 * it. The BED text names the mesh, skeleton, skin and motion files, and the constructor follows
 * those names, so a test changes the BED or one listed file and then constructs the assets again.
 * Motion lookup, the choice of the initial motion and posing are checked on the loaded result.
 * Failures are compared by their full error text.
 */
#include <gtest/gtest.h>

#include "core/render/FigureAssets.hpp"
#include "tests/support/ErrorText.hpp"
#include "demo/FigureWriter.hpp"
#include "demo/SkinWriter.hpp"

using namespace tarnveil;

namespace figure_assets_test {

using namespace tarnveil::fixtures;

namespace {

// Makes a motion of one frame. By default both limbs have zero angles, which leaves the mesh in
// its rest shape; the frame time serves as a mark to tell motions of the same name apart.
MotionWriter motion(const std::string& name, int frameTime,
                    std::vector<IVec3> limbs = {{0, 0, 0}, {0, 0, 0}}) {
    MotionWriter w;
    w.motion.name = name;
    w.motion.frameTime = frameTime;
    w.motion.frames = {{{0, 0, 0}, {0, 0, 0}, std::move(limbs)}};
    return w;
}

// A two-limb figure with a 10-vertex mesh and 8 skin links.
FigureWriter guard() {
    FigureWriter f;
    f.type = "GUARD";
    // Vertices 0 and 2 lie on the y axis, so a quarter turn about z moves their whole length to
    // negative x: 5 becomes -5 and 12 becomes -12.
    f.mesh.verts = {{0, 5, 0}, {1, 2, 3}, {0, 12, 0}, {4, 4, 4}, {5, 5, 5},
                    {6, 6, 6}, {7, 7, 7}, {8, 8, 8},  {9, 9, 9}, {10, 10, 10}};
    f.mesh.quads = {{1, 2, {0, 1, 2, 3}}};
    f.limbs = {{"BODY", -1, {0, 0, 0}, {0, 0, 0}, 10, {0, 0, 0}},
               {"HEAD", 0, {0, 0, 0}, {0, 0, 0}, 4, {0, 0, 0}}};
    f.links = {0, 0, 1, 1, 0, 0, 1, 1};
    // WALK occurs in two files with frame times 1 and 3, and the names mix upper and lower case,
    // to check which one is kept and how names are stored. The angle 64 is a quarter turn, and
    // that frame has angles for the first limb only.
    f.motionFiles = {{"guard1.mtn", {motion("walk", 1), motion("Stand", 2)}},
                     {"MISSING.MTN", {}},
                     {"GUARD3.MTN", {motion("WALK", 3), motion("turn", 4, {{0, 0, 64}})}}};
    // The middle volume ends in 0 and is expected to be left out after loading.
    f.col = std::vector<ColVolume>{{0, 1, 20}, {1, 2, 0}, {1, 3, 8}};
    return f;
}

std::string loadError(const TempGameFolder& folder, const std::string& type) {
    return errorOf([&] { FigureAssets assets(type, folder.folder()); });
}

} // namespace

TEST(FigureAssetsTest, LoadsEverythingTheBedFileNames) {
    TempGameFolder folder;
    const FigureWriter f = guard();
    f.writeInto(folder);
    // writeInto has to run first, since the figure lists this file too. Loading must then skip the
    // name without an error.
    std::filesystem::remove(folder.path() / "BODY" / "MISSING.MTN"); // a listed motion file that is not there

    const FigureAssets assets("GUARD", folder.folder());
    EXPECT_EQ(assets.type, "GUARD");
    EXPECT_EQ(assets.mesh.verts.size(), 10u);
    EXPECT_EQ(assets.mesh.polys.size(), 1u);
    EXPECT_EQ(assets.skeleton.limbs, f.limbs);
    EXPECT_EQ(assets.skin.links, f.links);
    ASSERT_EQ(assets.motions.size(), 3u); // WALK of the first file wins over the third file's
    EXPECT_EQ(assets.motions[0].name, "WALK");
    EXPECT_EQ(assets.motions[0].frameTime, 1);
    EXPECT_EQ(assets.motions[1].name, "STAND");
    EXPECT_EQ(assets.motions[2].name, "TURN");
    EXPECT_EQ(assets.col, (std::vector<ColVolume>{{0, 1, 20}, {1, 3, 8}}));

    // Lookups compare upper case exactly.
    ASSERT_NE(assets.motion("stand"), nullptr);
    EXPECT_EQ(assets.motion("stand")->frameTime, 2);
    EXPECT_EQ(assets.motion("Stand2"), nullptr);
    EXPECT_EQ(assets.initialMotion(), assets.motion("STAND"));

    // Posing: 10 vertices and 8 links give 8 vertices; the all-zero frame gives the mesh back.
    const std::vector<Vec3> rest = assets.pose(assets.motion("walk")->frames[0]);
    ASSERT_EQ(rest.size(), 8u);
    for (std::size_t i = 0; i < rest.size(); ++i)
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(rest[i][k], assets.mesh.verts[i][k], 1e-9);
    // TURN gives no angle for HEAD, but vertex 2 still turns, because HEAD hangs on BODY and
    // follows it.
    const std::vector<Vec3> turned = assets.pose(assets.motion("TURN")->frames[0]);
    EXPECT_NEAR(turned[0][0], -5, 1e-9);
    EXPECT_NEAR(turned[2][0], -12, 1e-9);
}

TEST(FigureAssetsTest, MotionFileLists) {
    TempGameFolder folder;
    FigureWriter f = guard();
    f.col.reset();
    f.motionKey = "MOTN";
    // Drops the entry MISSING.MTN, leaving the two files that hold WALK, STAND and TURN.
    f.motionFiles.erase(f.motionFiles.begin() + 1);
    f.writeInto(folder);
    FigureAssets assets("GUARD", folder.folder());
    EXPECT_EQ(assets.motions.size(), 3u); // MOTN is read when there is no LIST
    EXPECT_TRUE(assets.col.empty());

    // With both keys only LIST counts, even when it names nothing that exists.
    folder.writeText("BODY/GUARD.BED", f.bedText() + "LIST = NONE.MTN\r\n");
    // The files are read by the constructor, so a changed BED needs a new object.
    assets = FigureAssets("GUARD", folder.folder());
    EXPECT_TRUE(assets.motions.empty());
    EXPECT_EQ(assets.initialMotion(), nullptr);

    // Without a STAND motion the first one is the initial motion.
    folder.writeText("BODY/GUARD.BED", f.bedText() + "LIST = GUARD3.MTN\r\n");
    // GUARD3.MTN holds WALK and TURN, so WALK comes first and is chosen.
    assets = FigureAssets("GUARD", folder.folder());
    ASSERT_NE(assets.initialMotion(), nullptr);
    EXPECT_EQ(assets.initialMotion()->name, "WALK");
}

TEST(FigureAssetsTest, Errors) {
    TempGameFolder folder;
    // All files of a valid figure stay in the folder, and each case below replaces the BED alone.
    // A failure therefore comes from the line that case leaves out or points elsewhere.
    guard().writeInto(folder);
    const std::string where = " not found in " + folder.path().string();
    EXPECT_EQ(loadError(folder, "NOBODY"), "BODY/NOBODY.BED" + where);

    const std::string real = "REAL = GUARD.EOR\r\n", skel = "SKEL = GUARD.SKL\r\n",
                      skin = "SKIN = GUARD.SKN\r\n";
    // A lone plus sign counts as no name. Naming the wrong existing file fails at the first tag
    // that is missing from it. A motion file that exists but is not an IFF FORM is an error,
    // unlike one that is absent.
    const struct {
        std::string bed;
        std::string error;
    } cases[] = {
        {skel + skin, "GUARD.BED has no REAL"},
        {real + skin, "GUARD.BED has no SKEL"},
        {real + skel + "SKIN = +\r\n", "GUARD.BED has no SKIN"},
        {"REAL = GONE.EOR\r\n" + skel + skin, "BODY/GONE.EOR" + where},
        {real + "SKEL = GUARD.SKN\r\n" + skin, "tag LIMB not found"},
        {real + skel + "SKIN = GUARD.SKL\r\n", "tag LINK not found"},
        {real + skel + skin + "LIST = GUARD.COL\r\n", "MTN is not an IFF FORM"},
        {"REAL = GUARD.BED\r\n" + skel + skin, "EOR without VERT"},
    };
    for (const auto& c : cases) {
        folder.writeText("BODY/GUARD.BED", c.bed);
        EXPECT_EQ(loadError(folder, "GUARD"), c.error) << c.bed;
    }
}

} // namespace figure_assets_test
