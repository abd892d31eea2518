/*
 * Drives the palette, fade and pointer statements through callPresentation and fade, then reads
 * the outcome from world.presentation or from a monitor screen. Palette offsets age through
 * expirePaletteOverride, while a FADE that starts returns the handle of a process that the
 * ScriptVM steps tick by tick. palState carries the course of a fade between statements and ticks:
 * 0 is shown, 1 fading down, 2 hidden and 3 fading up. The expected values depend on 16-bit cuts,
 * truncating division and the order of ticks.
 */
#include "core/screens/PaletteStatements.hpp"

#include <gtest/gtest.h>

#include <climits>

#include "core/data/Framebuffer.hpp"
#include "core/screens/PaletteOverride.hpp"
#include "tests/support/WorldFixture.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

// No fade and the black fade both come back as nullopt, so tests that must tell them apart compare
// presentation.fade itself. A scaled fade that has reached 0 is not black and returns 0.
std::optional<std::int64_t> scaleOf(const World& world) {
    const auto& f = world.presentation.fade;
    if (!f || f->isBlack()) return std::nullopt;
    return f->factor();
}

} // namespace

TEST(PaletteStatementsTest, ChangePaletteCutsToSixteenBitsSigned) {
    // The low 16 bits are kept and read as signed: 70000 - 65536 = 4464, 32768 wraps to -32768,
    // and INT64_MIN has no low bits set, so it gives 0.
    const struct { std::int64_t in, out; } cases[] = {
        {70000, 4464}, {-1, -1}, {65535, -1}, {32768, -32768}, {32767, 32767}, {INT64_MAX, -1}, {INT64_MIN, 0},
    };
    auto game = RunningGame::start();
    World& world = *game.world;
    for (const auto& c : cases) {
        callPresentation(world, "CHANGEPALETTE", {num(c.in), num(c.in), num(c.in), num(c.in)}, nullptr);
        EXPECT_EQ(world.presentation.cp, (std::vector<std::int64_t>{c.out, c.out, c.out})) << c.in;
        EXPECT_EQ(world.presentation.cpTicks, c.out) << c.in;
    }
    // Missing numbers count 0, words are skipped, lists spliced.
    callPresentation(world, "CHANGEPALETTE", {text("RED"), ScriptValue::list({num(5), num(6)})}, nullptr);
    // The list supplies 5 and 6 as the first two offsets; the third offset and the tick count find
    // no number and become 0.
    EXPECT_EQ(world.presentation.cp, (std::vector<std::int64_t>{5, 6, 0}));
    EXPECT_EQ(world.presentation.cpTicks, 0);
    EXPECT_EQ(world.presentation.cpAge, std::nullopt);
}

TEST(PaletteStatementsTest, PaletteOffsetsLastTheirTicksCountedFromTheNext) {
    auto game = RunningGame::start();
    World& world = *game.world;
    // An offset of 63 spans the whole 6-bit range, so red goes to full whatever it was. Green has
    // offset 0 and still passes through the 6-bit levels: 100 rounds up to level 25, and 25 * 255
    // / 63 = 101.
    callPresentation(world, "CHANGEPALETTE", {num(63), num(0), num(0), num(5)}, nullptr);
    Framebuffer frame;
    frame.palette.fill(100);
    Framebuffer shown = frame;
    world.applyPresentation(shown);
    EXPECT_EQ(shown.palette[0], 255);
    EXPECT_EQ(shown.palette[1], 101);
    // The first call only starts the age at 0, so a count of 5 survives five calls, with ages 0 to
    // 4, and the sixth call clears it.
    for (int tick = 1; tick <= 5; ++tick) {
        expirePaletteOverride(world);
        EXPECT_EQ(world.presentation.cpAge, tick - 1);
        EXPECT_EQ(world.presentation.cp[0], 63) << tick;
    }
    expirePaletteOverride(world);
    EXPECT_EQ(world.presentation.cp, (std::vector<std::int64_t>{0, 0, 0}));
    EXPECT_EQ(world.presentation.cpTicks, 0);
    EXPECT_EQ(world.presentation.cpAge, std::nullopt);

    // Without a count the offsets stay until replaced; a negative count too.
    for (const std::int64_t ticks : {0, -3}) {
        callPresentation(world, "CHANGEPALETTE", {num(-63), num(-63), num(-63), num(ticks)}, nullptr);
        for (int i = 0; i < 100; ++i) expirePaletteOverride(world);
        // applyPresentation changes the frame it is given, so each round starts again from the
        // untouched copy.
        shown = frame;
        world.applyPresentation(shown);
        EXPECT_EQ(shown.palette, decltype(shown.palette){}) << ticks;
    }
}

