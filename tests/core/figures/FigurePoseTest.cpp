/*
 * Checks how a figure's playback state becomes vertices. currentPose turns idx, phase and duration
 * into frames, an index and a fraction; interpolatedPose blends that frame with the next, or
 * returns the shared exact pose when there is nothing to blend. Figures of one type share their
 * assets object, so the tests compare pointers where a pose must be reused and contents where only
 * the result matters.
 */
#include "core/figures/FigurePose.hpp"

#include <gtest/gtest.h>

#include "tests/core/figures/MotionGame.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

// Halfway between 0 and -5 is -2.5 and gives -2, so negative values move toward zero. The way from
// 250 to 10 is the plain numeric one through 130.
TEST(FigurePoseTest, BlendingTruncatesTowardZeroWithoutWrapping) {
    EXPECT_EQ(lerpInt3({0, 0, 100}, {10, -5, 101}, 0.5), (IVec3{5, -2, 100}));
    EXPECT_EQ(lerpInt3({250, -250, 7}, {10, -10, 7}, 0.5), (IVec3{130, -130, 7}));
    EXPECT_EQ(lerpInt3({1, 2, 3}, {9, 9, 9}, 0), (IVec3{1, 2, 3}));
    // The third limb has no partner in the second frame, so the result has two limbs.
    EXPECT_EQ(blendLimbs(0.5, {{250, 0, 0}, {4, 4, 4}, {8, 8, 8}}, {{10, 0, 0}, {0, 0, 0}}),
              (std::vector<IVec3>{{130, 0, 0}, {2, 2, 2}}));
    EXPECT_TRUE(blendLimbs(0.5, {}, {{1, 1, 1}}).empty());
}

TEST(FigurePoseTest, CurrentPoseOfAFigure) {
    MotionGame g;
    Figure none("F", "GUARD", nullptr, 512, 200);
    EXPECT_EQ(none.currentPose(), std::nullopt);
    none.frames = std::vector<MotionFrame>{};
    EXPECT_EQ(none.currentPose(), std::nullopt);

    const auto f = g.guard();
    ASSERT_TRUE(f->setMotion("WALK", true, false, false, false));
    auto pose = f->currentPose();
    ASSERT_TRUE(pose.has_value());
    EXPECT_EQ(pose->motion, "WALK");
    EXPECT_EQ(pose->frames, *f->frames);
    EXPECT_EQ(pose->idx, 0);
    EXPECT_EQ(pose->fraction, 0); // just started

    // 512 of 1024 is half. Once motionDuration has run below, the same phase is measured against
    // 1152 and gives about 0.444, so the order of these checks matters.
    f->phase = 512; // the base duration 512 × 2, nothing cached yet
    EXPECT_DOUBLE_EQ(f->currentPose()->fraction, 0.5);
    EXPECT_EQ(motionDuration(g.world, *f), 1152); // cached: the difficulty term counts now
    EXPECT_DOUBLE_EQ(f->currentPose()->fraction, 512.0 / 1152);
    f->frozen = true;
    EXPECT_EQ(f->currentPose()->fraction, 0);
    f->frozen = false;
    // WALK has frames 0 to 2, so an index past the end is clamped to the last one.
    f->idx = 9;
    EXPECT_EQ(f->currentPose()->idx, 2);
    // Both sources of a duration have to go: motionInfo gives the base value, and the cached 1152
    // belongs to the old motId.
    f->motionInfo.reset();
    f->motId += 1;
    EXPECT_EQ(f->currentPose()->fraction, 0); // no duration
}

TEST(FigurePoseTest, ExactFramesAreSharedByTheFiguresOfAType) {
    MotionGame g;
    auto& assets = *g.game.resources->worldAssets("GUARD");
    const auto* walk = assets.assets.motion("WALK");
    ASSERT_NE(walk, nullptr);
    const auto first = assets.cachedPose("WALK", walk->frames, 1);
    ASSERT_EQ(first->size(), 4u);
    EXPECT_EQ(assets.cache.count("WALK#1"), 1u);

    const auto a = g.guard();
    const auto b = g.guard();
    for (const auto& f : {a, b}) {
        // Freezing forces the fraction to 0, so the phase of 700 below has no effect and both
        // figures land on exact frame 1.
        ASSERT_TRUE(f->setMotion("WALK", true, true, false, false)); // frozen
        f->idx = 1;
        f->phase = 700;
        const auto pose = *f->currentPose();
        EXPECT_EQ(f->assets->interpolatedPose(*pose.motion, pose.frames, pose.idx, pose.fraction), first);
    }
    // The last frame is never blended.
    EXPECT_EQ(assets.interpolatedPose("WALK", walk->frames, 2, 0.7), assets.cachedPose("WALK", walk->frames, 2));
    EXPECT_EQ(assets.cache.size(), 2u);
}

