#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/data/Framebuffer.hpp"
#include "core/figures/Figure.hpp"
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

namespace {

constexpr std::int64_t kWalkKey = 72;

struct Arrival {
    std::string level;
    std::vector<std::optional<std::string>> cameras; // the camera of each tick from the arrival on
    Framebuffer frame;                                // the view once there
};

// Walks the player forward, the other figures held out of the way, until the level changes, then lets go of
// the key and watches the camera for a while.
Arrival walkOn(GameSession& session) {
    World& world = *session.world;
    for (const auto& figure : world.allFigures()) {
        if (figure == world.player()) continue;
        figure->hold = 1;
        figure->pos = Vec3{-2500, -2500, 0};
    }
    const std::string start = world.level;
    world.keysHeld = {kWalkKey};
    for (int i = 0; i < 600 && world.level == start; ++i) session.tick();
    world.keysHeld.clear();
    Arrival arrival{world.level, {world.currentCamera()}, {}};
    for (int i = 0; i < 30; ++i) {
        session.tick();
        arrival.cameras.push_back(world.currentCamera());
    }
    world.render(world.currentCamera(), arrival.frame);
    return arrival;
}

} // namespace

// Saved in the hall and loaded, the game walks through the door into the cellar and sees it as a game never
// saved does, not through the hall's camera it was restored on.
TEST(DemoGameSaveTest, ALoadedGameSeesTheNextLevelThroughThatLevelsCamera) {
    const TempGameFolder parent(false);
    const TempGameFolder saves(false);
    const fs::path folder = parent.path() / "game";
    writeDemoGame(folder);
    const auto resources = std::make_shared<GameResources>(GameFolder(folder));

    const auto fresh = GameSession::newGame(resources);
    fresh->world->savesDir = saves.path();
    for (int i = 0; i < 5; ++i) fresh->tick();
    const std::string hall = fresh->world->level;
    ASSERT_TRUE(fresh->world->saveNative(1));
    const auto loaded = fresh->world->loadNative(1);
    ASSERT_NE(loaded, nullptr) << fresh->world->warnings.back();
    ASSERT_TRUE(loaded->world->defaultCamera) << "restored on the saved camera";
    const std::string savedCamera = *loaded->world->defaultCamera;

    const Arrival never = walkOn(*fresh);
    const Arrival restored = walkOn(*loaded);
    ASSERT_NE(never.level, hall);
    EXPECT_EQ(restored.level, never.level);
    EXPECT_EQ(restored.cameras, never.cameras);
    ASSERT_TRUE(never.cameras.back());
    EXPECT_TRUE(loaded->world->data.cameras.count(*never.cameras.back())) << "one of the cellar's cameras";
    EXPECT_FALSE(loaded->world->data.cameras.count(savedCamera));
    EXPECT_TRUE(restored.frame.palette == never.frame.palette) << "the cellar's room picture";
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
