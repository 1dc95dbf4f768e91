// The parsers of the four answer formats. Each reads the start of an answer's
// text and ignores the rest; none looks at a locale. An answer that does not
// parse gives no value (std::nullopt), and the dialogue keeps what it had.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tamrel {

// "%ld": white space, an optional sign, decimal digits. A number outside the
// 32-bit range saturates to its nearest end.
std::optional<std::int32_t> parse_count(std::string_view text);

// "%lf": white space, an optional sign, digits with an optional point and
// fraction (one digit at least), then an exponent only where e/E, an optional
// sign and a digit follow. No inf, nan or hexadecimal ('0x20' reads as 0).
// The nearest double: out of range is ±infinity, or ±0 when it underflows.
std::optional<double> parse_fraction(std::string_view text);

// "%s": the first word (white space skipped, up to the next white space).
std::optional<std::string> parse_word(std::string_view text);

// "%c": the first character, whatever it is.
std::optional<char> parse_character(std::string_view text);

// White space as the answer formats see it: blank, tab, LF, VT, FF, CR.
constexpr bool is_white_space(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

}  // namespace tamrel
