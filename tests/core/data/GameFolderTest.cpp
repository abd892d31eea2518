/*
 * Checks how game paths are found on disk whatever their letter case, and what is built on that:
 * reading, listing, the validity test and the search for neighbouring folders. Each lookup test
 * lays out its own temporary folder and asks a GameFolder about it. A failed resolve gives an
 * empty result, while read throws. The last two tests cover the environment variable and
 * whole-file writing.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/data/GameFolder.hpp"
#include "core/data/GameText.hpp"
#include "demo/TempGameFolder.hpp"

using namespace tarnveil;
using tarnveil::fixtures::TempGameFolder;

TEST(GameFolderTest, ResolveIgnoresCaseAndSeparatorNoise) {
    TempGameFolder tmp;
    tmp.writeText("data/Small.fnt", "font");
    const GameFolder game = tmp.folder();
    for (const char* path : {"DATA/SMALL.FNT", "/DATA/SMALL.FNT", "DATA//SMALL.FNT/", "data/small.fnt"}) {
        auto found = game.resolve(path);
        ASSERT_TRUE(found) << path;
        // The result carries the spelling found on disk, not the one asked for.
        EXPECT_EQ(*found, tmp.path() / "data" / "Small.fnt") << path;
    }
    EXPECT_EQ(game.resolve(""), tmp.path());
    EXPECT_EQ(game.resolve("/"), tmp.path());
}

TEST(GameFolderTest, ResolveTakesTheFirstListedMatchAndKeepsNothing) {
    TempGameFolder tmp;
    for (const char* name : {"rooms/a.cam", "ROOMS/x.cam", "Rooms/b.cam"}) tmp.writeText(name, "");
    std::string first;
    // The order of a directory listing is unspecified, so the test finds the first match itself
    // instead of assuming which of the three spellings wins.
    for (const auto& entry : std::filesystem::directory_iterator(tmp.path()))
        if (GameText::equalsIgnoringAsciiCase(entry.path().filename().string(), "rooms")) {
            first = entry.path().filename().string();
            break;
        }
    const GameFolder game = tmp.folder();
    EXPECT_EQ(game.resolve("ROOMS"), tmp.path() / first);

    // Every call looks again: a file that turns up, or goes, is seen by the next one.
    EXPECT_FALSE(game.resolve(first + "/NEW.CAM"));
    tmp.writeText(first + "/new.cam", "");
    EXPECT_EQ(game.resolve(first + "/NEW.CAM"), tmp.path() / first / "new.cam");
    std::filesystem::remove(tmp.path() / first / "new.cam");
    EXPECT_FALSE(game.resolve(first + "/NEW.CAM"));
}

TEST(GameFolderTest, ResolveRefusesEscapesAndPathsBelowFiles) {
    TempGameFolder outside(false);
    outside.writeText("secret.txt", "x");
    TempGameFolder tmp;
    tmp.writeText("DATA/A.TXT", "a");
    const GameFolder game = tmp.folder();
    const std::string escape = "../" + outside.path().filename().string() + "/secret.txt";
    // The first two paths lead to an existing file by file-system rules, so their refusal comes
    // from the dot parts themselves. A backslash does not separate folders.
    for (const std::string& path :
         {std::string("DATA/../DATA/A.TXT"), std::string("./DATA/A.TXT"), escape, std::string("TARNVEIL.EXE/X"),
          std::string("DATA\\A.TXT"), std::string("MISSING"), std::string("ROOMS/ANY")}) {
        EXPECT_FALSE(game.resolve(path)) << path;
    }
}

TEST(GameFolderTest, ReadGivesBytesOrNamesTheMissingPath) {
    TempGameFolder tmp;
    tmp.writeText("Music/music.flx", "abc");
    const GameFolder game = tmp.folder();
    EXPECT_EQ(game.read("MUSIC/MUSIC.FLX"), (Bytes{'a', 'b', 'c'}));
    // Caught by hand because the message matters too: it repeats the path as it was asked for.
    // FAIL ends the test if nothing is thrown.
    try {
        game.read("music/none.flx");
        FAIL();
    } catch (const FormatError& e) {
        EXPECT_EQ(std::string(e.what()), "music/none.flx not found in " + tmp.path().string());
    }
    // A folder that resolves is a file-system failure, not a format error.
    EXPECT_THROW(game.read("MUSIC"), std::filesystem::filesystem_error);
}

TEST(GameFolderTest, ListFiltersByLastExtensionAndSorts) {
    TempGameFolder tmp;
    for (const char* name : {"b.iff", "A.IFF", "_c.Iff", "z.IFF.BAK", "NODOT", "a.cam"}) tmp.writeText(std::string("INITGAME/") + name, "");
    tmp.mkdir("INITGAME/SUB.IFF");
    const GameFolder game = tmp.folder();
    // Sorted by byte value: capitals, then the underscore (95), then small letters. Folders are
    // listed like files, and z.IFF.BAK is left out because only its last extension counts.
    EXPECT_EQ(game.list("initgame", "iff"), (std::vector<std::string>{"A.IFF", "SUB.IFF", "_c.Iff", "b.iff"}));
    // Without an extension nothing is filtered: six files and one folder.
    EXPECT_EQ(game.list("INITGAME").size(), 7u);
    EXPECT_TRUE(game.list("NOWHERE", "IFF").empty());
    EXPECT_TRUE(game.list("TARNVEIL.EXE").empty());
}

TEST(GameFolderTest, ValidityAndSiblingFolders) {
    TempGameFolder bare(false);
    EXPECT_FALSE(bare.folder().isValid());
    bare.writeText("tarnveil.exe", "");
    // The program file alone is not enough; an entry named ROOMS is needed as well.
    EXPECT_FALSE(bare.folder().isValid());
    bare.writeText("rooms", ""); // a file named ROOMS passes too
    EXPECT_TRUE(bare.folder().isValid());

    TempGameFolder parent(false);
    parent.mkdir("game/InitGame");
    parent.mkdir("GameDat");
    // The path ends in a separator, so parent_path alone would give the game folder again and
    // GameDat would not be found beside it.
    const GameFolder game(parent.path() / "game" / ".." / "game" / "");
    EXPECT_EQ(game.gamedat(), parent.path() / "GameDat");
    EXPECT_TRUE(game.initgame());
    // InitGame lies one level further down here, and the search does not descend.
    EXPECT_FALSE(GameFolder(parent.path()).initgame());
}

TEST(GameFolderTest, FromEnvironment) {
    ::setenv("TARNVEIL_DATA", "", 1);
    // A variable that is set but empty counts as not set.
    EXPECT_FALSE(GameFolder::fromEnvironment());
    ::setenv("TARNVEIL_DATA", "relative/game", 1);
    auto folder = GameFolder::fromEnvironment();
    ASSERT_TRUE(folder);
    // A relative path is kept as written, not made absolute.
    EXPECT_EQ(folder->url(), std::filesystem::path("relative/game"));
    ::unsetenv("TARNVEIL_DATA");
    // The environment belongs to the whole process, so the test ends with the variable removed and
    // later tests do not see its value.
    EXPECT_FALSE(GameFolder::fromEnvironment());
}

TEST(GameFolderTest, AtomicWriteReplacesWholeFile) {
    TempGameFolder tmp(false);
    const auto path = tmp.path() / "settings.json";
    // The first content is longer than the second, so writing over it without cutting the file
    // would leave the '!' behind.
    writeFileAtomically(path, Bytes{'o', 'l', 'd', '!'});
    writeFileAtomically(path, Bytes{'n', 'e', 'w'});
    EXPECT_EQ(readWholeFile(path), (Bytes{'n', 'e', 'w'}));
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".tmp"));
}