TEST(PaletteStatementsTest, FadeDownStepsFromTheNextTickAndEndsHidden) {
    auto game = RunningGame::start();
    World& world = *game.world;
    ScriptVM& vm = *game.vm;
    // The word is matched without regard to case: "down" starts the fade here and "DOWN" is
    // recognised as the same request below.
    const std::int64_t handle = fade(world, {text("down"), num(10)});
    ASSERT_GT(handle, 0);
    EXPECT_EQ(world.presentation.palState, 1);
    EXPECT_EQ(world.presentation.fadeHandle, handle);
    const auto process = vm.process(handle);
    ASSERT_TRUE(process);
    EXPECT_EQ(process->block->name, "Fade");
    EXPECT_EQ(process->owner, "level");
    EXPECT_EQ(fade(world, {text("DOWN")}), 0); // already fading down
    // Starting the fade changes palState and fadeHandle at once, but the picture stays unscaled
    // until the process takes its first step.
    EXPECT_EQ(world.presentation.fade, std::nullopt);

    vm.tickOnce(); // the tick the statement ran in
    EXPECT_EQ(world.presentation.fade, std::nullopt);
    std::vector<std::int64_t> scales;
    for (int i = 0; i < 10; ++i) {
        vm.tickOnce();
        // -1 stands for a missing or black fade, which no scale in the expected list can be
        // mistaken for.
        scales.push_back(scaleOf(world).value_or(-1));
        EXPECT_EQ(world.presentation.palState, i < 9 ? 1 : 2);
    }
    // Step t of n gives (n - t) * 256 / n, cut down: 9 * 256 / 10 = 230 first, then 204, and 0 at
    // the tenth step, which also sets palState to 2 and ends the process.
    EXPECT_EQ(scales, (std::vector<std::int64_t>{230, 204, 179, 153, 128, 102, 76, 51, 25, 0}));
    EXPECT_EQ(vm.process(handle), nullptr);
    EXPECT_EQ(fade(world, {text("DOWN")}), 0); // hidden
}

TEST(PaletteStatementsTest, FadeUpTakesTwentyTicksWithoutANumberAndEndsShown) {
    auto game = RunningGame::start();
    World& world = *game.world;
    EXPECT_EQ(fade(world, {text("UP")}), 0); // already shown
    EXPECT_EQ(world.presentation.palState, 0);
    EXPECT_EQ(fade(world, {text("HIDE")}), 0);
    // HIDE takes effect at once and needs no process, hence the 0 it returns. It sets the black
    // fade, not a scale of 0.
    EXPECT_EQ(world.presentation.fade, PaletteFade::black());
    EXPECT_EQ(world.presentation.palState, 2);
    // A length of 0 counts as no number, so the fade runs for the default 20 ticks.
    const std::int64_t handle = fade(world, {text("Up"), num(0)});
    ASSERT_GT(handle, 0);
    EXPECT_EQ(world.presentation.palState, 3);
    EXPECT_EQ(fade(world, {text("UP")}), 0);
    // The process does not step in this tick, so t = 1 belongs to the next one.
    game.vm->tickOnce();
    for (int t = 1; t <= 19; ++t) {
        game.vm->tickOnce();
        EXPECT_EQ(scaleOf(world), t * 256 / 20) << t;
    }
    // The twentieth step removes the fade altogether instead of leaving a scale of 256, so a shown
    // picture has no fade set.
    game.vm->tickOnce();
    EXPECT_EQ(world.presentation.fade, std::nullopt);
    EXPECT_EQ(world.presentation.palState, 0);
    EXPECT_EQ(game.vm->process(handle), nullptr);
}

