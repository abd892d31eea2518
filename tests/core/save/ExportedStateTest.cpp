/*
 * Pins the defaults of the plain state records used for saving, and that they copy and compare by
 * value.
 */
#include "core/save/ExportedState.hpp"

#include <gtest/gtest.h>

using namespace tarnveil;

TEST(ExportedStateTest, NewRecordsStartEmptyAndCompareByValue) {
    const SaveWrite::TaskState task(7);
    EXPECT_EQ(task.handle, 7);
    EXPECT_EQ(task.script, "");
    EXPECT_EQ(task.block, 0);
    EXPECT_EQ(task.pc, 0);
    EXPECT_EQ(task.pc0, 0);
    EXPECT_TRUE(task.locals.empty() && task.cameras.empty() && task.blockers.empty() && task.calls.empty());
    // An unset optional part is absent, which stays distinct from a present part holding zeros.
    EXPECT_EQ(task.timed, std::nullopt);
    EXPECT_EQ(task.ramp, std::nullopt);
    EXPECT_EQ(task.missile, std::nullopt);
    EXPECT_EQ(task.nlocals, std::nullopt);
    EXPECT_FALSE(task.hook);
    EXPECT_FALSE(task.suspended);

    // Copies are independent values.
    SaveWrite::TaskState copy = task;
    // Were the list shared between copies, this push would change both records and they would
    // still compare equal.
    copy.calls.push_back(3);
    EXPECT_NE(copy, task);
    copy.calls.clear();
    EXPECT_EQ(copy, task);

    // An item nowhere: no owner and no position.
    EXPECT_EQ(SaveWrite::ItemState{}, (SaveWrite::ItemState{std::nullopt, std::nullopt, std::nullopt, std::nullopt}));

    const SaveWrite::FigureState figure("GUARD", {1, 2, 3}, 90, "STAND", 1, {40}, "", 0);
    EXPECT_EQ(figure.ai, "");
    EXPECT_EQ(figure.aiHandle, 0);
    EXPECT_EQ(figure.foot, std::nullopt);
    EXPECT_EQ(figure.hookSlot, std::nullopt);
    EXPECT_FALSE(figure.motionTask);

    // Camera and player start absent rather than as empty names.
    const ExportedState state("TITLE.IFF", true, {{"A", 1}}, {}, {});
    EXPECT_EQ(state.camera, std::nullopt);
    EXPECT_EQ(state.player, std::nullopt);
    EXPECT_TRUE(state.tasks.empty() && state.otherLevels.empty() && state.killed.empty());
}
