/*
 * Checks what happens to a finished picture just before it is shown: a big palette change blanks
 * one frame, gamma is applied to the palette, and RUMBLE displaces the rows. The helpers build a
 * patterned picture, send a copy through applyPresentation and compare its rows with shifted
 * source rows. The noted palette and the rumble's position, velocity and seed live in
 * world.presentation and carry over from call to call, so the order of calls within a test
 * matters.
 */
#include "core/screens/PresentedFrame.hpp"

#include <gtest/gtest.h>

#include <climits>

#include "core/data/Framebuffer.hpp"
#include "core/render/HiResFrame.hpp"
#include "core/screens/Gamma.hpp"
#include "core/screens/PaletteStatements.hpp"
#include "core/screens/ScreenShake.hpp"
#include "tests/support/PixelAt.hpp"
#include "tests/support/WorldFixture.hpp"

using namespace tarnveil;
using namespace tarnveil::fixtures;

namespace {

// Column x of row y holds (x + 3y) mod 200 + 20, so a shift shows in every row; colour 0 is the darkest.
Framebuffer patterned() {
    Framebuffer frame;
    // Pixel values run from 20 to 219, so the fill colours 0 and 5 that the tests look for cannot
    // come from the picture itself.
    for (std::int64_t y = 0; y < 200; ++y)
        for (std::int64_t x = 0; x < 320; ++x) frame.pixels[y * 320 + x] = static_cast<std::uint8_t>((x + 3 * y) % 200 + 20);
    for (std::size_t i = 0; i < 768; ++i) frame.palette[i] = static_cast<std::uint8_t>(i / 3);
    return frame;
}

// Whether row r of `shown` is row u of `source` moved o pixels right, open columns keeping row r's own.
bool rowIs(const Framebuffer& shown, const Framebuffer& source, std::int64_t r, std::int64_t u, std::int64_t o) {
    for (std::int64_t x = 0; x < 320; ++x) {
        // With r = 3, u = 1 and o = 4, column 10 must show column 6 of row 1, while columns 0 to 3
        // have no source and must show their own pixels of row 3.
        const std::int64_t from = x - o;
        const std::uint8_t expected = from >= 0 && from < 320 ? pixelAt(source, from, u) : pixelAt(source, x, r);
        if (pixelAt(shown, x, r) != expected) return false;
    }
    return true;
}

bool rowFilled(const Framebuffer& shown, std::int64_t r, std::uint8_t fill) {
    for (std::int64_t x = 0; x < 320; ++x)
        if (pixelAt(shown, x, r) != fill) return false;
    return true;
}

Framebuffer present(World& world, const Framebuffer& frame) {
    Framebuffer shown = frame;
    world.applyPresentation(shown);
    return shown;
}

std::array<std::uint8_t, 768> withColour(std::array<std::uint8_t, 768> palette, std::size_t k, std::uint8_t r,
                                         std::uint8_t g, std::uint8_t b) {
    palette[3 * k] = r;
    palette[3 * k + 1] = g;
    palette[3 * k + 2] = b;
    return palette;
}

} // namespace

TEST(PresentedFrameTest, APaletteJumpOfThirteenLevelsBlanksOneFrame) {
    auto game = RunningGame::start();
    World& world = *game.world;
    const std::array<std::uint8_t, 768> black{};
    EXPECT_FALSE(paletteJumped(world, black)); // the first palette is only noted
    ASSERT_TRUE(world.presentation.installed);

    // The level counts fit v * 63 / 255 rounded to nearest: 15 counts as 4, 19 as 5 and 70 as 17.
    // The first two rows sit on either side of the limit, 13 levels against 12.
    const struct { std::size_t colour; std::uint8_t r, g, b; bool blanks; } cases[] = {
        {10, 19, 15, 15, true},   // 5 + 4 + 4 levels
        {10, 15, 15, 15, false},  // 4 + 4 + 4
        {254, 19, 15, 15, true},  // the last colour compared
        {255, 255, 255, 255, false}, // colour 255 is never compared
        {0, 0, 0, 70, true},      // 17 levels on one channel
    };
    for (const auto& c : cases) {
        // Puts the noted palette back to black. The result is dropped, because the way back from
        // the previous case can be a jump too.
        paletteJumped(world, black);
        const auto changed = withColour(black, c.colour, c.r, c.g, c.b);
        EXPECT_EQ(paletteJumped(world, changed), c.blanks) << c.colour;
        EXPECT_FALSE(paletteJumped(world, changed)) << c.colour; // only once
    }

    // Through the presented frame: an all-zero palette once, then the composed one.
    Framebuffer frame;
    frame.palette.fill(200);
    // The noted palette is black but for colour 0, so 200 everywhere is a jump. The blanking call
    // also notes the new palette, which is why the next one shows it.
    Framebuffer shown = present(world, frame);
    EXPECT_EQ(shown.palette, black);
    shown = present(world, frame);
    EXPECT_EQ(shown.palette[0], Gamma::lut(30)[200]);
}

