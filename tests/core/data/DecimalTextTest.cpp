/*
 * Runs one table of texts through two parsers that take the whole text or nothing, so blanks,
 * letters and values outside 64 bits give nullopt. In this table they differ on a leading plus
 * sign alone.
 */
#include "core/data/DecimalText.hpp"

#include <gtest/gtest.h>

using namespace tarnveil;

TEST(DecimalTextTest, SignedAndPlusSignedDecimals) {
    const struct {
        const char* text;
        // The results of parseSignedDecimal and parseDecimalInteger, in that order.
        std::optional<std::int64_t> minusOnly, eitherSign;
    } cases[] = {
        {"12", 12, 12},
        {"-7", -7, -7},
        {"0", 0, 0},
        {"-", std::nullopt, std::nullopt},
        {"+5", std::nullopt, 5},
        {"1a", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {" 1", std::nullopt, std::nullopt},
        {"--1", std::nullopt, std::nullopt},
        {"9223372036854775807", 9223372036854775807, 9223372036854775807},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseSignedDecimal(c.text), c.minusOnly) << c.text;
        EXPECT_EQ(parseDecimalInteger(c.text), c.eitherSign) << c.text;
    }
}
