/*
 * Checks text handling on Latin-1 bytes: case folding, character classes and conversion to and
 * from UTF-8. Expected values are spelled out as byte numbers, so the source file's encoding plays
 * no part.
 */
#include <gtest/gtest.h>

#include "core/data/GameText.hpp"

using namespace tarnveil;

TEST(GameTextTest, CaseFoldingStaysInLatin1) {
    // F7 is the division sign, and FF and DF have no single capital within Latin-1, so all three
    // stay.
    EXPECT_EQ(GameText::upper("title_load \xE9\xF7\xFF\xDF"), "TITLE_LOAD \xC9\xF7\xFF\xDF");
    EXPECT_EQ(GameText::lower("GAME \xC9\xD7"), "game \xE9\xD7");
    EXPECT_TRUE(GameText::equalsIgnoringCase("caf\xE9", "CAF\xC9"));
    EXPECT_FALSE(GameText::equalsIgnoringAsciiCase("caf\xE9", "CAF\xC9"));
    EXPECT_TRUE(GameText::equalsIgnoringAsciiCase("rooms", "ROOMS"));
}

TEST(GameTextTest, CharacterClassesMatchPython) {
    // Generated once with Python 3: [i for i in range(256) if chr(i).isspace()] and the \w set.
    std::string spaces, words;
    for (int i = 0; i < 256; ++i) {
        if (GameText::isSpace(static_cast<char>(i))) spaces += std::to_string(i) + ",";
        // Only codes from 128 up are collected, so ASCII word characters are not checked here.
        if (GameText::isWordChar(static_cast<char>(i)) && i >= 128) words += std::to_string(i) + ",";
    }
    EXPECT_EQ(spaces, "9,10,11,12,13,28,29,30,31,32,133,160,");
    std::string expectedWords = "170,178,179,181,185,186,188,189,190,";
    for (int i = 0xC0; i < 256; ++i)
        if (i != 0xD7 && i != 0xF7) expectedWords += std::to_string(i) + ",";
    EXPECT_EQ(words, expectedWords);
}

TEST(GameTextTest, Utf8RoundTripAndReplacement) {
    std::string all;
    // Starts at 1, which leaves the zero byte out of the round trip.
    for (int i = 1; i < 256; ++i) all.push_back(static_cast<char>(i));
    EXPECT_EQ(GameText::utf8ToLatin1(GameText::latin1ToUtf8(all)), all);
    EXPECT_EQ(GameText::latin1ToUtf8("\xE9"), "\xC3\xA9");
    EXPECT_EQ(GameText::utf8ToLatin1("\xE2\x82\xAC!"), "?!"); // the euro sign is not Latin-1
    EXPECT_EQ(GameText::utf8ToLatin1("\xC3"), "?");          // cut short
}
