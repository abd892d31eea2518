/*
 * Checks how the text of an INSTALL.OPT file becomes a Settings value. parseInstallOpt turns text
 * into a map with lower-case keys, musicDeviceOf and languageOf each pick one setting from such a
 * map, and fromInstallOpt and load are tested from raw text and from a folder. A value that cannot
 * be used leaves the default in place, and expectDefaults holds those defaults for the fallback
 * tests.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/world/Settings.hpp"
#include "demo/TempGameFolder.hpp"

using namespace tarnveil;
using tarnveil::fixtures::TempGameFolder;

namespace {

using OptionTexts = std::map<std::string, std::string>;

void expectDefaults(const Settings& s) {
    EXPECT_EQ(s.sound, 100);
    EXPECT_EQ(s.music, 100);
    EXPECT_EQ(s.gamma, 30);
    EXPECT_TRUE(s.subtitles);
    EXPECT_EQ(s.musicDevice, MusicArrangement::generalMIDI);
    EXPECT_EQ(s.language, "E");
    EXPECT_FALSE(s.onChange);
}

} // namespace

TEST(SettingsTest, ParseInstallOptSplitsLinesAndPairs) {
    // CR LF, CR, LF, VT, FF and the UTF-8 forms of U+0085, U+2028 and U+2029 all end a line. The
    // literal is cut after those bytes because a hex escape takes in every hex digit that follows,
    // so \x85b would be read as one escape.
    const std::string text = " SoundVol \t=  80 \r\nMUSICVOL=abc\rgamma=1=2\n\nno pair here\vLanguage=german\f"
                             "a=1\xC2\x85"
                             "b=2\xE2\x80\xA8"
                             "c=3\xE2\x80\xA9"
                             "a = 4\n=empty key\nsubtitles=";
    // Only the first = splits a pair, so gamma keeps 1=2, and a later duplicate wins, so a ends as
    // 4. A line with no = is dropped, while an empty key or an empty value is kept.
    EXPECT_EQ(Settings::parseInstallOpt(text),
              (OptionTexts{{"soundvol", "80"}, {"musicvol", "abc"}, {"gamma", "1=2"}, {"language", "german"},
                       {"a", "4"}, {"b", "2"}, {"c", "3"}, {"", "empty key"}, {"subtitles", ""}}));
    EXPECT_TRUE(Settings::parseInstallOpt("").empty());
}

TEST(SettingsTest, FromInstallOpt) {
    const Settings s = Settings::fromInstallOpt("SoundVol = 80\nMUSICVOL=abc\nLanguage=german\nMusic=Off\n");
    EXPECT_EQ(s.sound, 80);
    EXPECT_EQ(s.music, 100);
    EXPECT_EQ(s.gamma, 30);
    EXPECT_EQ(s.language, "G");
    EXPECT_EQ(s.musicDevice, std::nullopt);

    // Signs are accepted, but the whole value must be decimal digits that fit 64 bits. Zero turns
    // subtitles off, so 2 is true and -0 is false. The minimum comes from numeric_limits because
    // 9223372036854775808 does not fit a signed 64-bit literal, even with a minus in front.
    const struct { const char* text; std::int64_t gamma; bool subtitles; } cases[] = {
        {"gamma=-5\nsubtitles=0", -5, false},
        {"gamma=+250\nsubtitles=2", 250, true},
        {"gamma=9223372036854775807", 9223372036854775807, true},
        {"gamma=-9223372036854775808", std::numeric_limits<std::int64_t>::min(), true},
        {"gamma=9223372036854775808", 30, true}, // out of range: the default
        {"gamma=+\nsubtitles=x", 30, true},
        {"gamma=1 2\nsubtitles=-0", 30, false},
        {"gamma=0x10", 30, true},
    };
    for (const auto& c : cases) {
        const Settings t = Settings::fromInstallOpt(c.text);
        EXPECT_EQ(t.gamma, c.gamma) << c.text;
        EXPECT_EQ(t.subtitles, c.subtitles) << c.text;
    }
}

TEST(SettingsTest, MusicDeviceRules) {
    const std::optional<MusicArrangement> none, gm = MusicArrangement::generalMIDI, adlib = MusicArrangement::adlib;
    // Card 0 gives no music, 1 to 3 give adlib, and other or unreadable ids fall back to
    // generalMIDI. Switching music off wins over the card id.
    const struct { OptionTexts options; std::optional<MusicArrangement> expected; } cases[] = {
        {{}, gm},
        {{{"musiccardid", "2"}}, adlib},
        {{{"musiccardid", "1"}}, adlib},
        {{{"musiccardid", "3"}}, adlib},
        {{{"musiccardid", "0"}}, none},
        {{{"musiccardid", "7"}}, gm},
        {{{"musiccardid", "-1"}}, gm},
        {{{"musiccardid", "x"}}, gm},
        {{{"musiccardid", ""}}, gm},
        {{{"music", "off"}, {"musiccardid", "2"}}, none},
        {{{"music", "OFF"}}, none},
        {{{"music", "on"}, {"musiccardid", "2"}}, adlib},
        {{{"soundvol", "3"}}, gm},
    };
    for (const auto& c : cases) EXPECT_EQ(Settings::musicDeviceOf(c.options), c.expected) << c.options.size();
}

TEST(SettingsTest, LanguageRules) {
    // Only the first letter counts, in upper or lower case. Nothing is trimmed here, so a leading
    // space gives E; parseInstallOpt has done the trimming earlier.
    const struct { const char* value; const char* expected; } cases[] = {
        {"german", "G"}, {"fr", "F"}, {"F", "F"}, {"english", "E"}, {"Q", "E"}, {"", "E"}, {"\xC3\xA9", "E"},
        {" g", "E"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Settings::languageOf(OptionTexts{{"language", c.value}}), c.expected) << c.value;
    EXPECT_EQ(Settings::languageOf(OptionTexts{}), "E");
}

TEST(SettingsTest, LoadReadsInstallOptIgnoringCase) {
    TempGameFolder tmp;
    tmp.writeText("install.opt", "soundvol=55\r\nmusiccardid=2\r\nlanguage=F\xFF\r\n");
    const Settings s = Settings::load(tmp.folder());
    EXPECT_EQ(s.sound, 55);
    EXPECT_EQ(s.musicDevice, MusicArrangement::adlib);
    EXPECT_EQ(s.language, "F");
}

TEST(SettingsTest, LoadFallsBackToTheDefaults) {
    TempGameFolder missing;
    expectDefaults(Settings::load(missing.folder()));
    TempGameFolder folder;
    folder.mkdir("INSTALL.OPT");
    expectDefaults(Settings::load(folder.folder()));
    expectDefaults(Settings());
}

TEST(SettingsTest, InvalidUtf8BecomesReplacementCharacters) {
    TempGameFolder tmp;
    // A lone Latin-1 next-line byte (0x85) is no line break once decoded.
    tmp.writeText("INSTALL.OPT", "soundvol=7\x85musicvol=8\nk\xE2\x80=\xF0\x9F\x98v\n");
    // The first line stays a single pair: soundvol holds 7, a replacement character and
    // musicvol=8. That is no number, so sound keeps 100, and musicvol never becomes a key, so
    // music does too.
    const Settings s = Settings::load(tmp.folder());
    EXPECT_EQ(s.sound, 100);
    EXPECT_EQ(s.music, 100);
}

TEST(SettingsTest, PersistCallsOnChangeWhenSet) {
    Settings s(1, 2, 3, false, std::nullopt, "G");
    EXPECT_NO_THROW(s.persist());
    int calls = 0;
    s.onChange = [&] { ++calls; };
    s.persist();
    s.persist();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(s.sound, 1);
    EXPECT_EQ(s.language, "G");
}
