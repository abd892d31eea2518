/*
 * Checks the pure functions that turn game data into what is shown: caption text, argument lists,
 * gamma and palette tables, shifted frames and 16-bit number formatting. Each test passes plain
 * values in and compares the returned value, so no world or running game is needed. Colour values
 * travel as 8-bit channels but are worked on as 6-bit levels from 0 to 63, which explains the 255
 * / 63 factors. Many cases use extreme 64-bit inputs, which must be clamped or cut to size without
 * overflow.
 */
#include <gtest/gtest.h>

#include "core/screens/Presentation.hpp"

#include <climits>

#include "core/screens/Gamma.hpp"

using namespace tarnveil;

// A slash and a letter start the text for that language, and the first match wins. Without a match
// the unmarked text in front is used, and if that is empty a marked text takes its place, as
// "Hallo" does for F.
TEST(PresentationTest, CaptionTextPicksTheLanguage) {
    const struct { const char* text; const char* language; const char* expected; } cases[] = {
        {"Hello/GHallo/FBonjour", "E", "Hello"},
        {"Hello/GHallo/FBonjour", "G", "Hallo"},
        {"Hello/GHallo/FBonjour", "F", "Bonjour"},
        {"/EHello/GHallo", "F", "Hello"},
        {"Plain/GHallo", "F", "Plain"},
        {"/GHallo", "F", "Hallo"},
        {"/GHallo", "G", "Hallo"},
        {"a/b", "E", "a"},
        {"", "E", ""},
        {"/", "F", ""},
        {"/G", "F", ""},
        {"x/Ga/Gb", "G", "a"},
        {"no markers", "G", "no markers"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Presentation::captionText(c.text, c.language), c.expected) << c.text << " " << c.language;
}

TEST(PresentationTest, FlattenArgsSplicesOneLevelOfListsAndSplitsByType) {
    // This list sits two levels down, so it is dropped whole: neither 2 nor "deep" appears in the
    // result.
    const ScriptValue inner = ScriptValue::list({ScriptValue(2), ScriptValue("deep")});
    const std::vector<ScriptValue> args{ScriptValue("MOVE"),
                                        ScriptValue::list({ScriptValue(1), ScriptValue("a"), inner, ScriptValue(4)}),
                                        ScriptValue(3), ScriptValue::list({}), ScriptValue("b")};
    const auto flat = Presentation::flattenArgs(args);
    EXPECT_EQ(flat.texts, (std::vector<std::string>{"MOVE", "a", "b"}));
    // Spliced numbers keep their place in the order, so 1 and 4 from the list come before the 3
    // that follows it.
    EXPECT_EQ(flat.integers, (std::vector<std::int64_t>{1, 4, 3}));
    EXPECT_TRUE(Presentation::flattenArgs({}).texts.empty());
}

TEST(PresentationTest, GammaOffsetCountsSettingsOutsideTheRangeAsTheirNearestEnd) {
    // 30 is neutral. Fractions are cut toward zero, so 27 still gives 0 and 26 is the first
    // setting to give -1. Settings below 0 count as 0 and those above 100 as 100.
    const struct { std::int64_t gamma, offset; } cases[] = {
        {30, 0}, {0, -9}, {40, 3}, {60, 9}, {100, 22}, {31, 0}, {29, 0}, {27, 0}, {26, -1},
        {-5, -9}, {101, 22}, {INT64_MAX, 22}, {INT64_MIN, -9}, {1'000'000'000'000, 22},
    };
    for (const auto& c : cases) EXPECT_EQ(Gamma::offset(c.gamma), c.offset) << c.gamma;
}

TEST(PresentationTest, GammaTableRoundsUpToSixBitLevels) {
    const auto neutral = Gamma::lut(30);
    // An 8-bit value becomes a level by v * 63 / 255, rounded up, and goes back by level * 255 /
    // 63, cut down. So 4 is level 1 and returns as 4, while 5 is already level 2 and returns as 8;
    // 128 is level 32 and returns as 129.
    const struct { std::uint8_t in, out; } cases[] = {{0, 0}, {4, 4}, {5, 8}, {255, 255}, {128, 129}};
    for (const auto& c : cases) EXPECT_EQ(neutral[c.in], c.out) << int(c.in);
    const auto dark = Gamma::lut(0); // 9 levels down
    EXPECT_EQ(dark[0], 0);
    // 36 rounds up to level 9, which the 9 levels down bring to 0; 37 is level 10 and keeps one
    // level, shown as 4.
    EXPECT_EQ(dark[36], 0);
    EXPECT_EQ(dark[37], 4);
    EXPECT_EQ(dark[255], 54 * 255 / 63);
    const auto bright = Gamma::lut(100); // 22 levels up
    EXPECT_EQ(bright[0], 22 * 255 / 63);
    // 200 is level 50, and 22 more would pass the top, so it stops at 63.
    EXPECT_EQ(bright[200], 255);
    const std::vector<std::uint8_t> palette{0, 4, 5, 255};
    EXPECT_EQ(Gamma::apply(palette, 30), (std::vector<std::uint8_t>{0, 4, 8, 255}));
}

namespace {

// Gives 256 greys of three channels, each colour holding its own index, so one palette exercises
// every channel value from 0 to 255.
std::vector<std::uint8_t> greyRamp() {
    std::vector<std::uint8_t> palette(768);
    for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<std::uint8_t>(i / 3);
    return palette;
}

} // namespace

TEST(PresentationTest, PresentedPaletteAppliesFadeThenGammaAndOffsetsPerChannel) {
    const auto base = greyRamp();
    const std::int64_t none[] = {0, 0, 0};
    EXPECT_EQ(Presentation::palette(base, 30, none, std::nullopt), Gamma::apply(base, 30));

    const std::int64_t red[] = {63, 0, 0};
    const auto reddened = Presentation::palette(base, 30, red, std::nullopt);
    for (std::size_t i = 0; i < 768; i += 3) {
        // Even the black entry reaches full red, since 63 levels cover the whole range. Green must
        // match the plain gamma table, which shows that offsets do not leak into other channels.
        EXPECT_EQ(reddened[i], 255);
        EXPECT_EQ(reddened[i + 1], Gamma::lut(30)[base[i + 1]]);
    }
    const std::int64_t dark[] = {-63, -63, -63};
    EXPECT_EQ(Presentation::palette(base, 30, dark, std::nullopt), std::vector<std::uint8_t>(768, 0));

    // Scaled to nothing, yet lifted by a positive gamma: dark but not black.
    const auto faded = Presentation::palette(base, 60, none, PaletteFade::scale(0));
    EXPECT_EQ(faded, std::vector<std::uint8_t>(768, 9 * 255 / 63));
    // The black fade bypasses gamma, unlike a scale of 0, which the same gamma lifts by 9 levels
    // to 36.
    EXPECT_EQ(Presentation::palette(base, 60, none, PaletteFade::black()), std::vector<std::uint8_t>(768, 0));
    // Half way: level 63 becomes 31.
    EXPECT_EQ(Presentation::palette(base, 30, none, PaletteFade::scale(128))[765], 31 * 255 / 63);

    // The output has the base's length, and missing offsets count 0.
    const std::vector<std::uint8_t> two{255, 255};
    // Only red has an offset here, and the palette ends in the middle of a colour: red drops to 0
    // and green stays at 255.
    const std::int64_t one[] = {-63};
    EXPECT_EQ(Presentation::palette(two, 30, one, std::nullopt), (std::vector<std::uint8_t>{0, 255}));
    EXPECT_EQ(Presentation::channelTable(0, PaletteFade::scale(INT64_MAX)).size(), 256u); // no overflow trap
}

namespace {

// A 5 × 4 picture whose pixels are the letters a…t, row by row.
std::vector<std::uint8_t> letters() {
    std::vector<std::uint8_t> p(20);
    for (std::size_t i = 0; i < p.size(); ++i) p[i] = static_cast<std::uint8_t>('a' + i);
    return p;
}

// Cuts the pixels into strings of five, matching the width of the test picture, so a failure
// prints readable rows.
std::vector<std::string> rows(const std::vector<std::uint8_t>& p) {
    std::vector<std::string> out;
    for (std::size_t r = 0; r < p.size() / 5; ++r) out.emplace_back(p.begin() + r * 5, p.begin() + r * 5 + 5);
    return out;
}

} // namespace

// Rows are moved by y, and each is also shifted sideways by x or xp in turn. Counting starts at
// the bottom row for y of 0 or more and at the top row for negative y. For x = -2, y = -1, xp = 1
// the top row takes "fghij" shifted left by two, "hij", and keeps its own "de", giving "hijde".
// Rows with no source row are filled.
TEST(PresentationTest, ShiftFrameMovesRowsByParityAndFillsTheRowsLeftOpen) {
    const struct {
        std::int64_t x, y, xp;
        std::vector<std::string> expected;
    } cases[] = {
        {0, 0, 0, {"abcde", "fghij", "klmno", "pqrst"}},
        // Down one: the bottom row takes x, the one above it xp; the open column keeps the row's own pixel.
        {1, 1, 0, {"#####", "fabcd", "fghij", "pklmn"}},
        {0, 2, 1, {"#####", "#####", "kabcd", "fghij"}},
        // Up one: the top row takes x.
        {-2, -1, 1, {"hijde", "fklmn", "rstno", "#####"}},
        {0, -3, 0, {"pqrst", "#####", "#####", "#####"}},
        // Shifts of a whole width or more leave every row its own pixels.
        {5, 0, -5, {"abcde", "fghij", "klmno", "pqrst"}},
        {INT64_MAX, 0, INT64_MIN, {"abcde", "fghij", "klmno", "pqrst"}},
        {4, 0, -4, {"ebcde", "fghif", "olmno", "pqrsp"}},
        // Moves of the whole height or more leave nothing but fill.
        {0, 4, 0, {"#####", "#####", "#####", "#####"}},
        {0, -4, 0, {"#####", "#####", "#####", "#####"}},
        {3, INT64_MAX, 1, {"#####", "#####", "#####", "#####"}},
        {3, INT64_MIN, 1, {"#####", "#####", "#####", "#####"}},
    };
    const auto picture = letters();
    for (const auto& c : cases)
        EXPECT_EQ(rows(Presentation::shiftFrame(picture, 5, 4, c.x, c.y, c.xp, '#')), c.expected)
            << c.x << " " << c.y << " " << c.xp;
}

TEST(PresentationTest, Sprintf16FormatsAsTheSixteenBitGameDid) {
    // Arguments are laid out as 32-bit values and read in 16-bit words: %d takes one word and %ld
    // two. So {1, 2} becomes the words 1, 0, 2, 0 and "%d %d %d" prints "1 0 2", and a low half of
    // 65537 prints "11". Ten arguments are used at most; reading past the end gives 0. Zero
    // padding goes in front of the minus sign, and unknown conversions are copied as they stand.
    const struct { const char* format; std::vector<std::int64_t> args; std::string expected; } cases[] = {
        {"Ammo: %d", {12}, "Ammo: 12"},
        {"Ammo: %d", {-1}, "Ammo: -1"},
        {"%u", {-1}, "65535"},
        {"%lu", {-1}, "4294967295"},
        {"%ld", {-1}, "-1"},
        {"%ld", {2147483648}, "-2147483648"},
        {"%d", {32768}, "-32768"},
        {"%i", {32767}, "32767"},
        {"%04x", {255}, "00ff"},
        {"%X", {48879}, "BEEF"},
        {"%lx", {0x12345678}, "12345678"},
        {"%-4d|", {7}, "7   |"},
        {"%-05d|", {3}, "3    |"},
        {"%05d", {-42}, "00-42"},
        {"%c", {65}, "A"},
        {"%c", {0x141}, "A"},
        {"%05c", {65}, "    A"},
        {"100%", {}, "100%"},
        {"%5%", {}, "%"},
        {"%q", {}, "%q"},
        {"% d", {4}, "% d"},
        {"%+d", {4}, "%+d"},
        {"%l", {}, "%l"},
        {"abc%0", {}, "abc%0"},
        {"%d %d %d", {1, 2}, "1 0 2"},
        {"%ld %ld", {5, 7}, "5 7"},
        {"%d", {}, "0"},
        {"%ld%ld%ld%ld%ld%ld%ld%ld%ld%ld|%ld|%d", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, "12345678910|0|0"},
        {"%d%d", {INT64_MIN + 65537}, "11"},
    };
    for (const auto& c : cases) EXPECT_EQ(Presentation::sprintf16(c.format, c.args), c.expected) << c.format;
}

TEST(PresentationTest, Sprintf16WidthsStopWhereCaptionsAreNoLongerShown) {
    // Thirty digits do not fit in 64 bits, so the width has to be limited while it is being read,
    // not afterwards.
    const std::string thirtyDigits(30, '9');
    for (const std::string& format : std::vector<std::string>{"%2000000000d", "%" + thirtyDigits + "x", "%0" + thirtyDigits + "ld", "%-351u"}) {
        const std::string out = Presentation::sprintf16(format, {7});
        // Widths stop at 351 characters, and the number itself must survive the limit, whether it
        // is padded on the left or the right.
        EXPECT_EQ(out.size(), 351u) << format;
        EXPECT_NE(out.find('7'), std::string::npos) << format;
    }
    // One below the limit is still honoured exactly.
    EXPECT_EQ(Presentation::sprintf16("%350d", {7}).size(), 350u);
}
