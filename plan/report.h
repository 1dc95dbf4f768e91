// What tamrel-plan's reports share: a risk point settled in the lot and its
// texts, what an unsettled decision adds to its line, and the progress line
// of long work.
#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "models/plan_measures.h"

namespace tamrel::plan_tool {

inline constexpr std::string_view program = "tamrel-plan";

// "tamrel-plan: why" on err; gives 1.
int fail(std::ostream& err, const std::string& why);

struct risk_point {
    std::int32_t D;
    double p;  // corrected: D / N
};
// The fraction p as a whole number of the N items, as the dialogue settles it.
risk_point settle(std::int32_t N, double p);

// Where the typed fraction of N items is not a whole number, the line that
// says how it was taken ("AQL 0.65% of 500 items is 3.25 items: taken as D = 3,
// p = 0.00600"); else nothing.
std::string whole_items_remark(std::string_view name, const std::string& typed, std::int32_t N, const risk_point& point);

// "NAME p = 0.01000 (D = 20)"
std::string point_text(std::string_view name, const risk_point& point);

// What a decision that could not be settled exactly adds to its line.
std::string within_text(const exactness& how);

// What a long run says while it works: one line on standard error, rewritten
// in place, once the work has run for a second, and only on a terminal (a log
// or a pipe gets nothing). Cleared when the work ends.
// While the line shows, an interrupt or a termination (Ctrl-C) clears it
// before it ends the program, so no text is left behind on the terminal.
struct progress_line {
    std::ostream& err;
    bool terminal;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now(), shown{};
    std::size_t width = 0;  // of the text now on the line
};
// Whether the line is to be written now: on a terminal, after the first
// second, at most ten times a second. Asked before the text is made, since
// the work asks very often.
bool progress_due(const progress_line& line);
void show_progress(progress_line& line, const std::string& text);
void end_progress(progress_line& line);

}  // namespace tamrel::plan_tool
