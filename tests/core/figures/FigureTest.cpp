/*
 * Checks a new figure's defaults, the rule that decides whether a motion may loop, and the start
 * of a motion. setMotion either refuses and leaves motId alone, or resets the playback state and
 * raises motId by one.
 */
#include "core/figures/Figure.hpp"

#include <gtest/gtest.h>

#include "core/world/GameResources.hpp"
#include "demo/GameBuilder.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

// Limbs are the only difference between frames built here, so motionLoops has nothing else to
// judge by.
MotionFrame frame(std::vector<IVec3> limbs) { return MotionFrame{{0, 0, 0}, {0, 0, 0}, std::move(limbs)}; }

} // namespace

TEST(FigureTest, NewFigureDefaults) {
    const Figure f("F", "GUARD", nullptr, 512, 200);
    EXPECT_TRUE(f.loop);
    EXPECT_EQ(f.durId, -1);
    EXPECT_EQ(f.step, (std::array<std::int64_t, 3>{0, 0, 0}));
    EXPECT_TRUE(f.gravity);
    EXPECT_EQ(f.pos, std::nullopt);
    EXPECT_EQ(f.motion, std::nullopt);
    EXPECT_EQ(f.frames, std::nullopt);
    EXPECT_TRUE(f.collisions());
    Figure g = f;
    g.noCollide = true;
    EXPECT_FALSE(g.collisions());
}

// On each axis a limb may differ by at most 20 between the first and last frame, so 20 passes and
// 21 fails. The flag excuses only the third value of limb 0: a 64 there passes, but the same 64 on
// limb 1 does not. A limb that one of the two frames lacks is not compared.
TEST(FigureTest, MotionLoopsWhenTheEndsMeet) {
    const IVec3 zero{0, 0, 0};
    EXPECT_TRUE(motionLoops({}, false));
    EXPECT_TRUE(motionLoops({frame({zero})}, false));
    EXPECT_TRUE(motionLoops({frame({}), frame({{90, 0, 0}})}, false));
    EXPECT_TRUE(motionLoops({frame({zero, zero}), frame({{20, -20, 20}, {-20, 0, 0}})}, false));
    EXPECT_FALSE(motionLoops({frame({zero, zero}), frame({{0, 0, 0}, {0, 21, 0}})}, false));
    EXPECT_FALSE(motionLoops({frame({zero}), frame({{0, 0, 64}})}, false));
    EXPECT_TRUE(motionLoops({frame({zero}), frame({{0, 0, 64}})}, true));     // the root's yaw of a turn
    EXPECT_FALSE(motionLoops({frame({zero, zero}), frame({{0, 0, 0}, {0, 0, 64}})}, true));
    EXPECT_TRUE(motionLoops({frame({zero, zero, zero}), frame({{0, 0, 0}})}, false)); // limbs the last frame has
}

TEST(FigureTest, SetMotionStartsKnownMotionsOnly) {
    const auto game = GameBuilder::smallGame().build();
    const GameResources resources(game->folder());
    Figure f("F", "GUARD", resources.worldAssets("GUARD"), 512, 200);
    EXPECT_FALSE(f.setMotion("FLY", true, false, false, false));
    EXPECT_EQ(f.motId, 0);

    // Leftovers of earlier playback, which a successful start has to clear.
    f.idleRequest = true;
    f.pendingIdle = Figure::PendingIdle{"STAND", 3};
    f.phase = 700;
    f.idx = 2;
    EXPECT_TRUE(f.setMotion("die", false, true, true, true));
    EXPECT_EQ(f.motion, "DIE");
    EXPECT_EQ(f.frames->size(), 3u);
    EXPECT_EQ(f.motionInfo->frameTime, 3);
    EXPECT_EQ(f.idx, 0);
    EXPECT_EQ(f.phase, 0);
    EXPECT_FALSE(f.loop);
    EXPECT_TRUE(f.frozen);
    EXPECT_TRUE(f.noIdle);
    EXPECT_TRUE(f.engineRequest);
    EXPECT_TRUE(f.rootStart);
    EXPECT_FALSE(f.idleRequest);
    EXPECT_EQ(f.pendingIdle.has_value(), false);
    EXPECT_EQ(f.motId, 1);

    // An unfinished DIE refuses every other motion.
    EXPECT_FALSE(f.setMotion("STAND", true, false, false, false));
    // Setting finished is what releases the figure from DIE. The refused FLY and STAND did not
    // count, so motId ends at 2.
    f.finished = true;
    EXPECT_TRUE(f.setMotion("STAND", true, false, false, false));
    EXPECT_EQ(f.motId, 2);
}
