/*
 * Checks which items a camera draws, where their vertices end up, and how meshes are kept. An item
 * lying in the world uses its own matrix and position; a held one goes through the grip in the
 * body frame and then the holder's turn and place. Both paths end in the list from itemDrawables,
 * which takes its meshes from the cache in the world's item state. The camera sits at the origin
 * looking along +y, so a point's y is its depth.
 */
#include "core/items/ItemDrawing.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "core/render/Scene.hpp"
#include "tests/support/ItemFixtures.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

// A camera at the origin looking along +y.
const std::array<Vec3, 3> kRows{Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}};
const Vec3 kOrigin{0, 0, 0};

std::vector<std::string> namesOf(const std::vector<DrawFigure>& list) {
    std::vector<std::string> out;
    for (const DrawFigure& d : list) out.push_back(d.name);
    return out;
}

} // namespace

TEST(ItemDrawingTest, WhatIsDrawn) {
    auto game = handsGame();
    World& w = *game.world;
    clearItems(w);
    // Figures and lying items share a point 1000 units in front of the camera. Depth therefore
    // drops none of them, and each missing item has a cause of its own.
    const auto hero = standingPlayer(w, {0, 1000, 0});
    const auto guard = w.makeFigure("GUARD1");
    guard->pos = Vec3{0, 1000, 0};
    guard->setMotion("STAND", true, false, true, false);
    // The guard is seen from CAM2 only, so nothing it holds can appear for CAM1.
    guard->viewCams = std::vector<std::string>{"CAM2"};

    lyingItem(w, "SWORD", {0, 1000, 0})->name = "LYING";
    lyingItem(w, "SWORD", {0, 1000, 0})->hidden = true;
    lyingItem(w, "TORCH", {0, 1000, 0}); // no mesh
    // A lying item needs a matrix as well as a position to be drawn.
    lyingItem(w, "SWORD", {0, 1000, 0})->matrix.reset();
    carriedItem(w, "SWORD", *hero, "RTHAND")->name = "RIGHT";
    carriedItem(w, "KEY", *hero, "LTHAND")->name = "LEFT";
    carriedItem(w, "KEY", *hero, "INVENTORY");
    carriedItem(w, "SWORD", *guard, "CLAW"); // a limb, not a hand
    carriedItem(w, "KEY", *guard, "RTHAND"); // no such limb
    carriedItem(w, "KEY", *guard, "LTHAND");
    // The owner named here does not exist, so there is no hand to place the sword in.
    w.addItem(std::make_shared<Item>("SWORD", "SWORD", std::string("NOBODY")))->slot = "RTHAND";
    w.addItem(std::make_shared<Item>("SWORD", "SWORD", std::nullopt)); // never placed

    EXPECT_EQ(namesOf(itemDrawables(w, "CAM1", kOrigin, kRows)), (std::vector<std::string>{"LYING", "RIGHT", "LEFT"}));
    // A holder seen from other cameras only takes its hand items along.
    hero->viewCams = std::vector<std::string>{"CAM2"};
    EXPECT_EQ(namesOf(itemDrawables(w, "CAM1", kOrigin, kRows)), std::vector<std::string>{"LYING"});
    EXPECT_EQ(namesOf(itemDrawables(w, "CAM2", kOrigin, kRows)).size(), 3U);
}

TEST(ItemDrawingTest, NearCutDropsTheWholeItem) {
    auto game = handsGame();
    World& w = *game.world;
    clearItems(w);
    // The sword's nearest vertex is its origin (depth = its y).
    const auto sword = lyingItem(w, "SWORD", {0, 200.5, 0});
    // The cut lies at depth 200, and reaching it is enough: 200.5 is still drawn, 200 is not.
    EXPECT_EQ(itemDrawables(w, "CAM1", kOrigin, kRows).size(), 1U);
    sword->pos = Vec3{0, 200, 0};
    EXPECT_TRUE(itemDrawables(w, "CAM1", kOrigin, kRows).empty());
    // One vertex behind the camera drops it though the rest is in view.
    sword->pos = Vec3{0, 1000, 0};
    // The middle row flips and stretches y by 30, so a vertex at local y lands at depth 1000 - 30
    // * y. At a local y of 40 that would be -200, behind the camera, while the origin vertex stays
    // at 1000.
    sword->matrix = Mat3{{Vec3{1, 0, 0}, Vec3{0, -30, 0}, Vec3{0, 0, 1}}};
    EXPECT_TRUE(itemDrawables(w, "CAM1", kOrigin, kRows).empty());
}

TEST(ItemDrawingTest, VerticesAndTextureFrames) {
    auto game = handsGame();
    World& w = *game.world;
    clearItems(w);
    // Rows and a position at which fused and plain sums differ in the last bit.
    const Mat3 m{{Vec3{47.0 / 28, 0, 0}, Vec3{28.0 / 74, 1, 0}, Vec3{45.0 / 31, 0, 1}}};
    const auto sword = lyingItem(w, "SWORD", {0, 5000, 0});
    sword->matrix = m;
    sword->anim["BLADE"].frame = 3;
    const auto list = itemDrawables(w, "CAM1", kOrigin, kRows);
    ASSERT_EQ(list.size(), 1U);
    const EORMesh* mesh = itemMesh(w, "SWORD");
    // The draw entry shares the cached mesh object; comparing addresses rules out a copy.
    ASSERT_EQ(list[0].mesh.get(), mesh);
    ASSERT_EQ(list[0].world.size(), mesh->verts.size());
    bool differs = false;
    for (std::size_t i = 0; i < mesh->verts.size(); ++i) {
        const Vec3& v = mesh->verts[i];
        for (int c = 0; c < 3; ++c) {
            // The order of the sum matters for the last bit: the x product is rounded first, y and
            // z are then added with one rounding each, and the position comes last as a plain
            // addition.
            const double fused = std::fma(v[2], m.r[2][c], std::fma(v[1], m.r[1][c], v[0] * m.r[0][c])) + (*sword->pos)[c];
            // volatile forces each product to be rounded on its own. Without it the compiler may
            // fuse the plain sum too, and the two results could no longer be told apart.
            volatile double a = v[0] * m.r[0][c], b = v[1] * m.r[1][c], d = v[2] * m.r[2][c];
            const double plain = a + b + d + (*sword->pos)[c];
            differs = differs || plain != fused;
            EXPECT_EQ(list[0].world[i][c], fused) << i << " " << c;
        }
    }
    // Guards the test itself: if no coordinate differed between the two sums, the exact
    // comparisons above would pass for either way of adding.
    EXPECT_TRUE(differs);
    EXPECT_EQ(list[0].anim, (TextureFrames{{"BLADE", 3}}));
}

