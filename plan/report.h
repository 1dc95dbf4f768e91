// What tamrel-plan's reports share: a risk point settled in the lot and its
// texts, what an unsettled decision adds to its line, and (results/) the
// progress line of long work.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "math/classic/oc_math.h"
#include "models/least_inspection.h"
#include "models/multiple_plan.h"
#include "models/plan_measures.h"
#include "models/rate_plans.h"
#include "results/progress_line.h"

namespace tamrel::plan_tool {

inline constexpr std::string_view program = "tamrel-plan";

// "tamrel-plan: why" on err; gives 1.
int fail(std::ostream& err, const std::string& why);

// A risk point in the lot: the typed fraction (a decimal, or a percent with
// %) of N items as the nearest whole number D, a half rounded up, and p
// corrected to D / N.
using risk_point = settled_fraction;
risk_point settle(std::int32_t N, std::string_view typed);

// Where the typed fraction of N items is not a whole number, the line that
// says how it was taken ("AQL 0.65% of 500 items is 3.25 items: taken as D = 3,
// p = 0.00600"); else nothing.
std::string whole_items_remark(std::string_view name, const std::string& typed, std::int32_t N, const risk_point& point);

// "--aql 10: in 2,000,000,000 units that is 20,000,000,000 nonconformities,
// more than one lot may hold (2,147,483,647)", for a rate whose count in the
// lot's N units does not fit.
std::string count_beyond_text(std::string_view named, const probability_level& rate, std::int32_t N);

// The first line of every report under the process and defects models, the
// model in words ("model: lots from a process (binomial)\n"); nothing for
// the lot's. in_lot: nonconformities in a lot of units, not per unit.
std::string_view model_line(quality_model model, bool in_lot);

// "NAME p = 0.01000 (D = 20)"
std::string point_text(std::string_view name, const risk_point& point);

// What a decision that could not be settled exactly adds to its line.
std::string within_text(const exactness& how);

// A single design's progress: the acceptance number and sample reached.
std::function<void(std::int32_t, std::int32_t)> walked_c(progress_line& progress);

// A double design's progress: the plans tried and the best so far (ASN or ATI).
search_walked searched(progress_line& progress, std::string_view figure);

struct plan_options;
// A double design's table of the best plan of each (a1, r1, a2), and the
// chosen plan's line ("plan: n1 = 66, a1 = 1, r1 = 3, n2 = 66, a2 = 3").
void double_design_table(std::ostream& out, const double_design& found);
std::string double_plan_line(const multiple_plan& plan);
// A double least-inspection design's table, the single plan beside it, and
// the chosen plan's line; average names the process average ("p̄").
void double_inspection_table(std::ostream& out, const double_inspection& found, const inspection_design& single,
                             std::string_view average);
// A single design's table, the best sample for each c, and how narrowly the
// chosen plan meets its points (design.cpp).
void design_rows(const plan_options& o, std::ostream& out, const plan_design& found, bool two_points);


}  // namespace tamrel::plan_tool
