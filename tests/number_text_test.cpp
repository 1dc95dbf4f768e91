// "%7.5lf" texts at their rounding ties. The expected texts are the 16-digit
// decimal form of each double rounded half up to five decimals, worked by hand.
#include "results/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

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

// measure_text keeps five decimals from 0.001 up and four significant digits
// below it, where five decimals would keep two at most.
TEST(MeasureText, ChangesFormAtOneThousandth) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.001, "0.00100"},
        {std::nextafter(0.001, 0.0), "1.000e-03"},
        {0.00099995, "1.000e-03"},
        {0.00099994, "9.999e-04"},
        {5.618e-09, "5.618e-09"},
        {0.0, "0.00000"},
        {1.0, "1.00000"},
    };
    for (const auto& c : cases) EXPECT_EQ(measure_text(c.value), c.text) << c.value;
}

// Below the double range a value is given by its logarithm, and keeps the
// same four significant digits: each row's logarithm is ln(m) + e ln(10) in
// extended, at the ties of the last digit and at the largest lots' scale.
TEST(MeasureText, BelowTheDoubleRangeFromTheLogarithm) {
    const long double ln_10 = std::log(10.0L);
    const struct {
        long double mantissa;
        long long exponent;
        const char* text;
    } cases[] = {
        {1.0L, -400, "1.000e-400"},
        {9.99949L, -400, "9.999e-400"},
        {9.99951L, -400, "1.000e-399"},
        {1.23449L, -324, "1.234e-324"},
        {1.23451L, -324, "1.235e-324"},
        {2.6339804L, -602059987, "2.634e-602059987"},
        {5.0L, 7, "5.000e+07"},
    };
    for (const auto& c : cases) {
        const long double ln_value = std::log(c.mantissa) + static_cast<long double>(c.exponent) * ln_10;
        EXPECT_EQ(log_measure_text(ln_value), c.text) << c.text;
    }
    EXPECT_EQ(measure_text(0.0, std::nullopt), "0.00000");
    EXPECT_EQ(measure_text(5e-324, std::optional<long double>(std::log(4.939e-324L))), "4.939e-324");
}

// A trailing percent sign is hundredths; nothing else changes.
TEST(PercentAsDecimal, HundredthsOnlyForPlainDecimals) {
    const struct {
        const char* typed;
        const char* decimal;
    } cases[] = {{"0.65%", "0.65e-2"}, {"1%", "1e-2"}, {"0.05", "0.05"}, {"%", "%"}, {"1e-2%", "1e-2%"}, {"5%%", "5%%"}};
    for (const auto& c : cases) EXPECT_EQ(percent_as_decimal(c.typed), c.decimal) << c.typed;
    std::optional<double> read;
    EXPECT_EQ(read_open_fraction("--aql", "0.65%", read), "");
    EXPECT_EQ(read, 0.0065);
    EXPECT_EQ(read_open_fraction("--aql", "100%", read), "--aql 100%: must lie between 0 and 1 (both excluded)");
}

// The longest forms come out whole: a fixed 1e300 has 301 digits, the least
// subnormal 1074 decimals; nothing beyond the text is read.
TEST(CharsText, WholeHoweverLong) {
    const std::string large = chars_text(1e300, std::chars_format::fixed);
    EXPECT_EQ(large.size(), 301u);
    EXPECT_EQ(large.substr(0, 10), "1000000000");
    const std::string tiny = chars_text(4.9e-324, std::chars_format::fixed, 1074);
    EXPECT_EQ(tiny.size(), 1076u);
    EXPECT_EQ(tiny.substr(0, 8), "0.000000");
    EXPECT_EQ(tiny.find_first_not_of("0123456789."), std::string::npos);
    EXPECT_EQ(chars_text(0.25), "0.25");
    EXPECT_EQ(chars_text(2e9), "2e+09");
    EXPECT_EQ(margin_text(3.24e-7), "3.2e-07");
    EXPECT_EQ(items_text(54484897.625), "54484897.62");  // to even at an exact binary tie
}

}  // namespace
}  // namespace tamrel