TEST(ItemDrawingTest, AHandItemFollowsItsHoldersTurn) {
    auto game = handsGame();
    World& w = *game.world;
    clearItems(w);
    const auto hero = standingPlayer(w, {0, 1000, 0}, 90);
    const auto sword = carriedItem(w, "SWORD", *hero, "RTHAND");
    const auto list = itemDrawables(w, "CAM1", kOrigin, kRows);
    ASSERT_EQ(list.size(), 1U);
    const auto grip = gripTransform(w, *hero, *sword);
    const auto placed = itemWorldPosition(w, *sword);
    ASSERT_TRUE(placed);
    const EORMesh& mesh = *itemMesh(w, "SWORD");
    for (std::size_t i = 0; i < mesh.verts.size(); ++i) {
        const Vec3 local = grip->matrix.transform(mesh.verts[i]);
        // The expected point repeats the drawing path step by step: grip matrix, grip offset, then
        // the holder's place with its heading negated. The same operations in the same order allow
        // an exact comparison, while the pose below combines the matrices beforehand and so needs
        // a tolerance.
        const Vec3 expected = Scene::place({{local[0] + grip->pos[0], local[1] + grip->pos[1], local[2] + grip->pos[2]}},
                                           *hero->pos, -90)[0];
        EXPECT_EQ(list[0].world[i], expected);
        // The world pose of the item gives the same points, up to rounding.
        const Vec3 viaPose = placed->matrix.transform(mesh.verts[i]);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(viaPose[c] + placed->pos[c], expected[c], 1e-9);
    }
    // The origin vertex lies at the hand: (3, 16) turned by 90 degrees.
    EXPECT_NEAR(placed->pos[0], 16, 1e-9);
    EXPECT_NEAR(placed->pos[1], 997, 1e-9);
}

TEST(ItemDrawingTest, ItemWorldPosition) {
    auto game = handsGame();
    World& w = *game.world;
    const auto lying = lyingItem(w, "SWORD", {1, 2, 3});
    const auto pose = itemWorldPosition(w, *lying);
    ASSERT_TRUE(pose);
    EXPECT_EQ(pose->pos, (Vec3{1, 2, 3}));
    // The refusals that follow are a lying item without a matrix, a packed item, an owner that
    // does not exist, and a holder that has no position itself.
    lying->matrix.reset();
    EXPECT_FALSE(itemWorldPosition(w, *lying));
    const auto hero = standingPlayer(w, {0, 0, 0});
    EXPECT_FALSE(itemWorldPosition(w, *carriedItem(w, "KEY", *hero, "INVENTORY")));
    EXPECT_FALSE(itemWorldPosition(w, Item("KEY", "KEY", std::string("NOBODY"))));
    hero->pos.reset();
    EXPECT_FALSE(itemWorldPosition(w, *carriedItem(w, "KEY", *hero, "LTHAND")));
}

TEST(ItemDrawingTest, MeshesAreReadOncePerTypeText) {
    auto game = handsGame();
    World& w = *game.world;
    const auto root = game.folder->path();
    const EORMesh* sword = itemMesh(w, "SWORD");
    ASSERT_NE(sword, nullptr);
    // With the file gone, only the cache can still answer for SWORD.
    std::filesystem::remove(root / "ITEMS" / "SWORD.IFF");
    EXPECT_EQ(itemMesh(w, "SWORD"), sword);
    // A lower-case type is its own entry: the file is gone by now.
    EXPECT_EQ(itemMesh(w, "sword"), nullptr);

    // The lower-case text still finds the file, but it is read into an entry of its own, so the
    // two spellings give different addresses.
    EXPECT_EQ(itemMesh(w, "key"), itemMesh(w, "key"));
    EXPECT_NE(itemMesh(w, "key"), nullptr);
    EXPECT_NE(itemMesh(w, "key"), itemMesh(w, "KEY"));

    // A missing or unreadable file is remembered as missing.
    EXPECT_EQ(itemMesh(w, "LAMP"), nullptr);
    // The file turns up only after the first miss. The remembered miss wins, so the new file is
    // not read.
    game.folder->write("ITEMS/LAMP.IFF", EORWriter().build());
    EXPECT_EQ(itemMesh(w, "LAMP"), nullptr);
    game.folder->write("ITEMS/BROKEN.IFF", Bytes{1, 2, 3});
    EXPECT_EQ(itemMesh(w, "BROKEN"), nullptr);
    // Misses count as entries too: SWORD, sword, key, KEY, LAMP and BROKEN make six.
    EXPECT_EQ(w.itemState.meshes.size(), 6U);
}
