/*
 * Checks where the host keeps its files on each system and how it finds a game folder. The path
 * functions take the environment or home folder as arguments, so all three systems can be tested
 * on one machine without touching its real settings. They yield base folders for support, logs and
 * config, from which names such as the settings file are derived. The folder search works on real
 * temporary trees instead.
 */
#include <gtest/gtest.h>

#include "host/HostPaths.hpp"
#include "demo/TempGameFolder.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;
namespace fs = std::filesystem;

TEST(HostPathsTest, LinuxFollowsTheXDGVariables) {
    const fs::path home = "/home/player";
    // With no variables set, each base falls back to its usual place below the home folder.
    const HostPaths plain = HostPaths::linux({}, home);
    EXPECT_EQ(plain.saves(), "/home/player/.local/share/Tarnveil/Saves");
    EXPECT_EQ(plain.autosaves(), "/home/player/.local/share/Tarnveil/Autosaves");
    EXPECT_EQ(plain.hiRes(), "/home/player/.local/share/Tarnveil/HD");
    EXPECT_EQ(plain.logFile(), "/home/player/.local/state/Tarnveil/Tarnveil.log");
    EXPECT_EQ(plain.sessions(), "/home/player/.local/state/Tarnveil/Session");
    EXPECT_EQ(plain.reports(), "/home/player/.local/state/Tarnveil/Reports");
    EXPECT_EQ(plain.settingsFile(), "/home/player/.config/Tarnveil/settings.json");

    const struct {
        const char* variable;
        const char* value;
        // A pointer to member lets one table check different base folders, each against the
        // variable that governs it.
        fs::path HostPaths::*folder;
        const char* expected;
    } cases[] = {
        {"XDG_DATA_HOME", "data", &HostPaths::support, "/home/player/.local/share/Tarnveil"},
        {"XDG_DATA_HOME", "", &HostPaths::support, "/home/player/.local/share/Tarnveil"},
        {"XDG_DATA_HOME", "/srv/d", &HostPaths::support, "/srv/d/Tarnveil"},
        {"XDG_STATE_HOME", "~/state", &HostPaths::logs, "/home/player/.local/state/Tarnveil"},
        {"XDG_STATE_HOME", "/var/s", &HostPaths::logs, "/var/s/Tarnveil"},
        {"XDG_CONFIG_HOME", "/tmp/cfg", &HostPaths::config, "/tmp/cfg/Tarnveil"},
        {"XDG_CONFIG_HOME", "./cfg", &HostPaths::config, "/home/player/.config/Tarnveil"},
    };
    for (const auto& c : cases) {
        // Only an absolute value counts. The relative data and ./cfg are ignored in favour of the
        // default, and so is ~/state, as the tilde is not expanded.
        const HostPaths paths = HostPaths::linux({{c.variable, c.value}}, home);
        EXPECT_EQ(paths.*(c.folder), c.expected) << c.variable << "=" << c.value;
    }
    EXPECT_EQ(HostPaths::linux({{"XDG_CONFIG_HOME", "/tmp/cfg"}}, home).settingsFile(), "/tmp/cfg/Tarnveil/settings.json");
}

TEST(HostPathsTest, WindowsAndMacOS) {
    // There is no fallback here: without a usable APPDATA the result is empty, and callers must
    // test it before use.
    EXPECT_EQ(HostPaths::windows({}), std::nullopt);
    EXPECT_EQ(HostPaths::windows({{"APPDATA", ""}}), std::nullopt);
    const auto windows = HostPaths::windows({{"APPDATA", "/appdata"}});
    ASSERT_TRUE(windows);
    EXPECT_EQ(windows->support, "/appdata/Tarnveil");
    EXPECT_EQ(windows->logs, "/appdata/Tarnveil/Logs");
    EXPECT_EQ(windows->config, "/appdata/Tarnveil");

    const HostPaths mac = HostPaths::macOS("/Users/p");
    EXPECT_EQ(mac.support, "/Users/p/Library/Application Support/Tarnveil");
    EXPECT_EQ(mac.logs, "/Users/p/Library/Logs/Tarnveil");
    EXPECT_EQ(mac.settingsFile(), "/Users/p/Library/Application Support/Tarnveil/settings.json");

    // Without a third argument the config folder is the support folder, which is why Windows and
    // macOS keep the settings beside the saves.
    const HostPaths sameConfig("/s", "/l");
    EXPECT_EQ(sameConfig.config, "/s");
    EXPECT_EQ(HostPaths("/s", "/l", fs::path("/c")).settingsFile(), "/c/settings.json");
}

TEST(HostPathsTest, GameFolderFoundAtMostTwoLevelsDown) {
    const auto makeGame = [](TempGameFolder& root, const std::string& at, const std::string& exe = "TARNVEIL.EXE",
                             const std::string& rooms = "ROOMS") {
        const std::string prefix = at.empty() ? "" : at + "/";
        root.writeText(prefix + exe, "MZ");
        root.mkdir(prefix + rooms);
        // Joining an empty name would add a trailing slash, and a path with one compares unequal
        // to the same path without.
        return at.empty() ? root.path() : root.path() / at;
    };
    const struct {
        const char* name;
        const char* gameAt;
        const char* exe;
        const char* rooms;
        bool found;
    } cases[] = {
        {"the start itself", "", "TARNVEIL.EXE", "ROOMS", true},
        {"a subfolder", "app", "TARNVEIL.EXE", "ROOMS", true},
        {"a sub-subfolder", "app/Tarnveil", "TARNVEIL.EXE", "ROOMS", true},
        {"three levels down", "a/b/c", "TARNVEIL.EXE", "ROOMS", false},
        {"any letter case", "app/game", "tarnveil.exe", "Rooms", true},
        {"inside a hidden folder", ".hidden/game", "TARNVEIL.EXE", "ROOMS", false},
        {"no rooms", "app", "TARNVEIL.EXE", "MAPS", false},
        {"executable is a folder", "app", "TARNVEIL.EXE/", "ROOMS", false},
    };
    for (const auto& c : cases) {
        TempGameFolder root(false);
        fs::path expected;
        // The ending slash marks the case where the executable's name belongs to a folder. It is
        // built by hand because makeGame would write a file.
        if (std::string(c.exe).back() == '/') {
            root.mkdir(std::string(c.gameAt) + "/TARNVEIL.EXE");
            root.mkdir(std::string(c.gameAt) + "/" + c.rooms);
        } else {
            expected = makeGame(root, c.gameAt, c.exe, c.rooms);
        }
        auto found = GameFolder::find(root.path());
        EXPECT_EQ(found.has_value(), c.found) << c.name;
        if (found && c.found) {
            EXPECT_EQ(found->url(), expected) << c.name;
        }
    }

    // A hidden start folder is still tested; a shallower match wins over a deeper one.
    TempGameFolder root(false);
    // Hidden folders are skipped only on the way down, so the same folder is found as a start but
    // not from its parent.
    const fs::path hidden = makeGame(root, ".game");
    EXPECT_EQ(GameFolder::find(hidden)->url(), hidden);
    makeGame(root, "x/deep");
    // By name x/deep would come first, so finding y shows that depth decides, and that the search
    // goes level by level.
    const fs::path shallow = makeGame(root, "y");
    EXPECT_EQ(GameFolder::find(root.path())->url(), shallow);
    EXPECT_EQ(GameFolder::find(root.path() / "missing"), std::nullopt);
}
