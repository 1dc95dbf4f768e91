// tamrel-plot run as a program in a directory, its standard error captured
// with its output: for the tests of the picture's command line.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/run_program.h"

namespace tamrel::testing {

inline program_run plot_program(const std::filesystem::path& dir, std::vector<std::string> arguments) {
    program_options options;
    options.arguments = std::move(arguments);
    options.capture_stderr = true;
    return run_program(TAMREL_PLOT_BINARY, dir, program_input{}, options);
}

}  // namespace tamrel::testing
