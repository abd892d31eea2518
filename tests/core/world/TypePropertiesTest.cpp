/*
 * Checks how script texts become values: World::parseInts turns a list of texts into named 64-bit
 * integers, and World::typeProperty returns the raw texts of one property in a loaded block. The
 * first test is a plain table and needs no game. The second loads two blocks into a running
 * interpreter, queries them, then asks a world that has no interpreter.
 */
#include <gtest/gtest.h>

#include "core/script/ScriptVM.hpp"
#include "core/world/World.hpp"
#include "demo/ScriptTokenizer.hpp"
#include "tests/support/WorldFixture.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

using Ints = std::map<std::string, std::int64_t>;

} // namespace

TEST(TypePropertiesTest, ParseInts) {
    // A bare number is named by its position, I, J or K, and a fourth is dropped. A letter suffix
    // becomes the name in capitals but still uses up its position, so {"30K", "5"} gives K=30 and
    // J=5. Of two equal names the later value wins; malformed or overflowing texts leave no entry.
    const struct {
        std::vector<std::string> texts;
        Ints expected;
    } cases[] = {
        {{"12", "-4", "7"}, {{"I", 12}, {"J", -4}, {"K", 7}}},
        {{"30K", "5"}, {{"K", 30}, {"J", 5}}},
        {{"5X", "3 Y", "ABC"}, {{"X", 5}}},
        {{"1", "2", "3", "4"}, {{"I", 1}, {"J", 2}, {"K", 3}}},
        {{"10length", "-2z", "8x", "9X"}, {{"LENGTH", 10}, {"Z", -2}, {"X", 9}}},
        {{"-9223372036854775808"}, {{"I", INT64_MIN}}},
        {{"9223372036854775807"}, {{"I", INT64_MAX}}},
        {{"9223372036854775808", "99999999999999999999999", "-9223372036854775809"}, {}},
        {{"", "-", "X", "-X", "+5", " 5", "5 ", "5X5", "5\xe9"}, {}},
        {{"0", "007"}, {{"I", 0}, {"J", 7}}},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& t : c.texts) shown += "[" + t + "]";
        EXPECT_EQ(World::parseInts(c.texts), c.expected) << shown;
    }
}

TEST(TypePropertiesTest, TypeProperty) {
    const auto game = RunningGame::start();
    World& w = *game.world;
    // The bare <EXTENT> is passed over, and the first EXTENT with an equals sign wins over the
    // later 99.
    game.vm->load(decodeScriptText("{DOOR\n<EXTENT>\n<extent = 10 \"20\" 30>\n<EMPTY =>\n<grip = 5X>\n<EXTENT = 99>\n}\n"
                                   "{Lamp\n<ON = 1>\n}\n",
                                   ScriptSymbols()));
    EXPECT_EQ(w.typeProperty("DOOR", "EXTENT"), (std::vector<std::string>{"10", "20", "30"}));
    // An equals sign without values gives an empty list, which is different from the nullopt of an
    // absent property.
    EXPECT_EQ(w.typeProperty("DOOR", "EMPTY"), std::vector<std::string>{});
    EXPECT_EQ(w.typeProperty("DOOR", "GRIP"), std::vector<std::string>{"5X"});
    // The name is compared as given, the type as the block's key.
    EXPECT_EQ(w.typeProperty("DOOR", "extent"), std::nullopt);
    EXPECT_EQ(w.typeProperty("door", "EXTENT"), std::nullopt);
    EXPECT_EQ(w.typeProperty("LAMP", "ON"), std::vector<std::string>{"1"});
    EXPECT_EQ(w.typeProperty("DOOR", "MISSING"), std::nullopt);
    EXPECT_EQ(w.typeProperty("NOBODY", "EXTENT"), std::nullopt);

    const auto bare = RunningGame::start(GameBuilder::smallGame(), "TITLE", false);
    EXPECT_EQ(bare.world->typeProperty("DOOR", "EXTENT"), std::nullopt);
}
