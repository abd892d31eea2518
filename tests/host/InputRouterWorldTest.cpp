/*
 * Runs the router against a real World, to show that routed keys end up in its held scans and
 * modifier mask. The second test also has the world log its calls to a file and compares them,
 * arguments and frame included.
 */
#include <gtest/gtest.h>

#include "core/world/SessionRecorder.hpp"
#include "core/world/World.hpp"
#include "host/InputRouter.hpp"
#include "tests/support/FileText.hpp"
#include "tests/support/WorldFixture.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

TEST(InputRouterWorldTest, KeysReachThePlayersHeldKeys) {
    auto game = RunningGame::start();
    World& world = *game.world;
    InputRouter router;

    // Shift goes into keyMods alone; keysHeld holds just 72 after the next key.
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

TEST(InputRouterWorldTest, TheWorldIsCalledWithTheDOSScanOfTheBoundKey) {
    auto game = RunningGame::start();
    World& world = *game.world;
    TempGameFolder logs(false);
    auto recorder = std::make_shared<SessionRecorder>(logs.path());
    // The header takes the first line of the log, which the comparison below skips.
    recorder->write(SessionRecorder::Header{}, true);
    world.recorder = recorder;
    // Comes back as t in the logged lines.
    world.frames = 5;
    InputRouter router;

    router.handleKey(KeyEvent(225), &world);
    router.handleKey(KeyEvent(82), &world);
    EXPECT_EQ(world.keysHeld, (std::vector<std::int64_t>{72}));
    router.handleKey(KeyEvent(82, KeyEvent::Kind::up), &world);
    EXPECT_TRUE(world.keysHeld.empty());
    EXPECT_EQ(world.keyMods, 12) << "Shift is still down";

    // Read while the recorder is still alive, so its lines must already have reached the file. The
    // check for an empty list protects the begin() + 1 that follows.
    const auto lines = fileLines(logs.path() / "session.jsonl");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()),
              (std::vector<std::string>{R"({"a":[12],"e":"setKeyMods","t":5})", R"({"a":[72,12],"e":"keyDown","t":5})",
                                        R"({"a":[72,12],"e":"keyUp","t":5})", R"({"a":[72,12],"e":"keyUp","t":5})"}))
        << "the general release, then the play key's own";
    EXPECT_EQ(recorder->depth, 0);
}
