/*
 * Checks what GameResources reads from a game folder, when it reads it and what it keeps. Each
 * test has a GameBuilder write a temporary game and opens it through resourcesOf. Several tests
 * then add or replace files, to show that an answer once given stays the same for that object, a
 * failed one included. A missing font, library file or English sound bank stops creation with an
 * error, while problems with the executable, figures, level data or rooms show up later as a null
 * or empty result.
 */
#include "core/world/GameResources.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/ErrorText.hpp"
#include "demo/ExecutableWriter.hpp"
#include "demo/GameBuilder.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

// Each call makes a new object that has read nothing yet, so a second call on the same folder sees
// files added since the first.
std::shared_ptr<GameResources> resourcesOf(const TempGameFolder& folder) {
    return std::make_shared<GameResources>(folder.folder());
}

// Only the figure script is replaced, so the rest of the small game still loads and a test's
// result depends on the given text alone.
GameBuilder withFigureScript(const std::string& text) {
    GameBuilder g = GameBuilder::smallGame();
    g.scripts["FIGURES.SCP"] = text;
    return g;
}

} // namespace

TEST(GameResourcesTest, ReadsLibraryFontAndSoundsAtCreation) {
    const auto game = GameBuilder::smallGame().build();
    const auto res = resourcesOf(*game);
    // The figure script, which the builder holds as FIGURES.SCP, is found under the .scr ending.
    EXPECT_NE(res->library().script("FIGURES.scr"), nullptr);
    EXPECT_NE(res->library().script("title.scr"), nullptr);
    EXPECT_EQ(res->captionFont().glyphs.size(), 128u);
    EXPECT_EQ(res->soundBank("E")->samples.size(), 2u);
    EXPECT_EQ(res->game().url(), game->path());
}

TEST(GameResourcesTest, CreationFailsWithoutFontLibraryOrSounds) {
    {
        // Each block starts from a complete game and spoils one thing, so the message can only
        // come from that one. It names the file within the game and the folder that was searched.
        const auto game = GameBuilder::smallGame().build();
        std::filesystem::remove(game->path() / "DATA" / "1.FNT");
        EXPECT_EQ(errorOf([&] { resourcesOf(*game); }), "DATA/1.FNT not found in " + game->path().string());
    }
    {
        const auto game = GameBuilder::smallGame().build();
        std::filesystem::remove(game->path() / "SCRIPT" / "VARS.DEF");
        EXPECT_EQ(errorOf([&] { resourcesOf(*game); }), "SCRIPT/VARS.DEF not found in " + game->path().string());
    }
    {
        const auto game = GameBuilder::smallGame().build();
        std::filesystem::remove(game->path() / "SOUND" / "ESAMPLES.FLX");
        EXPECT_EQ(errorOf([&] { resourcesOf(*game); }),
                  "SOUND/ESAMPLES.FLX not found in " + game->path().string());
    }
    {
        auto g = GameBuilder::smallGame();
        g.captionFont = FNTWriter();
        // Here the font file exists, but its first glyph has only three bytes. The font reader's
        // own message comes through unchanged.
        g.captionFont.addRaw({1, 2, 3});
        const auto game = g.build();
        EXPECT_EQ(errorOf([&] { resourcesOf(*game); }), "FNT glyph 0 header is truncated");
    }
}

TEST(GameResourcesTest, CosineTableFromTheExecutable) {
    const auto game = GameBuilder::smallGame().build();
    const auto res = resourcesOf(*game);
    // Stops the test when there is no table, since the next line reads the optional's value.
    ASSERT_TRUE(res->cosTable().has_value());
    EXPECT_EQ(*res->cosTable(), computedCosTable());
    EXPECT_NE(res->worldAssets("GUARD"), nullptr);
}

TEST(GameResourcesTest, ShortOrMissingExecutableGivesNoTableAndNoAssets) {
    for (const bool missing : {false, true}) {
        auto g = GameBuilder::smallGame();
        // Switched off in both rounds, so that the test decides what is on disk: no executable at
        // all, or one that has been cut short.
        g.executable = false;
        const auto game = g.build();
        if (!missing) {
            Bytes exe = executableWithCosTable();
            exe.resize(1075420);
            game->write("TARNVEIL.EXE", exe);
        }
        const auto res = resourcesOf(*game);
        EXPECT_FALSE(res->cosTable().has_value());
        // The executable turning up later changes nothing: the failure is kept.
        game->write("TARNVEIL.EXE", executableWithCosTable());
        EXPECT_FALSE(res->cosTable().has_value());
        // The figures load in the test above from the same small game, so the null comes from the
        // missing table: without it a figure's assets are not built.
        EXPECT_EQ(res->worldAssets("GUARD"), nullptr);
        EXPECT_EQ(res->worldAssets("KAI"), nullptr);
    }
}

