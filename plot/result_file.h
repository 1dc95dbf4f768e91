// Reads a Tamrel result file: the plan records, the column header and the point
// rows, exactly as Tamrel writes them (CR LF line ends tolerated).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tamrel::plot {

struct oc_point {
    double p;   // the corrected fraction nonconforming
    double Pa;  // probability of acceptance
    std::int64_t D;
};

struct plan_curve {
    std::int64_t N, n, c;
    std::vector<oc_point> points;  // in file order
};

struct result_file {
    std::vector<plan_curve> plans;
    std::string error;  // empty when the file was read; else "NAME:LINE: what"
};

// name is used in error messages only.
result_file read_result_file(std::string_view text, const std::string& name);

}  // namespace tamrel::plot
