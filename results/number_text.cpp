#include "results/number_text.h"

#include <charconv>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace tamrel {

namespace {

// to_chars into room that grows until the text fits.
template <typename... Format>
std::string grown_chars_text(double value, Format... format) {
    // 64 characters fit most values; 1e300 in fixed form has 301 digits before the point, so it
    // passes through 256 to 1024.
    std::string text(64, '\0');
    for (;;) {
        const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), value, format...);
        if (error == std::errc()) {
            text.resize(static_cast<std::size_t>(end - text.data()));
            return text;
        }
        text.resize(4 * text.size());
    }
}

}  // namespace

// Without a format to_chars gives the shortest text that reads back as the same double.
std::string chars_text(double value) { return grown_chars_text(value); }

std::string chars_text(double value, std::chars_format format) { return grown_chars_text(value, format); }

std::string chars_text(double value, std::chars_format format, int precision) {
    return grown_chars_text(value, format, precision);
}

std::string margin_text(double value) { return chars_text(value, std::chars_format::scientific, 1); }

std::string items_text(double value) { return chars_text(value, std::chars_format::fixed, 2); }

std::string count_text(std::int64_t value) {
    // The longest value has 19 digits and a sign, so to_chars cannot run out of room and its error
    // needs no check.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return std::string(digits, end);
}

namespace {

constexpr int significant_digits = 16;
constexpr int decimals = 5;
// One digit, the point and five decimals; longer texts are not cut.
constexpr std::size_t width = 7;

std::string pad_left(std::string text) {
    if (text.size() < width) text.insert(0, width - text.size(), ' ');
    return text;
}

}  // namespace

// For example 0.0123456 has the digits 123456 and the exponent -2: the places 0 to -5 give 001234,
// the next digit 5 rounds that to 001235, and the point makes it 0.01235.
std::string fraction_text(double value) {
    // A NaN compares false with everything, so only signbit can tell its sign.
    if (std::isnan(value)) return pad_left(std::signbit(value) ? "-nan" : "nan");
    if (std::isinf(value)) return pad_left(value < 0 ? "-inf" : "inf");

    // The 16-digit decimal form, correctly rounded from the binary value:
    // d.ddddddddddddddde±x, read as digit[0..15] and the exponent x of digit[0].
    const std::string sci = chars_text(std::fabs(value), std::chars_format::scientific, significant_digits - 1);
    std::string digit;
    digit.push_back(sci[0]);
    digit.append(sci.substr(2, significant_digits - 1));
    const int exponent = std::atoi(std::string(sci.substr(sci.find('e') + 1)).c_str());

    // The digit of place 10^place, 0 where the 16-digit form has none.
    auto digit_at = [&](int place) {
        const int index = exponent - place;
        return index >= 0 && index < significant_digits ? digit[static_cast<std::size_t>(index)] : '0';
    };

    // The places from the units (or the highest digit) down to 10^-5.
    std::string fixed;
    // Starting no lower than the units gives at least six digits, so a digit stands before the
    // point even for 0.00001.
    for (int place = std::max(exponent, 0); place >= -decimals; --place) fixed.push_back(digit_at(place));

    // Round half up on the 16-digit form, not on the binary value: the first
    // dropped digit alone decides.
    if (digit_at(-decimals - 1) >= '5') {
        // The carry runs left through the nines: 0.999996 goes from 099999 to 100000, shown as
        // 1.00000. When every digit is a nine, as for 9.999996, a new leading 1 is added and the
        // result is 10.00000.
        std::size_t i = fixed.size();
        while (i > 0 && fixed[i - 1] == '9') fixed[--i] = '0';
        if (i == 0)
            fixed.insert(0, 1, '1');
        else
            ++fixed[i - 1];
    }

    fixed.insert(fixed.size() - decimals, 1, '.');
    if (std::signbit(value)) fixed.insert(0, 1, '-');  // as a C runtime writes -0.00000
    return pad_left(std::move(fixed));
}

