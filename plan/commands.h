// tamrel-plan's commands, a file for each family: design.cpp (the single,
// double and least-inspection designs), assess.cpp (assess and curve),
// standard.cpp (standard, scheme and its simulation). Each has the check of
// its options' relations, run once the table's own checks have passed, and
// the command itself, which gives the exit status.
#pragma once

#include <ostream>
#include <string>

#include "plan/options.h"

namespace tamrel::plan_tool {

std::string check_design(const plan_options& o);
// The single design's own checks (the risk points, --accept), and the
// least-inspection design's, for every model.
std::string check_risk_design(const plan_options& o);
std::string check_least_inspection(const plan_options& o);
int design(const plan_options& o, std::ostream& out, std::ostream& err);

// --plan holds the whole plan; else it is given by its numbers: --sample and
// --accept, and --lot where the model needs a lot.
std::string check_plan_given(const plan_options& o, bool lot_needed);

std::string check_assess(const plan_options& o);
int assess(const plan_options& o, std::ostream& out, std::ostream& err);
std::string check_curve(const plan_options& o);
int curve(const plan_options& o, std::ostream& out, std::ostream& err);

std::string check_standard(const plan_options& o);
int standard(const plan_options& o, std::ostream& out, std::ostream& err);
std::string check_scheme(const plan_options& o);
int scheme(const plan_options& o, std::ostream& out, std::ostream& err);

// Sequential plans (sequential.cpp).
std::string check_sequential(const plan_options& o);
int sequential(const plan_options& o, std::ostream& out, std::ostream& err);
// design --sequential: the plan of least ASN at the AQL that meets both points.
int design_sequential_plan(const plan_options& o, std::ostream& out, std::ostream& err);
// curve --sequential: its checks, beside the sequential command's, and its rows.
std::string check_sequential_curve(const plan_options& o);
int curve_sequential(const plan_options& o, std::ostream& out, std::ostream& err);

// The process and defects models (rates.cpp): the single design, assess and
// curve, which the commands above hand over to.
std::string check_rate_design(const plan_options& o);
int design_rates(const plan_options& o, std::ostream& out, std::ostream& err);
std::string check_rate_assess(const plan_options& o);
int assess_rates(const plan_options& o, std::ostream& out, std::ostream& err);
std::string check_rate_curve(const plan_options& o);
int curve_rates(const plan_options& o, std::ostream& out, std::ostream& err);
// Plans of several stages and the double design under those models
// (rate_stages.cpp).
int assess_rate_stages(const plan_options& o, std::ostream& out);
int curve_rate_stages(const plan_options& o, std::ostream& out, std::ostream& err);
int design_rate_double(const plan_options& o, std::ostream& out, std::ostream& err);
// With -o, a designed plan's curve under the model, as curve -o writes it: 0
// when written or not asked for.
int write_rate_plan_curve(const plan_options& o, const multiple_plan& plan, std::ostream& err);
// Least inspection at the process average under those models, single plans
// (rate_inspection.cpp).
int design_rate_least_inspection(const plan_options& o, std::ostream& out, std::ostream& err);
// Nonconformities in a lot of units (unit_lot.cpp): --model defects with a lot.
int design_unit_lot(const plan_options& o, std::ostream& out, std::ostream& err);
int assess_unit_lot(const plan_options& o, std::ostream& out);
int curve_unit_lot(const plan_options& o, std::ostream& out, std::ostream& err);

// Variables plans (variables.cpp): design, assess and curve --variables,
// and decide, a sample's decision from its measurements.
std::string check_variables_design(const plan_options& o);
int design_variables_plan(const plan_options& o, std::ostream& out, std::ostream& err);
std::string check_variables_assess(const plan_options& o);
int assess_variables(const plan_options& o, std::ostream& out, std::ostream& err);
std::string check_variables_curve(const plan_options& o);
int curve_variables(const plan_options& o, std::ostream& out, std::ostream& err);
std::string check_decide(const plan_options& o);
// standard --variables: the standard's variables plan for the lot.
std::string check_standard_variables(const plan_options& o);
int standard_variables(const plan_options& o, std::ostream& out, std::ostream& err);
int decide(const plan_options& o, std::ostream& out, std::ostream& err);

// compare (compare.cpp): several plans side by side at chosen qualities.
std::string check_compare(const plan_options& o);
int compare(const plan_options& o, std::ostream& out, std::ostream& err);

}  // namespace tamrel::plan_tool
