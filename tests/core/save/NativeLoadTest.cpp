#include <gtest/gtest.h>

#include <algorithm>

#include "core/data/GameFolder.hpp"
#include "core/save/SaveBytes.hpp"
#include "tests/support/SavedGameFixture.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::int64_t count(const std::vector<std::string>& texts, const std::string& text) {
    return std::count(texts.begin(), texts.end(), text);
}

} // namespace

TEST(NativeLoadTest, NoSavesFolderOrNoSlotFile) {
    SavedGame g;
    World& world = *g.probe.world;
    for (int i = 0; i < 2; ++i) EXPECT_EQ(world.loadNative(5), nullptr);
    EXPECT_EQ(count(world.warnings, "load: no save in slot 5"), 1);
    EXPECT_EQ(world.fileError, (World::FileError{true, 5, "There is no saved game in this slot."}));

    world.savesDir = g.saves->path();
    world.fileError.reset();
    EXPECT_EQ(world.loadNative(-2), nullptr);
    EXPECT_EQ(count(world.warnings, "load: no save in slot -2"), 1);
    EXPECT_TRUE(world.fileError && world.fileError->load);
    EXPECT_EQ(world.pendingLoad, nullptr);
}

TEST(NativeLoadTest, ASlotLoadsIntoItsFolderAndWaitsForTheHost) {
    SavedGame g;
    World& world = *g.probe.world;
    world.savesDir = g.saves->path();
    g.saves->write("GAME2.IM1", g.im1());
    const auto settings = std::make_shared<Settings>(40, 50, 20, false, std::nullopt, "G");
    world.configureSettings(settings);

    const auto session = world.loadNative(2);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(world.pendingLoad, session);
    EXPECT_EQ(world.fileError, std::nullopt);
    const fs::path folder = g.saves->path() / "GAME2.d";
    EXPECT_EQ(session->world->stateDirectory, folder);
    EXPECT_EQ(session->origin, folder);
    EXPECT_EQ(session->world->savesDir, g.saves->path());
    EXPECT_EQ(session->world->settings, settings);
    EXPECT_EQ(session->world->level, "TITLE");
    EXPECT_TRUE(fs::exists(folder / "MISC.DAT"));
    EXPECT_EQ(listing(g.saves->path()), (std::vector<std::string>{"GAME2.IM1", "GAME2.d"})) << "no folder left behind";
    EXPECT_EQ(world.level, "TITLE");
    EXPECT_EQ(world.stateDirectory, std::nullopt) << "the running World is unchanged";
}

TEST(NativeLoadTest, AFolderLeftFromAnEarlierLoadIsReplacedWhole) {
    SavedGame g;
    World& world = *g.probe.world;
    world.savesDir = g.saves->path();
    g.saves->write("GAME2.IM1", g.im1());
    g.saves->write("GAME2.d/SECOND.IFF", latin1Bytes("an older copy"));
    g.saves->write("GAME2.d/MISC.DAT", latin1Bytes("old"));

    const auto session = world.loadNative(2);
    ASSERT_NE(session, nullptr);
    const auto files = listing(g.saves->path() / "GAME2.d");
    EXPECT_EQ(std::count(files.begin(), files.end(), "SECOND.IFF"), 0) << "nothing of the earlier save mixes in";
    EXPECT_EQ(readWholeFile(g.saves->path() / "GAME2.d" / "MISC.DAT"), g.files().at("MISC.DAT"));
    EXPECT_EQ(listing(g.saves->path()), (std::vector<std::string>{"GAME2.IM1", "GAME2.d"}));
}

TEST(NativeLoadTest, AFailedLoadLeavesTheFolderAndTheWorldAsTheyWere) {
    SavedGame g;
    World& world = *g.probe.world;
    world.savesDir = g.saves->path();
    g.save.level = "NOWHERE.IFF"; // restoring fails: no such level
    g.saves->write("GAME2.IM1", g.im1());
    g.saves->write("GAME2.d/KEEP.TXT", latin1Bytes("kept"));
    g.saves->write("GAME3.IM1", latin1Bytes("not a saved game"));
    const auto earlier = std::make_shared<GameSession>(world.resources, "TITLE");
    world.pendingLoad = earlier;

    for (int i = 0; i < 2; ++i) EXPECT_EQ(world.loadNative(2), nullptr);
    EXPECT_EQ(count(world.warnings, "load: slot 2: NOWHERE.IFF not found"), 1);
    EXPECT_EQ(world.fileError, (World::FileError{true, 2, "NOWHERE.IFF not found"}));
    EXPECT_EQ(world.pendingLoad, earlier);
    EXPECT_EQ(listing(g.saves->path() / "GAME2.d"), (std::vector<std::string>{"KEEP.TXT"}));

    EXPECT_EQ(world.loadNative(3), nullptr);
    ASSERT_TRUE(world.fileError);
    EXPECT_TRUE(world.fileError->load);
    EXPECT_EQ(world.fileError->slot, 3);
    EXPECT_EQ(listing(g.saves->path()), (std::vector<std::string>{"GAME2.IM1", "GAME2.d", "GAME3.IM1"}))
        << "no unpacked folder stays behind";
}

TEST(NativeLoadTest, RestoreSavedMakesTheFoldersItNeeds) {
    SavedGame g;
    const fs::path folder = g.saves->path() / "Debug" / "GAME9.d";
    const auto session = GameSession::restoreSaved(g.probe.resources, g.im1(), folder);
    EXPECT_EQ(session->world->stateDirectory, folder);
    EXPECT_EQ(listing(folder.parent_path()), (std::vector<std::string>{"GAME9.d"}));
    EXPECT_THROW(GameSession::restoreSaved(g.probe.resources, latin1Bytes("junk"), folder), FormatError);
    EXPECT_TRUE(fs::exists(folder / "MISC.DAT"));
    EXPECT_EQ(listing(folder.parent_path()), (std::vector<std::string>{"GAME9.d"}));
}
