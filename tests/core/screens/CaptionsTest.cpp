/*
 * Checks captions: caption fills in the numbers, keeps the part in the player's language and logs
 * a subtitle with its start and end tick. A TIMED process under the logged handle stands for the
 * caption while it shows. With the word PAUSE the calling process also gets a wait predicate,
 * which turns true once the caption has finished. Unusable input leaves a warning or simply no
 * caption.
 */
#include "core/screens/Captions.hpp"

#include <gtest/gtest.h>

#include "core/screens/PaletteStatements.hpp"
#include "tests/support/WorldFixture.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

// A native process that serves as the caller, so waitPred can be examined without running a script
// block.
std::shared_ptr<ScriptProcess> waiter(ScriptVM& vm) { return vm.process(vm.nativeHandle("WAITER", "level")); }

} // namespace

TEST(CaptionsTest, ACaptionShowsForItsLengthAndCountsAsACaption) {
    auto game = RunningGame::start();
    World& world = *game.world;
    ScriptVM& vm = *game.vm;
    vm.runTicks(5);
    caption(world, {"Score: %d"}, {1234}, nullptr); // 11 characters
    ASSERT_EQ(world.subtitleLog.size(), 1u);
    const SubtitleEvent& shown = world.subtitleLog[0];
    EXPECT_EQ(shown.text, "Score: 1234");
    EXPECT_EQ(shown.colour, 117);
    EXPECT_EQ(shown.tick, 5);
    // 3.5 ticks a character, rounded up: 11 * 3.5 = 38.5, so 39.
    EXPECT_EQ(shown.end, 5 + 39);
    EXPECT_EQ(world.captionHandles, (std::set<std::int64_t>{shown.handle}));
    const auto process = vm.process(shown.handle);
    ASSERT_TRUE(process);
    EXPECT_EQ(process->block->name, "TIMED");
    EXPECT_EQ(process->owner, "level");
    EXPECT_TRUE(world.warnings.empty());
}

TEST(CaptionsTest, LengthsTable) {
    const struct { std::string text; std::int64_t ticks; } cases[] = {
        {"0123456789", 35}, {std::string(350, 'x'), 1225}, {"", 0}, {"a", 4}, {"Hello/GHallo/FBonjour", 18},
    };
    for (const auto& c : cases) {
        auto game = RunningGame::start();
        World& world = *game.world;
        // An empty string shows no caption at all, so the empty case uses "/G", whose part for the
        // default language is empty. Its length of 0 is raised to one tick.
        caption(world, {c.text.empty() ? std::string("/G") : c.text}, {}, nullptr);
        ASSERT_EQ(world.subtitleLog.size(), 1u) << c.text;
        EXPECT_EQ(world.subtitleLog[0].end, std::max<std::int64_t>(1, c.ticks)) << c.text;
    }
}

TEST(CaptionsTest, TheTextIsCutToThePlayersLanguage) {
    auto game = RunningGame::start();
    World& world = *game.world;
    world.settings->language = "G";
    callPresentation(world, "CAPTION", {ScriptValue::list({ScriptValue("Lives %d/GLeben %d"), ScriptValue(3)})},
                     nullptr);
    ASSERT_EQ(world.subtitleLog.size(), 1u);
    // The numbers go in before the cut: 3 fills the %d of the first part, and the %d after /G
    // finds none left and gives 0.
    EXPECT_EQ(world.subtitleLog[0].text, "Leben 0");
    EXPECT_EQ(world.subtitleLog[0].end, (7 * 7 + 1) / 2);
}

TEST(CaptionsTest, PauseWaitsUntilTheCaptionHasEnded) {
    auto game = RunningGame::start();
    World& world = *game.world;
    ScriptVM& vm = *game.vm;
    const auto process = waiter(vm);
    caption(world, {"0123456789", "pause"}, {}, process);
    ASSERT_TRUE(process->waitPred);
    // Ten characters end at tick 35. The wait still holds after 35 ticks and is over one tick
    // later.
    vm.runTicks(35);
    EXPECT_FALSE(process->waitPred());
    vm.tickOnce();
    EXPECT_TRUE(process->waitPred());
    EXPECT_TRUE(captionFinished(world, world.subtitleLog[0].handle));
    EXPECT_TRUE(world.warnings.empty());
}

TEST(CaptionsTest, TooLongACaptionShowsNothingAndPauseDoesNotWait) {
    auto game = RunningGame::start();
    World& world = *game.world;
    const auto process = waiter(*game.vm);
    // 343 letters and 8 digits make 351, one more than the longest caption in the length table.
    caption(world, {std::string(343, 'x') + "%ld", "PAUSE"}, {12345678}, process); // 351 after formatting
    EXPECT_TRUE(world.subtitleLog.empty());
    EXPECT_TRUE(world.captionHandles.empty());
    EXPECT_FALSE(process->waitPred);
    // A field width this large must be refused as well, with no text and no warning.
    caption(world, {"%2000000000d"}, {1}, process);
    EXPECT_TRUE(world.subtitleLog.empty());
    EXPECT_TRUE(world.warnings.empty());
}

TEST(CaptionsTest, WithoutInterpreterNothingShowsAndNothingWaits) {
    auto game = RunningGame::start(GameBuilder::smallGame(), "TITLE", false);
    World& world = *game.world;
    auto process = std::make_shared<ScriptProcess>();
    caption(world, {"Hello", "PAUSE"}, {}, process);
    EXPECT_TRUE(world.subtitleLog.empty());
    EXPECT_FALSE(process->waitPred);
    // A handle with no process behind it counts as finished, so nothing would wait on it forever.
    EXPECT_TRUE(captionFinished(world, 1));
}

TEST(CaptionsTest, WarningsOncePerText) {
    auto game = RunningGame::start();
    World& world = *game.world;
    // The first two calls show no caption and leave one warning between them. A repeated word
    // warns once, a different word warns again, and an empty second word not at all.
    caption(world, {}, {3}, nullptr);
    caption(world, {""}, {}, nullptr);
    caption(world, {"Shown", "later"}, {}, nullptr);
    caption(world, {"Shown", "later"}, {}, nullptr);
    caption(world, {"Shown", "SOON"}, {}, nullptr);
    caption(world, {"Shown", ""}, {}, nullptr);
    EXPECT_EQ(world.warnings, (std::vector<std::string>{"CAPTION: needs a string (error 0x2e)",
                                                        "CAPTION: unexpected word later (error 0x127)",
                                                        "CAPTION: unexpected word SOON (error 0x127)"}));
    EXPECT_EQ(world.subtitleLog.size(), 4u); // the odd word does not stop the caption
}

TEST(CaptionsTest, ALaterCaptionCutsTheShowingOneShort) {
    auto game = RunningGame::start();
    World& world = *game.world;
    ScriptVM& vm = *game.vm;
    caption(world, {"first caption"}, {}, nullptr);
    vm.runTicks(3);
    caption(world, {"second"}, {}, nullptr);
    ASSERT_EQ(world.subtitleLog.size(), 2u);
    // Thirteen characters would have lasted until tick 46. The second caption ends the first at
    // tick 3 and removes its process, yet both handles stay in captionHandles.
    EXPECT_EQ(world.subtitleLog[0].end, 3);
    EXPECT_EQ(vm.process(world.subtitleLog[0].handle), nullptr);
    EXPECT_NE(vm.process(world.subtitleLog[1].handle), nullptr);
    EXPECT_EQ(world.captionHandles.size(), 2u);
}
