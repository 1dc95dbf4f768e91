// A plan's OC table as curve prints it and design -o writes it: rows at whole
// numbers D from 0, evenly spread, each with Pa, ASN, AOQ and ATI.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "models/multiple_plan.h"
#include "plan/options.h"
#include "plan/report.h"

namespace tamrel::plan_tool {

// The qualities asked for: those of --at in their order, or with --step P
// 0, P, 2P, ... (each exactly k P) up to the first at or past end; empty when
// neither was given.
std::vector<probability_level> asked_qualities(const plan_options& o, double end);
// With --step, the failure when the rows to end would be more than a curve
// holds; else empty.
std::string step_problem(const plan_options& o, double end);
// The rates of a curve's rows: those asked for, else count of them evenly
// from 0 to end.
std::vector<double> row_rates(const plan_options& o, double end, std::int32_t count);
// The whole counts (D, or M) of a curve's rows in a lot of N: nearest to each
// quality asked for (a half up, from 0 to most), else 0 and curve_items(last,
// count - 1).
std::vector<std::int32_t> row_counts(const plan_options& o, std::int32_t N, std::int32_t most, std::int32_t last,
                                       std::int32_t count);
// With qualities asked for, rows at whole counts begin with the quality as
// asked ("at"), since the count's own fraction may differ from it.
std::string asked_header(const plan_options& o, char separator);
std::string asked_column(const plan_options& o, std::size_t row, char separator);

// The D of the curve's rows: from 1 to last, at most count (>= 1) of them,
// evenly spread; one row is the last.
std::vector<std::int32_t> curve_items(std::int32_t last, std::int32_t count);

struct curve_row {
    std::int32_t D;
    double p, Pa, ASN, AOQ, ATI;
    std::optional<long double> ln_Pa, ln_AOQ;  // where they lie below the double range
};

// The rows from D = 0 to last_D (default: where Pa first falls below the
// curves' end level), count in all; progress, when given, is shown on it.
std::vector<curve_row> curve_of(const multiple_plan& plan, std::optional<std::int32_t> last_D, std::int32_t count,
                                progress_line* progress = nullptr);
// The rows at these D, in their order.
std::vector<curve_row> curve_at(const multiple_plan& plan, const std::vector<std::int32_t>& items,
                                progress_line* progress = nullptr);

// The first line of a curve written as CSV: the tamrel-plot options that draw
// the plan under the command's model (a plan with its lot), or why it does
// not draw it; with its line break.
std::string curve_source_line(const plan_options& o, const multiple_plan& plan);
// The same for a variables plan of one limit: n and k, and whether sigma is known.
std::string variables_source_line(std::int64_t n, double k, bool sigma_known);

// One curve row as printed, its fields joined by separator.
std::string row_text(const curve_row& row, bool with_asn, char separator);

// The curve at path: for a single plan as a Tamrel result file, as the
// dialogue would have written it for these points; for a plan of several
// stages, which that format cannot hold, the rows as CSV under their header.
// False, with the reason on err, when it could not be written.
bool write_curve_file(const std::string& path, const multiple_plan& plan, const std::vector<curve_row>& rows,
                      std::ostream& err);

}  // namespace tamrel::plan_tool
