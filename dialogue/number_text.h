// The two number texts of Tamrel's console and result file.
#pragma once

#include <cstdint>
#include <string>

namespace tamrel {

// A count as plain decimal, a minus sign when negative ("%ld").
std::string count_text(std::int64_t value);

// A fraction or probability in fixed point with five decimals, at least seven
// characters, padded with blanks on the left ("%7.5lf"). The five decimals are
// rounded half up on the value's 16-significant-digit decimal form, so 9/8000
// (0.001125, held a little below in binary) is written 0.00113.
std::string fraction_text(double value);

}  // namespace tamrel