TEST(PaletteStatementsTest, FadeLengthIsSixteenBitsUnsigned) {
    // The first scale reveals the length in use. 65536 and INT64_MIN are cut to 0 and fall back to
    // 20 ticks, 19 * 256 / 20 = 243; -1 becomes 65535 ticks and gives 255; a length of 1 is at 0
    // after its first step.
    const struct { std::int64_t n, firstScale; } cases[] = {
        {10, 230}, {65536, 243}, {-1, 255}, {1, 0}, {INT64_MIN, 243},
    };
    for (const auto& c : cases) {
        // Each case needs its own game, because a DOWN during a running fade down would return 0.
        auto game = RunningGame::start();
        ASSERT_GT(fade(*game.world, {text("DOWN"), num(c.n)}), 0);
        game.vm->runTicks(2);
        EXPECT_EQ(scaleOf(*game.world), c.firstScale) << c.n;
    }
}

TEST(PaletteStatementsTest, ShowDuringFadeDownIsUndoneAndHideDuringFadeUpHoldsBlack) {
    auto game = RunningGame::start();
    World& world = *game.world;
    fade(world, {text("DOWN"), num(4)});
    game.vm->runTicks(2);
    // SHOW changes the state but does not stop the process, which still holds the fade. Its next
    // step, t = 2 of 4, writes 2 * 256 / 4 = 128 over it.
    fade(world, {text("SHOW")});
    EXPECT_EQ(world.presentation.fade, std::nullopt);
    EXPECT_EQ(world.presentation.palState, 0);
    game.vm->tickOnce();
    EXPECT_EQ(scaleOf(world), 128);
    game.vm->runTicks(2);
    EXPECT_EQ(world.presentation.palState, 2);
    EXPECT_EQ(scaleOf(world), 0);

    fade(world, {text("UP"), num(4)});
    game.vm->runTicks(2);
    // The running fade up keeps counting but leaves black in place: steps 2 and 3 change nothing
    // visible, and step 4 still ends it as shown.
    fade(world, {text("HIDE")});
    for (int i = 0; i < 2; ++i) {
        game.vm->tickOnce();
        EXPECT_EQ(world.presentation.fade, PaletteFade::black());
        EXPECT_EQ(world.presentation.palState, 2);
    }
    game.vm->tickOnce();
    EXPECT_EQ(world.presentation.fade, std::nullopt);
    EXPECT_EQ(world.presentation.palState, 0);
}

TEST(PaletteStatementsTest, AFadeThatLostItsHoldStillCountsAndEnds) {
    auto game = RunningGame::start();
    World& world = *game.world;
    const std::int64_t first = fade(world, {text("DOWN"), num(6)});
    game.vm->runTicks(2);
    fade(world, {text("SHOW")});
    // SHOW has put palState back to 0, so this DOWN is accepted while the first process is still
    // running. The newer process takes over the fade.
    const std::int64_t second = fade(world, {text("DOWN"), num(2)});
    ASSERT_GT(second, first);
    game.vm->tickOnce(); // the first steps (t = 2), the second waits for its first
    EXPECT_EQ(world.presentation.fade, std::nullopt);
    game.vm->tickOnce(); // the second's first step: 128; the first no longer sets the fade
    EXPECT_EQ(scaleOf(world), 128);
    game.vm->tickOnce(); // the second ends hidden
    EXPECT_EQ(scaleOf(world), 0);
    EXPECT_EQ(world.presentation.palState, 2);
    EXPECT_EQ(game.vm->process(second), nullptr);
    ASSERT_NE(game.vm->process(first), nullptr);
    fade(world, {text("SHOW")});
    // The first process takes its steps 5 and 6 here. The last one sets palState without touching
    // the fade, so the two disagree afterwards.
    game.vm->runTicks(2);
    EXPECT_EQ(world.presentation.fade, std::nullopt); // not the first's any more
    EXPECT_EQ(world.presentation.palState, 2);         // but its end still hides
    EXPECT_EQ(game.vm->process(first), nullptr);
}

