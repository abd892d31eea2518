#include <gtest/gtest.h>

#include "core/world/World.hpp"
#include "host/InputRouter.hpp"
#include "tests/support/WorldFixture.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

TEST(InputRouterWorldTest, KeysReachThePlayersHeldKeys) {
    auto game = RunningGame::start();
    World& world = *game.world;
    InputRouter router;

    router.handleKey(KeyEvent(225), &world);
    EXPECT_EQ(world.keyMods, 12);
    router.handleKey(KeyEvent(82), &world);
    EXPECT_EQ(world.keysHeld, (std::vector<std::int64_t>{72}));
    EXPECT_EQ(world.keyMods, 12);

    router.handleKey(KeyEvent(225, KeyEvent::Kind::up), &world);
    router.handleKey(KeyEvent(82, KeyEvent::Kind::up), &world);
    EXPECT_TRUE(world.keysHeld.empty());
    EXPECT_EQ(world.keyMods, 0);

    // The stick does the same through the pad bindings.
    router.handlePad(PadTracker::DirectionChange{std::nullopt, "back"}, world);
    EXPECT_EQ(world.keysHeld, (std::vector<std::int64_t>{80}));
    router.releaseAll(&world);
    EXPECT_TRUE(world.keysHeld.empty());
}
