/*
 * Checks the small helpers that native script functions share: counting bits, turning arguments
 * into text, finding the player in name lists, warning once, and looking up figures and sounds.
 * The first tests call free functions on plain values and need no game. The later ones start a
 * game and fill World's tables by hand. A recurring rule is that absent, empty or unknown input
 * gives a null pointer, nullopt or false.
 */
#include "core/world/NativeHelpers.hpp"

#include <gtest/gtest.h>

#include "core/script/ScriptVM.hpp"
#include "core/world/World.hpp"
#include "tests/support/WorldFixture.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

TEST(NativeHelpersTest, CountBits) {
    struct Case {
        std::int64_t value, first, last, bits;
    };
    // Both ends of the range are included, and an end below the start counts nothing. Positions
    // below 0 hold no bits, while those above 63 repeat the sign bit: for -1, the range -100 to
    // 200 gives the 201 positions from 0 to 200. The case ending at INT64_MAX needs a count that
    // does not step past the last position, as that would overflow.
    for (const Case& c : std::vector<Case>{{255, 4, 7, 4},
                                           {-1, 63, 66, 4},
                                           {12345, 3, 2, 0},
                                           {1, -3, 0, 1},
                                           {-1, -100, 200, 201},
                                           {5, 64, 1000, 0},
                                           {-1, 70, 65, 0},
                                           {-1, INT64_MAX - 1, INT64_MAX, 2},
                                           {INT64_MIN, 63, 63, 1}}) {
        EXPECT_EQ(countBits(c.value, c.first, c.last), c.bits) << c.value << " " << c.first << " " << c.last;
    }
}

TEST(NativeHelpersTest, ArgumentTextsAndPlayerEntries) {
    const std::vector<ScriptValue> args{ScriptValue(-4), ScriptValue("Bob"), ScriptValue::list({1, "a"})};
    // A list becomes one text with its strings in single quotes, and the upper-case form reaches
    // inside it.
    EXPECT_EQ(argumentTexts(args), (std::vector<std::string>{"-4", "Bob", "[1, 'a']"}));
    EXPECT_EQ(upperArgumentTexts(args), (std::vector<std::string>{"-4", "BOB", "[1, 'A']"}));
    // Only arguments that are strings themselves are kept, so the number and the list drop out.
    EXPECT_EQ(upperStringArguments(args), std::vector<std::string>{"BOB"});

    std::vector<std::string> names{"A", "PLAYER", "B", "PLAYER"};
    // The first match is reported, whereas the removal takes out both.
    EXPECT_EQ(indexOfPlayer(names), 1u);
    removePlayerEntries(names);
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(indexOfPlayer(names), std::nullopt);
}

TEST(NativeHelpersTest, WarnOnce) {
    const auto game = RunningGame::start(GameBuilder::smallGame(), "TITLE", false);
    World& w = *game.world;
    w.warnOnce("one");
    w.warnOnce("two");
    w.warnOnce("one");
    EXPECT_EQ(w.warnings, (std::vector<std::string>{"one", "two"}));
}

TEST(NativeHelpersTest, FigureForValue) {
    const auto game = RunningGame::start();
    World& w = *game.world;
    for (const ScriptValue& none : {ScriptValue(0), ScriptValue(""), ScriptValue::list({})}) {
        EXPECT_EQ(w.figureForValue(none), nullptr);
    }
    EXPECT_EQ(w.figureForValue(std::nullopt), nullptr);
    // The failed lookups must not have created a figure along the way.
    EXPECT_EQ(w.figures.keys().size(), 2u);
    EXPECT_EQ(w.figureForValue(ScriptValue("guard1")), *w.figures.find("GUARD1"));
    EXPECT_EQ(w.figureForValue(ScriptValue(7)), nullptr);
    EXPECT_EQ(w.figureTypeAssets("GUARD"), game.resources->worldAssets("GUARD"));
    EXPECT_EQ(w.figureTypeAssets("NOBODY"), nullptr);
}

TEST(NativeHelpersTest, PlayingSoundsByIndex) {
    const auto game = RunningGame::start();
    World& w = *game.world;
    const std::int64_t live = game.vm->nativeHandle("SOUND", "level");
    const std::int64_t also = game.vm->nativeHandle("SOUND", "level");
    // The handles 999 and also + 50 belong to no process. An entry counts as playing only while
    // its process exists, so index 5 is silent although it is listed.
    w.soundHandles = {{live, 4}, {999, 4}, {also, 4}, {also + 50, 5}};
    EXPECT_TRUE(w.soundIndexPlaying(4));
    EXPECT_FALSE(w.soundIndexPlaying(5));
    EXPECT_FALSE(w.soundIndexPlaying(std::nullopt));
    EXPECT_EQ(w.latestSoundHandle(4), also);
    game.vm->stop(game.vm->process(also));
    // Once the later sound has stopped, the search falls back to the earlier one with the same
    // index.
    EXPECT_EQ(w.latestSoundHandle(4), live);
    EXPECT_EQ(w.latestSoundHandle(5), std::nullopt);
    EXPECT_EQ(w.latestSoundHandle(std::nullopt), std::nullopt);
}
