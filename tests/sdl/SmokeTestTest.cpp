/*
 * Pins down three static functions of SmokeTest: the one that reads a frame count from text, the
 * one that hashes bytes, and the one that formats the report line. Each test calls its function
 * with literal inputs and shares no state with the others.
 */
#include "sdl/SmokeTest.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tarnveil {
namespace {

TEST(SmokeTest, FrameCountIsASignedDecimalWithinSixtyFourBits) {
    struct Case {
        std::string text;
        std::optional<std::int64_t> frames;
    };
    // The two ends of the range are tried from both sides: 2^63 - 1 and -2^63 are read, and one
    // step further gives no value instead of wrapping or clamping. Leading zeros stay decimal, so
    // "007" is 7.
    const std::vector<Case> cases = {
        {"", std::nullopt},
        {"x", std::nullopt},
        {"1.5", std::nullopt},
        {"9223372036854775808", std::nullopt}, // 2^63
        {"-9223372036854775809", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {" 3", std::nullopt},
        {"3 ", std::nullopt},
        {"0x10", std::nullopt},
        {"+3", 3},
        {"0", 0},
        {"300", 300},
        {"-1", -1},
        {"007", 7},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
    };
    // The quotes around the text make blanks visible when a case such as "3 " fails.
    for (const Case& c : cases) EXPECT_EQ(SmokeTest::parseFrames(c.text), c.frames) << '"' << c.text << '"';
}

TEST(SmokeTest, DigestIsFnv1a) {
    // With no bytes to mix in, the result is the 64-bit FNV-1a starting value itself.
    EXPECT_EQ(SmokeTest::digest({}), 0xcbf29ce484222325ULL);
    const std::vector<std::uint8_t> a = {'a'};
    EXPECT_EQ(SmokeTest::digest(a), 0xaf63dc4c8601ec8cULL);
    const std::string foobar = "foobar";
    EXPECT_EQ(SmokeTest::digest({reinterpret_cast<const std::uint8_t*>(foobar.data()), foobar.size()}),
              0x85944171f73967e8ULL);
}

TEST(SmokeTest, LineNamesLevelTickCameraAndDigest) {
    EXPECT_EQ(SmokeTest::line("TITLE", 300, std::string("CAM1"), 0xcbf29ce484222325ULL),
              "smoke: level TITLE tick 300 camera CAM1 frame cbf29ce484222325\n");
    // The digest is printed without zero padding, so 0x0abc becomes "abc", and an absent camera
    // becomes "-".
    EXPECT_EQ(SmokeTest::line("SECOND", 0, std::nullopt, 0x0abcULL), "smoke: level SECOND tick 0 camera - frame abc\n");
}

} // namespace
} // namespace tarnveil
