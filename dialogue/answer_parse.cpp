#include "dialogue/answer_parse.h"

#include <cstdlib>
#include <limits>

namespace tamrel {

namespace {

constexpr bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }

std::size_t skip_white_space(std::string_view text, std::size_t at) {
    while (at < text.size() && is_white_space(text[at])) ++at;
    return at;
}

std::size_t skip_digits(std::string_view text, std::size_t at) {
    while (at < text.size() && is_digit(text[at])) ++at;
    return at;
}

}  // namespace

std::optional<std::int32_t> parse_count(std::string_view text) {
    std::size_t at = skip_white_space(text, 0);
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    if (at == text.size() || !is_digit(text[at])) return std::nullopt;
    // Accumulate the magnitude, stopping its growth once it is past the range:
    // any longer run of digits saturates the same way.
    constexpr std::int64_t past_range = std::int64_t{1} << 32;
    std::int64_t magnitude = 0;
    for (; at < text.size() && is_digit(text[at]); ++at) {
        if (magnitude < past_range) magnitude = magnitude * 10 + (text[at] - '0');
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

std::optional<double> parse_fraction(std::string_view text) {
    const std::size_t start = skip_white_space(text, 0);
    std::size_t at = start;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    const std::size_t integer_end = skip_digits(text, at);
    std::size_t end = integer_end;
    bool any_digit = integer_end > at;
    if (end < text.size() && text[end] == '.') {
        const std::size_t fraction_end = skip_digits(text, end + 1);
        any_digit = any_digit || fraction_end > end + 1;
        end = fraction_end;
    }
    if (!any_digit) return std::nullopt;  // '.', 'e5', 'inf', 'nan', '-'
    // An exponent counts only when a digit follows its letter and sign: '1e' and
    // '2e+' are read as 1 and 2.
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        std::size_t exponent = end + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
        const std::size_t exponent_end = skip_digits(text, exponent);
        if (exponent_end > exponent) end = exponent_end;
    }
    // Only the scanned decimal text reaches strtod, so it sees no hexadecimal,
    // inf or nan; no locale is ever set, so the decimal mark is the point. It
    // rounds to nearest and gives ±HUGE_VAL (infinity) or 0 out of range.
    const std::string number(text.substr(start, end - start));
    return std::strtod(number.c_str(), nullptr);
}

std::optional<std::string> parse_word(std::string_view text) {
    const std::size_t start = skip_white_space(text, 0);
    if (start == text.size()) return std::nullopt;
    std::size_t end = start;
    while (end < text.size() && !is_white_space(text[end])) ++end;
    return std::string(text.substr(start, end - start));
}

std::optional<char> parse_character(std::string_view text) {
    if (text.empty()) return std::nullopt;
    return text[0];
}

}  // namespace tamrel