TEST(GameResourcesTest, WorldAssetsAreCachedFailuresIncluded) {
    auto g = GameBuilder::smallGame();
    // Only KAI's files are written, which makes GUARD the missing figure for the second half of
    // the test.
    g.figures = {GameBuilder::figureType("KAI")};
    const auto game = g.build();
    const auto res = resourcesOf(*game);
    const auto kai = res->worldAssets("KAI");
    ASSERT_NE(kai, nullptr);
    // Compares pointers, so this shows that the assets were kept and not merely loaded again with
    // equal content.
    EXPECT_EQ(res->worldAssets("KAI"), kai);
    EXPECT_EQ(kai->assets.type, "KAI");
    // The offset is worked out from the limbs of the skeleton with the cosine table, which is why
    // the assets depend on the executable.
    EXPECT_EQ(kai->footOffset, restFootOffset(*res->cosTable(), kai->assets.skeleton.limbs));
    EXPECT_TRUE(kai->cache.empty());

    // A missing figure costs one attempt: its files turning up later change nothing.
    EXPECT_EQ(res->worldAssets("GUARD"), nullptr);
    GameBuilder::figureType("GUARD").writeInto(*game);
    EXPECT_EQ(res->worldAssets("GUARD"), nullptr);
    // A new object loads GUARD from the same folder. The files are therefore good, and the null
    // just before was the remembered failure.
    EXPECT_NE(resourcesOf(*game)->worldAssets("GUARD"), nullptr);
}

TEST(GameResourcesTest, LevelIndexOfTheGame) {
    const auto game = GameBuilder::smallGame().build();
    const auto res = resourcesOf(*game);
    // A plain pointer to an index that res keeps: asking again gives the same address, so res has
    // to live as long as the pointer is used.
    const LevelIndex* index = res->levelIndex();
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->levels.size(), 2u);
    EXPECT_EQ(index->cameraLevel.at("CAM2"), "TITLE");
    EXPECT_EQ(index->cameraLevel.at("CAM3"), "SECOND");
    EXPECT_EQ(res->levelIndex(), index);

    const auto brokenGame = GameBuilder::smallGame().build();
    // One unreadable file makes the whole index null, although the other levels are still there.
    brokenGame->write("INITGAME/BROKEN.IFF", Bytes{1, 2, 3});
    EXPECT_EQ(resourcesOf(*brokenGame)->levelIndex(), nullptr);
}

TEST(GameResourcesTest, ExtentsFromTheFigureScript) {
    // An extent needs three numbers, so TWO and MIXED get no entry. For KAI the later EXTENT wins,
    // its fourth number is dropped and SIZE is ignored. Block and property names are matched in
    // any case, and the keys come out in upper case.
    const auto game = withFigureScript("{guard\n<EXTENT = 10 20 30>\n}\n"
                                       "{TWO\n<EXTENT = 1 2>\n}\n"
                                       "{MIXED\n<EXTENT = 1 \"2\" 3>\n}\n"
                                       "{KAI\n<EXTENT = 1 1 1>\n<EXTENT = 12 12 40 99>\n<SIZE = 5 5 5>\n}\n"
                                       "{Lower\n<Extent = 4 5 6>\n}\n")
                          .build();
    const auto res = resourcesOf(*game);
    const std::map<std::string, GameResources::Extent> expected{
        {"GUARD", {10, 20, 30}}, {"KAI", {12, 12, 40}}, {"LOWER", {4, 5, 6}}};
    EXPECT_EQ(res->extents(), expected);
}

TEST(GameResourcesTest, PropertyTablesFromTheFigureScript) {
    // The words before the equals sign are joined with a space and put in upper case, as in HIT
    // ZONE, and a line without the sign is skipped. An empty right side gives an empty list. Guard
    // and GUARD fill one table in which the first MY_SPEED, 600 and 2, is kept and the later 1 is
    // ignored.
    const auto game = withFigureScript("{Guard\n"
                                       "<my_speed = 600 2>\n"
                                       "<\"Hit\" \"zone\" = 12>\n"
                                       "<7 \"x\" = >\n"
                                       "<\"no\" \"equals\" 3>\n"
                                       "}\n"
                                       "{GUARD\n<MY_SPEED = 1>\n<ARMOUR = \"12\">\n<BAD = \"12a\">\n}\n")
                          .build();
    const auto res = resourcesOf(*game);
    const auto& props = res->figureProps();
    ASSERT_EQ(props.count("GUARD"), 1u);
    // Values keep the type they had in the script: "12" stays a string here and is turned into a
    // number only by figureProperty.
    const GameResources::Properties expected{
        {"MY_SPEED", {600, 2}}, {"HIT ZONE", {12}}, {"7 X", {}}, {"ARMOUR", {"12"}}, {"BAD", {"12a"}}};
    EXPECT_EQ(props.at("GUARD"), expected);
}

