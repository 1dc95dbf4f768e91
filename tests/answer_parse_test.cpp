// The answer formats at their edges: what is skipped, where parsing stops,
// what does not parse at all, and what out-of-range text turns into.
#include "dialogue/answer_parse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace tamrel {
namespace {

// An empty value means that no number was found, which differs from a parsed zero: "-0" expects 0,
// while "-" expects nothing.
struct count_case {
    const char* text;
    std::optional<std::int32_t> value;
};

// White space may come before the sign but not after it, so "+ 5" fails. Digits are then taken up
// to the first other character: "12.9" gives 12 and "0x20" gives 0. Values past either end of the
// 32-bit range clamp to that end.
TEST(ParseCount, DecimalWithSignAfterWhiteSpace) {
    const count_case cases[] = {
        {"250", 250},
        {"  250", 250},
        {"\t\v\f\r 250", 250},
        {"250 items", 250},
        {"250\n", 250},
        {"+7", 7},
        {"-3", -3},
        {"-0", 0},
        {"007", 7},
        {"12.9", 12},
        {"0x20", 0},
        {"1e3", 1},
        {"2147483647", 2147483647},
        {"2147483648", 2147483647},
        {"99999999999", 2147483647},
        {"-2147483648", -2147483648},
        {"-2147483649", -2147483648},
        {"-99999999999999999999999999", -2147483648},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"-", std::nullopt},
        {"+ 5", std::nullopt},
        {"--5", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_count(c.text), c.value) << '"' << c.text << '"';
}

// Saturation must depend on the value, not on the digit count: 5,000 zeros before 42 still give
// 42.
TEST(ParseCount, ThousandsOfDigitsSaturate) {
    EXPECT_EQ(parse_count(std::string(5000, '9')), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(parse_count("-" + std::string(5000, '1')), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(parse_count(std::string(5000, '0') + "42"), 42);
}

// Values are compared exactly, and -0.0 equals 0.0, so the sign of a zero needs its own test.
struct fraction_case {
    const char* text;
    std::optional<double> value;
};

// An exponent counts only if it has a digit, so "2e+" stops at 2, and the part before it needs a
// digit too. The word "inf" is refused, yet "1e999" overflows to infinity, so a parsed value need
// not be finite.
TEST(ParseFraction, DecimalNumbersOnly) {
    const fraction_case cases[] = {
        {"0.1", 0.1},
        {".1", 0.1},
        {"1e-1", 0.1},
        {"  0.25", 0.25},
        {"1.", 1.0},
        {"+.5", 0.5},
        {"-0.5", -0.5},
        {"1E2", 100.0},
        {"1e+2", 100.0},
        {"1e", 1.0},
        {"2e+", 2.0},
        {"3e-x", 3.0},
        {"0x20", 0.0},
        {"0.05 is the rate", 0.05},
        {"1,5", 1.0},  // the decimal mark is the point, whatever the locale
        {"1e999", INFINITY},
        {"-1e999", -INFINITY},
        {"1e-400", 0.0},
        {"4.9406564584124654e-324", 4.9406564584124654e-324},
        {"0.1000000000000000055511151231257827", 0.1},
        {".", std::nullopt},
        {"e5", std::nullopt},
        {"-.e1", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"INF", std::nullopt},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"+", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_fraction(c.text), c.value) << '"' << c.text << '"';
}

TEST(ParseFraction, UnderflowKeepsItsSign) {
    const auto value = parse_fraction("-1e-400");
    // Stops the test here if nothing parsed, since reading an empty optional is undefined.
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(*value, 0.0);
    EXPECT_TRUE(std::signbit(*value));
}

// The last two inputs are 1e400 and 1e-401, beyond the largest double and below the smallest.
TEST(ParseFraction, ThousandsOfDigitsRoundToNearest) {
    EXPECT_EQ(parse_fraction("0." + std::string(3000, '3')), 1.0 / 3);
    EXPECT_EQ(parse_fraction("1" + std::string(400, '0')), INFINITY);
    EXPECT_EQ(parse_fraction("0." + std::string(400, '0') + "1"), 0.0);
}

// A carriage return or vertical tab ends a word just as a blank does.
TEST(ParseWord, FirstWord) {
    EXPECT_EQ(parse_word("lot7"), "lot7");
    EXPECT_EQ(parse_word("  lot 7\n"), "lot");
    EXPECT_EQ(parse_word("\tResults.xls\r"), "Results.xls");
    EXPECT_EQ(parse_word("a\vb"), "a");
    EXPECT_EQ(parse_word(" \t\n"), std::nullopt);
    EXPECT_EQ(parse_word(""), std::nullopt);
}

// No white space is skipped here, so " n" answers with the blank; only empty text gives no value.
TEST(ParseCharacter, FirstCharacterWhateverItIs) {
    EXPECT_EQ(parse_character("no"), 'n');
    EXPECT_EQ(parse_character(" n"), ' ');
    EXPECT_EQ(parse_character("\n"), '\n');
    EXPECT_EQ(parse_character(""), std::nullopt);
}

}  // namespace
}  // namespace tamrel
