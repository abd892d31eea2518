#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/world/GameResources.hpp"
#include "core/world/GameSession.hpp"
#include "core/world/World.hpp"
#include "demo/DemoGame.hpp"
#include "demo/TempGameFolder.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;
namespace fs = std::filesystem;

// The demo game as the run command writes it: a new game on it saves and loads back.
TEST(DemoGameSaveTest, ANewDemoGameSavesAndLoadsBack) {
    const TempGameFolder parent(false);
    const TempGameFolder saves(false);
    const fs::path folder = parent.path() / "game";
    writeDemoGame(folder.string() + "/"); // a trailing slash names the same folder
    EXPECT_EQ(GameFolder(folder).gamedat(), parent.path() / "GAMEDAT");

    const auto session = GameSession::newGame(std::make_shared<GameResources>(GameFolder(folder)));
    World& world = *session->world;
    world.savesDir = saves.path();
    for (int i = 0; i < 5; ++i) session->tick();
    const auto file = world.saveNative(1);
    ASSERT_TRUE(file) << (world.warnings.empty() ? std::string() : world.warnings.back());
    EXPECT_EQ(*file, saves.path() / "GAME1.IM1");
    const auto loaded = world.loadNative(1);
    ASSERT_NE(loaded, nullptr) << (world.warnings.empty() ? std::string() : world.warnings.back());
    EXPECT_EQ(loaded->world->level, world.level);
    EXPECT_EQ(loaded->world->currentCamera(), world.currentCamera());
    loaded->tick();
    EXPECT_TRUE(loaded->world->saveNative(2));
}

// A parent that already holds a "GAMEDAT", in any letter case, may hold another game's: nothing is written.
TEST(DemoGameSaveTest, AParentWithAGamedatIsRefusedUntouched) {
    for (const char* name : {"GAMEDAT", "gamedat"}) {
        SCOPED_TRACE(name);
        TempGameFolder parent(false);
        parent.writeText(std::string(name) + "/MISC.DAT", "theirs");
        const fs::path folder = parent.path() / "game";
        EXPECT_THAT([&] { writeDemoGame(folder); },
                    testing::ThrowsMessage<std::runtime_error>(testing::HasSubstr("already exists")));
        EXPECT_FALSE(fs::exists(folder));
        EXPECT_EQ(std::distance(fs::directory_iterator(parent.path() / name), fs::directory_iterator()), 1);
    }
}