TEST(FigurePoseTest, InBetweenPosesBlendAndAreNotCached) {
    MotionGame g;
    auto& assets = *g.game.resources->worldAssets("GUARD");
    const auto* walk = assets.assets.motion("WALK");
    const auto half = assets.interpolatedPose("WALK", walk->frames, 0, 0.5);
    // Has to come before the cachedPose calls below, which fill the cache themselves.
    EXPECT_TRUE(assets.cache.empty());
    MotionFrame blended = walk->frames[0];
    blended.limbs = blendLimbs(0.5, walk->frames[0].limbs, walk->frames[1].limbs);
    EXPECT_EQ(*half, assets.assets.pose(blended));
    EXPECT_NE(*half, *assets.cachedPose("WALK", walk->frames, 0));
    EXPECT_NE(*half, *assets.cachedPose("WALK", walk->frames, 1));
}

TEST(FigurePoseTest, AnEqualInBetweenPoseIsSharedAndNoOtherIsServedForIt) {
    MotionGame g;
    auto& assets = *g.game.resources->worldAssets("GUARD");
    const auto* walk = assets.assets.motion("WALK");
    const auto blendedPose = [&](const std::vector<MotionFrame>& frames, double t) {
        MotionFrame blended = frames[0];
        blended.pos = lerpInt3(frames[0].pos, frames[1].pos, t);
        blended.limbs = blendLimbs(t, frames[0].limbs, frames[1].limbs);
        return assets.assets.pose(blended);
    };
    const auto half = assets.interpolatedPose("WALK", walk->frames, 0, 0.5);
    EXPECT_EQ(assets.interpolatedPose("WALK", walk->frames, 0, 0.5), half); // a second figure on the same pose

    // Other frames under the same name and index, other fractions, and more poses than are kept.
    std::vector<MotionFrame> other = walk->frames;
    // Only frame 1 differs, so a lookup by name, index and fraction alone would return the half
    // pose made above.
    other[1].limbs[0][1] += 40;
    EXPECT_EQ(*assets.interpolatedPose("WALK", other, 0, 0.5), blendedPose(other, 0.5));
    for (const double t : {0.25, 0.75, 0.125, 0.875, 0.375})
        EXPECT_EQ(*assets.interpolatedPose("WALK", walk->frames, 0, t), blendedPose(walk->frames, t)) << t;
    // Compared by content, since the five fractions above may have pushed the first blend out.
    EXPECT_EQ(*assets.interpolatedPose("WALK", walk->frames, 0, 0.5), *half);
    EXPECT_EQ(*half, blendedPose(walk->frames, 0.5));
    EXPECT_TRUE(assets.cache.empty());
}

TEST(FigurePoseTest, AHeldFrameIsNeverServedForTheMotionsOwnFrame) {
    MotionGame g;
    auto& assets = *g.game.resources->worldAssets("GUARD");
    const auto* walk = assets.assets.motion("WALK");
    // The held frame will also be called WALK with index 0, so this is the entry it could be
    // confused with.
    const auto own = assets.cachedPose("WALK", walk->frames, 0);

    // A figure stopped on frame 1 holds that frame as a one-frame WALK.
    const auto f = g.guard();
    ASSERT_TRUE(f->setMotion("WALK", true, false, false, false));
    f->idx = 1;
    f->stopMotion();
    const auto pose = *f->currentPose();
    const auto held = assets.interpolatedPose(*pose.motion, pose.frames, pose.idx, pose.fraction);
    EXPECT_EQ(*held, *assets.cachedPose("WALK", walk->frames, 1));
    EXPECT_EQ(assets.cachedPose("WALK", walk->frames, 0), own);
    EXPECT_EQ(assets.interpolatedPose(*pose.motion, pose.frames, pose.idx, pose.fraction), held); // cached too

    // Past the variants a held frame is posed at each draw, still never mixed up.
    std::vector<MotionFrame> one{walk->frames[0]};
    // Twelve different frames ask under the same name and index. A match that did not compare the
    // frame itself would return the pose of an earlier k.
    for (int k = 1; k <= 12; ++k) {
        one[0].limbs[0][1] = k;
        EXPECT_EQ(*assets.cachedPose("WALK", one, 0), assets.assets.pose(one[0])) << k;
    }
    EXPECT_EQ(assets.cachedPose("WALK", walk->frames, 0), own);
}

TEST(FigurePoseTest, AnIndexOutsideTheFramesGivesNoVertices) {
    MotionGame g;
    auto& assets = *g.game.resources->worldAssets("GUARD");
    const auto* walk = assets.assets.motion("WALK");
    // With three frames, 3 is the first index past the end. The result is an empty list behind a
    // non-null pointer, so it can be dereferenced directly.
    for (const std::int64_t index : {-1, 3, 1000}) {
        EXPECT_TRUE(assets.cachedPose("WALK", walk->frames, index)->empty()) << index;
        EXPECT_TRUE(assets.interpolatedPose("WALK", walk->frames, index, 0.5)->empty()) << index;
    }
    EXPECT_TRUE(assets.cachedPose("WALK", {}, 0)->empty());
    EXPECT_TRUE(assets.cache.empty());
}
