// "%7.5lf" texts at their rounding ties. The expected texts are the 16-digit
// decimal form of each double rounded half up to five decimals, worked by hand.
#include "results/number_text.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tamrel {
namespace {

struct fraction_case {
    double value;
    const char* text;
};

TEST(FractionText, RoundsHalfUpOnSixteenDigits) {
    const fraction_case cases[] = {
        {9.0 / 8000, "0.00113"},  // 0.001125 held below: printf would write 0.00112
        {1.0 / 64, "0.01563"},    // 0.015625 exact in binary
        {0.000005, "0.00001"},    // 4.99999999999999977e-06 is 5.000000000000000e-06
        {0.0000049999999999, "0.00000"},
        {0.0000025, "0.00000"},
        {0.0000095, "0.00001"},
        {0.00000095, "0.00000"},  // first dropped digit is the 0 of 10^-6
        {0.999995, "1.00000"},    // carry into the units
        {0.9999949999999999, "0.99999"},
        {9.999995, "10.00000"},  // carry into a new digit
        {0.05, "0.05000"},
        {0.1, "0.10000"},
        {1.0, "1.00000"},
        {0.0, "0.00000"},
        {0.00323, "0.00323"},
        {0.123454, "0.12345"},
        {0.123455, "0.12346"},
        {12.5, "12.50000"},
        {123456.0, "123456.00000"},
        {1e-300, "0.00000"},
        {5e-324, "0.00000"},
    };
    for (const auto& c : cases) EXPECT_EQ(fraction_text(c.value), c.text) << "value " << c.value;
}

TEST(FractionText, PadsToSevenAndKeepsTheSign) {
    EXPECT_EQ(fraction_text(-0.5), "-0.50000");
    EXPECT_EQ(fraction_text(-0.0), "-0.00000");
    EXPECT_EQ(fraction_text(INFINITY), "    inf");
    EXPECT_EQ(fraction_text(-INFINITY), "   -inf");
    EXPECT_EQ(fraction_text(NAN), "    nan");
}

TEST(CountText, PlainDecimal) {
    EXPECT_EQ(count_text(0), "0");
    EXPECT_EQ(count_text(500), "500");
    EXPECT_EQ(count_text(-3), "-3");
    EXPECT_EQ(count_text(2000000000), "2000000000");
    EXPECT_EQ(count_text(-2147483648LL), "-2147483648");
}

}  // namespace
}  // namespace tamrel