TEST(PresentedFrameTest, PalettesAreFollowedOnlyWhileShown) {
    auto game = RunningGame::start();
    World& world = *game.world;
    const std::array<std::uint8_t, 768> dark{};
    std::array<std::uint8_t, 768> light;
    light.fill(255);
    paletteJumped(world, dark);
    const auto noted = world.presentation.installed;
    // While hidden, a call neither reports a jump nor changes the noted palette. After SHOW the
    // comparison is still with the dark palette noted before HIDE, which makes light a jump.
    fade(world, {text("HIDE")});
    EXPECT_FALSE(paletteJumped(world, light));
    EXPECT_FALSE(paletteJumped(world, dark));
    EXPECT_FALSE(paletteJumped(world, light));
    EXPECT_EQ(world.presentation.installed, noted);
    fade(world, {text("SHOW")});
    EXPECT_TRUE(paletteJumped(world, light));

    // A short palette is not followed.
    const std::vector<std::uint8_t> shortPalette(767, 0);
    EXPECT_FALSE(paletteJumped(world, shortPalette));
    // 63 is the level of a byte of 255; had the 767 zeros been noted, this would be 0.
    EXPECT_EQ(world.presentation.installed->at(0), 63);
}

// The uniform palette is one big tie, which index 0 wins. Later a rule by largest channel would
// pick entry 7, 10 against 17, whereas the sums of squares favour entry 9.
TEST(PresentedFrameTest, DarkestEntryBySumOfSquaresFirstOnTies) {
    std::array<std::uint8_t, 768> palette;
    palette.fill(200);
    EXPECT_EQ(darkestEntry(palette), 0);
    palette = withColour(palette, 7, 10, 10, 10);
    palette = withColour(palette, 9, 0, 0, 17);   // 289 < 300
    palette = withColour(palette, 12, 17, 0, 0);  // a tie: the first stays
    EXPECT_EQ(darkestEntry(palette), 9);
}

TEST(PresentedFrameTest, RumbleFromRestShowsTheFirstFrameStillThenJitters) {
    auto game = RunningGame::start();
    World& world = *game.world;
    world.gamma = 30;
    callPresentation(world, "RUMBLE", {num(3)}, nullptr);
    const Framebuffer frame = patterned();
    const Framebuffer first = present(world, frame);
    EXPECT_EQ(first.pixels, frame.pixels);
    // A reference, so the checks after the second frame read the state as it is then. The
    // displacement (-1, 1) seen here was computed during the first call but moves the second
    // picture.
    const PresentationState& s = world.presentation;
    EXPECT_EQ(s.rumbleSeed, 65540);
    EXPECT_EQ(s.rumbleVX, -1);
    EXPECT_EQ(s.rumbleVY, 1);
    EXPECT_EQ(s.rumbleX, -1);
    EXPECT_EQ(s.rumbleY, 1);
    EXPECT_EQ(s.rumbleXP, 0);
    EXPECT_EQ(s.rumbleYP, 0);

    const Framebuffer second = present(world, frame);
    EXPECT_TRUE(rowFilled(second, 0, 0));
    // Odd rows move by rumbleX, which is -1, and even rows by rumbleXP, still 0. A rumbleY of 1
    // moves them all down by one, which opens row 0.
    for (std::int64_t r = 1; r < 200; ++r) EXPECT_TRUE(rowIs(second, frame, r, r - 1, r % 2 ? -1 : 0)) << r;
    EXPECT_EQ(s.rumbleXP, -1); // advanced again: once per presented frame
    EXPECT_NE(s.rumbleSeed, 65540);
}

