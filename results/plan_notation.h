// The companions' notation for plans of one or more stages: "N,n,c" for a
// single plan, "N,n1/a1/r1,n2/a2/r2,..." for a multiple one ("#" for no
// acceptance at a stage, the last stage's "/r" optional), and what is wrong
// with one that is not a plan.
#pragma once

#include <string>
#include <string_view>

#include "models/multiple_plan.h"

namespace tamrel {

// What is wrong with the plan, or empty: stages from 1 to 7, each n at least
// 1, the samples adding up to at most N - 1, a_i < r_i, a_i and r_i never
// falling from stage to stage, the last stage with an acceptance number and
// r_k = a_k + 1.
std::string plan_problem(const multiple_plan& plan);

// The notation into plan; empty when it is a plan, else what is wrong.
std::string read_plan_text(std::string_view text, multiple_plan& plan);

// The plan in that notation.
std::string plan_text(const multiple_plan& plan);

// The plan's numbers as reports and legends show them: "N = 2000, n = 108,
// c = 3", or "N = 2000, n1 = 66, a1 = 1, r1 = 3, n2 = 66, a2 = 3" ("#" for no
// acceptance); with thousands separators where grouped.
std::string plan_numbers_text(const multiple_plan& plan, bool grouped);

}  // namespace tamrel
