// tamrel-plot: the curves of the plans in result files, and of plans given
// directly, as one SVG picture. The whole program as one function, so that a
// test can run it in-process.
#pragma once

#include <ostream>

namespace tamrel::plot_tool {

// Runs the command line argv (argv[0] the program's name) and gives the exit
// status: 0 drawn, 1 a file not read or the picture not written, 2 a usage
// error. Messages go to err; out has --help and --version.
int run(int argc, char** argv, std::ostream& out, std::ostream& err);

// The command line read and checked as run does, before any file is read: 0
// when it would go on (or --help and --version, which are written), 2 with
// the usage message on err. For the fuzz target of the options.
int check_command_line(int argc, char** argv, std::ostream& out, std::ostream& err);

}  // namespace tamrel::plot_tool
