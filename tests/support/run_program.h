// Runs a program as a child process: standard input from a string through a
// pipe, standard output captured, in a given directory.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tamrel::testing {

// A fresh directory under the system's temporary directory, removed afterwards.
struct scratch_directory {
    scratch_directory();
    ~scratch_directory();
    scratch_directory(const scratch_directory&) = delete;
    scratch_directory& operator=(const scratch_directory&) = delete;
    std::filesystem::path path;
};

struct program_run {
    std::string output;  // standard output
    int status;          // exit status, or 128 + signal
};

// extra_environment entries (NAME=value) are added to the inherited ones.
program_run run_program(const std::string& program, const std::filesystem::path& directory,
                        const std::string& input, const std::vector<std::string>& extra_environment = {});

}  // namespace tamrel::testing
