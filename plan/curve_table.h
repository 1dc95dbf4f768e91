// A plan's OC table as curve prints it and design -o writes it: rows at whole
// numbers D from 0, evenly spread, each with Pa, ASN, AOQ and ATI.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "models/multiple_plan.h"
#include "plan/report.h"

namespace tamrel::plan_tool {

// The D of the curve's rows: from 1 to last, at most count (>= 1) of them,
// evenly spread; one row is the last.
std::vector<std::int32_t> curve_items(std::int32_t last, std::int32_t count);

struct curve_row {
    std::int32_t D;
    double p, Pa, ASN, AOQ, ATI;
};

// The rows from D = 0 to last_D (default: where Pa first falls below the
// curves' end level), count in all; progress, when given, is shown on it.
std::vector<curve_row> curve_of(const multiple_plan& plan, std::optional<std::int32_t> last_D, std::int32_t count,
                                progress_line* progress = nullptr);

// One curve row as printed, its fields joined by separator.
std::string row_text(const curve_row& row, bool with_asn, char separator);

// The curve at path: for a single plan as a Tamrel result file, as the
// dialogue would have written it for these points; for a plan of several
// stages, which that format cannot hold, the rows as CSV under their header.
// False, with the reason on err, when it could not be written.
bool write_curve_file(const std::string& path, const multiple_plan& plan, const std::vector<curve_row>& rows,
                      std::ostream& err);

}  // namespace tamrel::plan_tool
