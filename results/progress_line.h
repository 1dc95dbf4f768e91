// The companions' progress line: what a long run says while it works.
#pragma once

#include <chrono>
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

namespace tamrel {

// What a long run says while it works: one line on standard error, rewritten
// in place, once the work has run for a second, and only on a terminal (a log
// or a pipe gets nothing). Cleared when the work ends.
// While the line shows, an interrupt or a termination (Ctrl-C) clears it
// before it ends the program, so no text is left behind on the terminal.
struct progress_line {
    std::ostream& err;
    bool terminal;
    std::string_view program;  // the line begins "program: "
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now(), shown{};
    std::size_t width = 0;  // of the text now on the line
};
// Whether the line is to be written now: on a terminal, after the first
// second, at most ten times a second. Asked before the text is made, since
// the work asks very often.
bool progress_due(const progress_line& line);
void show_progress(progress_line& line, const std::string& text);
void end_progress(progress_line& line);

}  // namespace tamrel