TEST(PaletteStatementsTest, FadeWithoutInterpreterOrWithAnotherWord) {
    auto game = RunningGame::start(GameBuilder::smallGame(), "TITLE", false);
    World& world = *game.world;
    // UP and DOWN need an interpreter to run their process. Without one they return 0 and leave
    // palState alone, while HIDE works as usual.
    EXPECT_EQ(fade(world, {text("DOWN"), num(5)}), 0);
    EXPECT_EQ(world.presentation.palState, 0);
    EXPECT_EQ(fade(world, {text("HIDE")}), 0);
    EXPECT_EQ(world.presentation.palState, 2);
    EXPECT_EQ(fade(world, {text("UP")}), 0);
    EXPECT_EQ(world.presentation.palState, 2);

    const struct { std::vector<ScriptValue> args; const char* warning; } cases[] = {
        {{text("sideways")}, "FADE SIDEWAYS: needs HIDE, SHOW, UP or DOWN (error 0x69)"},
        {{text("SIDEWAYS"), num(3)}, "FADE SIDEWAYS: needs HIDE, SHOW, UP or DOWN (error 0x69)"},
        {{num(3)}, "FADE (no word): needs HIDE, SHOW, UP or DOWN (error 0x69)"},
        {{}, "FADE (no word): needs HIDE, SHOW, UP or DOWN (error 0x69)"},
        {{text("")}, "FADE (no word): needs HIDE, SHOW, UP or DOWN (error 0x69)"},
    };
    for (const auto& c : cases) EXPECT_EQ(fade(world, c.args), 0) << c.warning;
    // Repeated warnings are kept once, so five bad calls leave two entries. The word is reported
    // in capitals, and a number in its place counts as no word.
    EXPECT_EQ(world.warnings, (std::vector<std::string>{"FADE SIDEWAYS: needs HIDE, SHOW, UP or DOWN (error 0x69)",
                                                        "FADE (no word): needs HIDE, SHOW, UP or DOWN (error 0x69)"}));
    EXPECT_EQ(world.presentation.palState, 2);
}

TEST(PaletteStatementsTest, UnknownPresentationNamesChangeNothing) {
    auto game = RunningGame::start();
    World& world = *game.world;
    const PresentationState before = world.presentation;
    callPresentation(world, "CHANGEPALETTES", {num(1), num(2), num(3), num(4)}, nullptr);
    // Statement names are matched by exact case, unlike the words after FADE.
    callPresentation(world, "changepalette", {num(1), num(2), num(3), num(4)}, nullptr);
    EXPECT_EQ(world.presentation, before);
    EXPECT_TRUE(world.warnings.empty());
}

TEST(PaletteStatementsTest, PointerSettingsNeedAMonitorScreenAndAreSixteenBitsUnsigned) {
    auto game = RunningGame::start();
    World& world = *game.world;
    callPresentation(world, "SET_PTR_MOVEMENT", {num(100), num(3)}, nullptr); // no screen: nothing to change
    const auto screen = std::make_shared<MonitorScreen>();
    world.setMonitor(screen);
    // -1 is cut to 65535 and 65539 to 3. These settings are unsigned, whereas CHANGEPALETTE would
    // read the first as -1.
    callPresentation(world, "SET_PTR_MOVEMENT", {num(-1), num(65539)}, nullptr);
    EXPECT_EQ(screen->pointerMovement.maxPixelsPerSecond, 65535);
    EXPECT_EQ(screen->pointerMovement.acceleration, 3);
    // A missing number resets its setting to 0; the acceleration of 3 is not kept.
    callPresentation(world, "SET_PTR_MOVEMENT", {num(640)}, nullptr);
    EXPECT_EQ(screen->pointerMovement.maxPixelsPerSecond, 640);
    EXPECT_EQ(screen->pointerMovement.acceleration, 0);
    // The word is skipped without using up a place, so INT64_MIN lands in hold, cut to 0, and
    // 70000 in release as 4464.
    callPresentation(world, "SET_PTR_PRESS_TIME", {num(7), text("x"), num(INT64_MIN), num(70000)}, nullptr);
    EXPECT_EQ(screen->pointerPressTime.press, 7);
    EXPECT_EQ(screen->pointerPressTime.hold, 0);
    EXPECT_EQ(screen->pointerPressTime.release, 4464);
}
