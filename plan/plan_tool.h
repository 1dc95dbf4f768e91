// tamrel-plan: designs a single-sampling plan from the producer's and the
// consumer's risk points, assesses a plan, and tabulates its OC curve. The
// whole program as one function, so that a test can run it in-process.
#pragma once

#include <ostream>

namespace tamrel::plan_tool {

// Runs the command line argv (argv[0] the program's name) and gives the exit
// status: 0 done, 1 failed (no plan, a file not written), 2 a usage error.
// Reports go to out, messages to err.
int run(int argc, char** argv, std::ostream& out, std::ostream& err);

// The command line read and checked as run does, the command not run: 0 when
// it would run (or --help and --version, which are written), 2 with the
// usage message on err. For the fuzz target of the options.
int check_command_line(int argc, char** argv, std::ostream& out, std::ostream& err);

}  // namespace tamrel::plan_tool
