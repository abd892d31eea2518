#include <gtest/gtest.h>

#include "core/screens/Presentation.hpp"

using namespace tarnveil;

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
