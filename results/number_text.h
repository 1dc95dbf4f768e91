// The number texts of Tamrel: the dialogue's console and result file, and the
// companions' reports, so that the three programs never print a value two ways.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tamrel {

// A count as plain decimal, a minus sign when negative ("%ld").
std::string count_text(std::int64_t value);

// A fraction or probability in fixed point with five decimals, at least seven
// characters, padded with blanks on the left ("%7.5lf"). The five decimals are
// rounded half up on the value's 16-significant-digit decimal form, so 9/8000
// (0.001125, held a little below in binary) is written 0.00113.
std::string fraction_text(double value);

// A probability, fraction or AOQ in a report: fraction_text, except that a value
// above 0 and below 0.001, where five decimals keep at most two significant
// digits, has four significant digits in exponent form, as "%.3e" writes it
// (3.679e-07).
std::string measure_text(double value);

// A positive value given by its natural logarithm, for values below the
// double range, as measure_text writes small values: four significant digits
// in exponent form (1.235e-324, 1.000e-601981432).
std::string log_measure_text(long double ln_value);
// measure_text of the value, or log_measure_text of its logarithm where one
// is given (a value below the double range).
std::string measure_text(double value, const std::optional<long double>& ln_value);

// The value as std::to_chars writes it: shortest (in format, if given) or with
// precision digits; the text is always whole, however long (a fixed form of 1e300 has
// 301 digits).
std::string chars_text(double value);
std::string chars_text(double value, std::chars_format format);
std::string chars_text(double value, std::chars_format format, int precision);
// A risk as a picture writes it: its shortest decimal with two places at least
// ("0.05", "0.10", "0.005").
std::string risk_text(double value);

// A margin or a bound: one significant digit in exponent form (3.2e-07).
std::string margin_text(double value);

// A number of items on average (ATI): fixed point with two decimals.
std::string items_text(double value);

// A count with thousands separators: 2,000,000,000.
std::string grouped_count_text(std::int64_t value);

// Appends each piece in turn, and a string of the pieces. (Chains of operator+
// on temporaries also draw a false -Wrestrict warning from GCC 12 at -O3.)
template <typename... Pieces>
void append_pieces(std::string& out, const Pieces&... pieces) {
    (out.append(std::string_view(pieces)), ...);
}
template <typename... Pieces>
std::string joined(const Pieces&... pieces) {
    std::string out;
    append_pieces(out, pieces...);
    return out;
}

// The companions' option values, read strictly: the whole text must be the
// number. A whole number is an optional minus and digits; a decimal number is
// digits with an optional point and exponent (no inf, nan or hexadecimal).
std::optional<std::int64_t> strict_whole_number(std::string_view text);
std::optional<double> strict_decimal_number(std::string_view text);

// A typed fraction with a trailing percent sign read as hundredths, as an
// equal decimal text ("0.65%" is "0.65e-2"); any other text as it is.
std::string percent_as_decimal(std::string_view typed);

// An option's fraction, strictly between 0 and 1, into into (a trailing % is
// hundredths: 0.65% is 0.0065); empty when it is
// one, else the usage message ("--aql 1.5: must lie between 0 and 1 (both
// excluded)").
std::string read_open_fraction(std::string_view option, std::string_view text, std::optional<double>& into);

}  // namespace tamrel