TEST(PresentedFrameTest, RumbleMoveHoldsAFixedDisplacement) {
    auto game = RunningGame::start();
    World& world = *game.world;
    Framebuffer frame = patterned();
    // Entry 0 is black in the patterned palette and would win as the darkest; lightening it leaves
    // entry 5 as the only black one.
    frame.palette = withColour(frame.palette, 0, 90, 90, 90);
    frame.palette = withColour(frame.palette, 5, 0, 0, 0); // the darkest, not index 0

    // The numbers are X, Y, XP and YP in that order, so odd rows go 4 right, even rows keep their
    // columns, and rows 0 and 1 are left open.
    callPresentation(world, "RUMBLE", {text("MOVE"), num(4), num(2), num(0), num(0)}, nullptr);
    for (int i = 0; i < 3; ++i) {
        const Framebuffer shown = present(world, frame);
        EXPECT_TRUE(rowFilled(shown, 0, 5));
        EXPECT_TRUE(rowFilled(shown, 1, 5));
        for (std::int64_t r = 2; r < 200; ++r) ASSERT_TRUE(rowIs(shown, frame, r, r - 2, r % 2 ? 4 : 0)) << r;
    }

    // The word also matches in lower case, and the numbers are cut to a signed byte: 65533 is
    // 0xFFFD, whose low byte 0xFD is -3.
    callPresentation(world, "RUMBLE", {text("move"), num(0), num(65533), num(0), num(0)}, nullptr); // up 3
    const Framebuffer up = present(world, frame);
    for (std::int64_t r = 0; r < 197; ++r) ASSERT_TRUE(rowIs(up, frame, r, r + 3, 0)) << r;
    for (std::int64_t r = 197; r < 200; ++r) EXPECT_TRUE(rowFilled(up, r, 5)) << r;
}

TEST(PresentedFrameTest, RumbleArgumentsTable) {
    struct Shake { std::int64_t amp, x, y, vx, vy, xp, yp, seed; };
    // All eight values differ, so a field that is swapped or wrongly left alone shows up.
    const Shake start{7, 1, 2, 3, 4, 5, 6, 99};
    // MOVE stores amplitude -1 and its four numbers as signed bytes, so 200 becomes -56. If all
    // four bytes are zero, missing numbers counting as zero, it only sets the amplitude to 0.
    // Without MOVE, the test for zero looks at the low 32 bits before the cut to a byte: 256
    // stores amplitude 0 but keeps the position, while 4294967296 also clears position and
    // velocity. XP and YP survive that. A list argument is unpacked into its items.
    const struct { std::vector<ScriptValue> args; Shake after; } cases[] = {
        {{text("MOVE"), num(200), num(-3), num(4), num(0x1ff)}, {-1, -56, -3, 3, 4, 4, -1, 99}},
        {{text("MOVE"), num(65536), num(0), num(INT64_MIN)}, {0, 1, 2, 3, 4, 5, 6, 99}},   // only stops
        {{text("MOVE")}, {0, 1, 2, 3, 4, 5, 6, 99}},
        {{num(256)}, {0, 1, 2, 3, 4, 5, 6, 99}},          // stops without recentring
        {{num(200)}, {-56, 1, 2, 3, 4, 5, 6, 99}},
        {{num(-1)}, {-1, 1, 2, 3, 4, 5, 6, 99}},
        {{num(3), text("LATER")}, {3, 1, 2, 3, 4, 5, 6, 99}},
        {{num(0)}, {0, 0, 0, 0, 0, 5, 6, 99}},            // stops and recentres
        {{}, {0, 0, 0, 0, 0, 5, 6, 99}},
        {{num(4294967296)}, {0, 0, 0, 0, 0, 5, 6, 99}},   // low 32 bits zero
        {{num(INT64_MIN)}, {0, 0, 0, 0, 0, 5, 6, 99}},
        {{ScriptValue::list({text("MOVE"), num(1)})}, {-1, 1, 0, 3, 4, 0, 0, 99}},
    };
    auto game = RunningGame::start();
    World& world = *game.world;
    for (const auto& c : cases) {
        PresentationState& s = world.presentation;
        s.rumbleAmp = start.amp, s.rumbleX = start.x, s.rumbleY = start.y, s.rumbleVX = start.vx;
        s.rumbleVY = start.vy, s.rumbleXP = start.xp, s.rumbleYP = start.yp, s.rumbleSeed = start.seed;
        callPresentation(world, "RUMBLE", c.args, nullptr);
        const Shake got{s.rumbleAmp, s.rumbleX, s.rumbleY, s.rumbleVX, s.rumbleVY, s.rumbleXP, s.rumbleYP, s.rumbleSeed};
        const Shake& e = c.after;
        EXPECT_TRUE(got.amp == e.amp && got.x == e.x && got.y == e.y && got.vx == e.vx && got.vy == e.vy &&
                    got.xp == e.xp && got.yp == e.yp && got.seed == e.seed)
            << pyRepr(ScriptValue::list(c.args)) << ": " << got.amp << " " << got.x << " " << got.y << " " << got.vx
            << " " << got.vy << " " << got.xp << " " << got.yp;
    }
}