std::optional<std::int64_t> strict_whole_number(std::string_view text) {
    std::int64_t value = 0;
    if (text.empty() || text[0] == '+') return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Both tests are needed: 12x parses without error but stops early, and a number beyond 64 bits
    // is read to its end but reports an error.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<double> strict_decimal_number(std::string_view text) {
    // The character set keeps out inf and nan, which from_chars would accept.
    if (text.empty() || text[0] == '+' || text.find_first_not_of("0123456789.eE+-") != std::string_view::npos) {
        return std::nullopt;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

namespace {

// For a decimal number too far from 1 for a double: whether it is below 1
// (1e-400 is; 1e400 is not). The power of ten of its first digit other than 0
// decides, as the exponent and the places before or after the point give it.
bool below_one(std::string_view text) {
    const std::size_t e = text.find_first_of("eE");
    const std::string_view mantissa = text.substr(0, e);
    std::int64_t exponent = 0;
    if (e != std::string_view::npos) {
        std::string_view digits = text.substr(e + 1);
        const bool negative = !digits.empty() && digits[0] == '-';
        if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) digits.remove_prefix(1);
        // An exponent beyond any count of places decides alone.
        if (digits.size() > 15) return negative;
        // At most 15 digits are left here, so the exponent fits.
        std::from_chars(digits.data(), digits.data() + digits.size(), exponent);
        if (negative) exponent = -exponent;
    }
    // Without a point, the end of the mantissa serves as its place.
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::size_t first = mantissa.find_first_of("123456789");
    if (first == std::string_view::npos) return true;  // all zeros
    // The power of ten of the first nonzero digit: 2 for 250, -3 for 0.004. With the exponent
    // added, 250e-3 gives -1 and is below one, while 1e0 gives 0 and is not.
    const auto place = first < point ? static_cast<std::int64_t>(point - first - 1)
                                     : -static_cast<std::int64_t>(first - point);
    return place + exponent < 0;
}

}  // namespace

// Moves the exponent in the text instead of dividing by 100, so no binary rounding enters: 2.5%
// becomes 2.5e-2. A text that already has an exponent or a second % comes back unchanged, and its
// % then makes the strict parse refuse it.
std::string percent_as_decimal(std::string_view typed) {
    if (typed.size() < 2 || typed.back() != '%') return std::string(typed);
    const std::string_view number = typed.substr(0, typed.size() - 1);
    if (number.find_first_of("eE%") != std::string_view::npos) return std::string(typed);
    return std::string(number) + "e-2";
}

// Messages quote the text as typed, not the rewritten percent, and into is set only on success.
std::string read_open_fraction(std::string_view option, std::string_view typed, std::optional<double>& into) {
    const std::string named = std::string(option) + " " + std::string(typed);
    const std::string decimal = percent_as_decimal(typed);
    const std::string_view text = decimal;
    const auto value = strict_decimal_number(text);
    if (!value) {
        double ignored = 0;
        // Parses again for the end position alone: from_chars passes over the whole of a
        // well-formed number even when it is out of range. So 1e-400 is called too small, 1e400
        // and -1e-400 outside the limits, and 0.5x not a decimal number.
        const bool syntax = text.find_first_not_of("0123456789.eE+-") == std::string_view::npos && !text.empty() &&
                            text[0] != '+' &&
                            std::from_chars(text.data(), text.data() + text.size(), ignored).ptr ==
                                text.data() + text.size();
        if (syntax && text[0] != '-' && below_one(text)) return named + ": too small: the least fraction a double holds is about 4.9e-324";
        if (syntax) return named + ": must lie between 0 and 1 (both excluded)";
        return named + ": not a decimal number";
    }
    // Refuses the ends too: 100% becomes 100e-2, which is 1.
    if (!(*value > 0 && *value < 1)) return named + ": must lie between 0 and 1 (both excluded)";
    into = *value;
    return "";
}

std::string measure_text(double value) {
    // Five decimals would leave few digits of a small value, so 0.0004 becomes 4.000e-04. Zero,
    // negative values and NaN fail the test and keep the fixed form.
    if (!(value > 0 && value < 0.001)) return fraction_text(value);
    return chars_text(value, std::chars_format::scientific, 3);
}

std::string log_measure_text(long double ln_value) {
    // e^ln = m 10^e with 1 <= m < 10. The decimal logarithm keeps 64 bits, so
    // its fraction is good to some 1e-10 even at e^-1.4e9, and m to three
    // decimals rounds half up from there; 9.9995 carries into the exponent.
    constexpr long double ln_10 = 2.302585092994045684017991454684364208L;
    const long double decimal = ln_value / ln_10;
    long double exponent = std::floor(decimal);
    long long digits = std::llround(std::pow(10.0L, decimal - exponent) * 1000);
    if (digits >= 10000) {
        digits /= 10;
        exponent += 1;
    }
    const auto e = static_cast<long long>(exponent);
    const std::string mantissa = std::to_string(digits);
    const std::string power = std::to_string(e < 0 ? -e : e);
    return joined(mantissa.substr(0, 1), ".", mantissa.substr(1), "e", e < 0 ? "-" : "+",
                  power.size() < 2 ? "0" + power : power);
}

std::string measure_text(double value, const std::optional<long double>& ln_value) {
    return ln_value ? log_measure_text(*ln_value) : measure_text(value);
}

std::string grouped_count_text(std::int64_t value) {
    const std::string digits = count_text(value);
    const std::size_t sign = value < 0 ? 1 : 0;
    std::string out = digits.substr(0, sign);
    for (std::size_t i = sign; i < digits.size(); ++i) {
        // A comma goes where a multiple of three digits remains, as in 1,234,567; i > sign
        // prevents one right after the minus or at the start.
        if (i > sign && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string risk_text(double value) {
    std::string text = chars_text(value);
    const std::size_t point = text.find('.');
    // Pads a single decimal to two, so 0.1 becomes 0.10; 0.05, whole numbers and exponent forms
    // stay as they are.
    if (point != std::string::npos && text.find('e') == std::string::npos && text.size() - point < 3) text += '0';
    return text;
}

}  // namespace tamrel
