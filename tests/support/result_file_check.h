// Reads a result file as Tamrel writes it and checks every record's shape and
// every value's range; the tests and the fuzz targets both use it.
#pragma once

#include <string>

namespace tamrel::testing {

// "" when text is a well-formed result file whose values all lie within their
// limits (2 <= N <= 2e9, 1 <= n <= N - 1, 0 <= c <= n - 1, 1 <= D <= N - 1,
// 0 <= Pa <= 1, each point row's N its plan's); else what is wrong, and where.
std::string check_result_file(const std::string& text);

}  // namespace tamrel::testing