TEST(PresentedFrameTest, JitterStaysWithinItsAmplitude) {
    auto game = RunningGame::start();
    World& world = *game.world;
    rumble(world, {}, {2});
    std::int64_t widest = 0;
    for (int i = 0; i < 1000; ++i) {
        stepRumble(world);
        const PresentationState& s = world.presentation;
        ASSERT_LE(std::abs(s.rumbleVX), 2);
        ASSERT_LE(std::abs(s.rumbleVY), 2);
        widest = std::max({widest, std::abs(s.rumbleX), std::abs(s.rumbleY)});
    }
    // The position may reach 8, four times the amplitude used here; the lower check makes sure
    // that the jitter moved at all.
    EXPECT_LE(widest, 8);
    EXPECT_GT(widest, 0);
    // A fixed displacement never steps.
    rumble(world, {"MOVE"}, {3, 3, 3, 3});
    const PresentationState fixed = world.presentation;
    stepRumble(world);
    EXPECT_EQ(world.presentation, fixed);
}

TEST(PresentedFrameTest, NoShakeUnderTheDialogOrAFrozenShowButThePaletteStillApplies) {
    auto game = RunningGame::start();
    World& world = *game.world;
    world.gamma = 0;
    const Framebuffer frame = patterned();
    callPresentation(world, "RUMBLE", {text("MOVE"), num(3), num(3), num(3), num(3)}, nullptr);

    // The dialog holds the shake only while it is neither resumed nor closed; setting either flag
    // lets the picture move again.
    const auto dialog = std::make_shared<Options>();
    world.setOptions(dialog);
    const auto shownUnderDialog = present(world, frame);
    EXPECT_EQ(shownUnderDialog.pixels, frame.pixels);
    EXPECT_EQ(shownUnderDialog.palette[255], Gamma::lut(0)[85]);

    dialog->resumed = true; // the credits roll over a running game
    EXPECT_NE(present(world, frame).pixels, frame.pixels);
    dialog->resumed = false;
    dialog->closed = true;
    EXPECT_NE(present(world, frame).pixels, frame.pixels);

    world.setOptions(nullptr);
    world.show.frozen = true;
    // A fixed displacement does not step, so a jitter is needed to see the seed wait. This call
    // keeps the position (3, 3) left by MOVE, so the picture would move if the freeze did not hold
    // it.
    callPresentation(world, "RUMBLE", {num(5)}, nullptr);
    const PresentationState before = world.presentation;
    EXPECT_EQ(present(world, frame).pixels, frame.pixels);
    EXPECT_EQ(world.presentation.rumbleSeed, before.rumbleSeed); // the jitter waits too
    world.show.frozen = false;
    present(world, frame);
    EXPECT_NE(world.presentation.rumbleSeed, before.rumbleSeed);
}

TEST(PresentedFrameTest, AHighResolutionTwinShakesAsTheFrameDoes) {
    auto game = RunningGame::start();
    World& world = *game.world;
    Framebuffer frame = patterned();
    frame.palette = withColour(frame.palette, 0, 90, 90, 90);
    frame.palette = withColour(frame.palette, 5, 0, 0, 0);
    // Odd rows go 4 right and even rows 3 left, so a high-resolution picture moved as one block
    // would not match.
    callPresentation(world, "RUMBLE", {text("MOVE"), num(4), num(2), num(-3), num(0)}, nullptr);
    for (const std::int64_t scale : {1, 2, 3}) {
        Framebuffer shown = frame;
        HiResFrame hd = HiResFrame::upscaled(frame, scale);
        world.applyPresentation(shown, &hd);
        // Without this, a pair left unmoved would pass the next check too.
        ASSERT_NE(shown.pixels, frame.pixels);
        EXPECT_EQ(hd, HiResFrame::upscaled(shown, scale)) << scale; // moved, filled with the darkest entry
    }

    // Held by the open dialog: neither picture moves.
    world.setOptions(std::make_shared<Options>());
    Framebuffer held = frame;
    HiResFrame hd = HiResFrame::upscaled(frame, 2);
    world.applyPresentation(held, &hd);
    EXPECT_EQ(held.pixels, frame.pixels);
    EXPECT_EQ(hd, HiResFrame::upscaled(frame, 2));
}