TEST(GameResourcesTest, FigurePropertyLooksAtTheNameThenTheType) {
    const auto game = withFigureScript("{GUARD1\n<ARMOUR = \"12\">\n<BAD = \"12a\">\n<SIGNED = \"-7\">\n<PLUS = \"+3\">\n"
                                       "<EMPTY = >\n<LIST = \"\">\n}\n"
                                       "{GUARD\n<BAD = 5>\n<EMPTY = 6>\n<LIST = 9>\n<SPEED = 600>\n}\n")
                          .build();
    const auto res = resourcesOf(*game);
    // The figure's own block is asked first, and a string counts when the whole of it is a number,
    // with or without a sign.
    EXPECT_EQ(res->figureProperty("guard1", "guard", "ARMOUR", 1), 12);
    // The name has a value, but 12a is not a number, so the type's 5 is used. An empty list and an
    // empty string are passed over in the same way, giving 6 and 9.
    EXPECT_EQ(res->figureProperty("GUARD1", "GUARD", "BAD", 1), 5);
    EXPECT_EQ(res->figureProperty("GUARD1", "GUARD", "SIGNED", 1), -7);
    EXPECT_EQ(res->figureProperty("GUARD1", "GUARD", "PLUS", 1), 3);
    EXPECT_EQ(res->figureProperty("GUARD1", "GUARD", "EMPTY", 1), 6);
    EXPECT_EQ(res->figureProperty("GUARD1", "GUARD", "LIST", 1), 9);
    EXPECT_EQ(res->figureProperty("GUARD1", "GUARD", "SPEED", 1), 600);
    EXPECT_EQ(res->figureProperty("GUARD1", "GUARD", "speed", 1), 1); // property names are exact
    // Neither the name nor the type has a block, so the caller's default comes back.
    EXPECT_EQ(res->figureProperty("X", "Y", "SPEED", 512), 512);
}

TEST(GameResourcesTest, WithoutFigureScriptTheTablesAreEmpty) {
    auto g = GameBuilder::smallGame();
    // A game without the figure script still opens. The tables are then empty and each property
    // falls back to the caller's default.
    g.scripts.erase("FIGURES.SCP");
    const auto game = g.build();
    const auto res = resourcesOf(*game);
    EXPECT_TRUE(res->extents().empty());
    EXPECT_TRUE(res->figureProps().empty());
    EXPECT_EQ(res->figureProperty("GUARD", "GUARD", "MY_SPEED", 512), 512);
}

TEST(GameResourcesTest, OtherLanguagesFallBackToTheEnglishBankOnce) {
    const auto game = GameBuilder::smallGame().build();
    const auto res = resourcesOf(*game);
    const auto english = res->soundBank("E");
    // There is no German bank yet, so the English one is returned, the same object and not a copy.
    EXPECT_EQ(res->soundBank("G"), english);
    SoundBankWriter german;
    german.add("ONE", {1});
    game->write("SOUND/GSAMPLES.FLX", german.archive());
    game->write("SOUND/FSAMPLES.FLX", german.archive());
    // The German file exists by now, but the fallback was already settled for this object. French
    // was not asked for before its file was written, so it gets its own bank with one sample.
    EXPECT_EQ(res->soundBank("G"), english);
    const auto french = res->soundBank("F");
    EXPECT_NE(french, english);
    EXPECT_EQ(french->samples.size(), 1u);
    EXPECT_EQ(res->soundBank("F"), french);
}

TEST(GameResourcesTest, RoomCompositorsAreCachedFailuresIncluded) {
    const auto game = GameBuilder::smallGame().build();
    const auto res = resourcesOf(*game);
    const auto cam1 = res->compositor("CAM1");
    ASSERT_NE(cam1, nullptr);
    EXPECT_EQ(res->compositor("CAM1"), cam1);
    // Room names work in lower case too. The null check on the next line is needed because two
    // nulls would also compare equal.
    EXPECT_EQ(res->compositor("cam2"), res->compositor("cam2"));
    EXPECT_NE(res->compositor("cam2"), nullptr);

    EXPECT_EQ(res->compositor("NOROOM"), nullptr);
    // A complete room, copied from CAM1, so the null that follows can only come from the failed
    // first attempt being remembered.
    game->write("ROOMS/NOROOM.CAM", GameBuilder::smallGame().rooms.at("CAM1").build());
    EXPECT_EQ(res->compositor("NOROOM"), nullptr);

    // Written before the room is first asked for, so this is a file that is found but cannot be
    // read. It gives null as well, not an error.
    game->write("ROOMS/BROKEN.CAM", Bytes{1, 2, 3});
    EXPECT_EQ(res->compositor("BROKEN"), nullptr);
}
