// Runs a program as a child process: standard input from a string (or from a
// generator, for inputs too large to hold) through a pipe, standard output
// captured, in a given directory.
#pragma once

#include <locale.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tamrel::testing {

// Whether this machine has the named locale; a program run under a missing
// one silently gets the C locale.
inline bool locale_installed(const char* name) {
    locale_t locale = newlocale(LC_ALL_MASK, name, nullptr);
    if (locale == nullptr) return false;
    freelocale(locale);
    return true;
}
inline constexpr const char* decimal_comma_locale = "de_DE.UTF-8";

// A fresh directory under the system's temporary directory, removed afterwards.
struct scratch_directory {
    scratch_directory();
    ~scratch_directory();
    scratch_directory(const scratch_directory&) = delete;
    scratch_directory& operator=(const scratch_directory&) = delete;
    std::filesystem::path path;
};

// prefix, then fill_count copies of fill, then suffix; made as it is written.
struct program_input {
    std::string prefix;
    std::size_t fill_count = 0;
    char fill = 'x';
    std::string suffix;
};

struct program_options {
    std::vector<std::string> environment;  // NAME=value, added to the inherited ones
    std::string stdout_path;               // when set, standard output goes there, not captured
    double kill_after_seconds = 0;         // when set, SIGKILL the program after that long
    std::vector<std::string> arguments;    // after the program's name
    bool capture_stderr = false;           // standard error into output too
    std::string stderr_path;               // when set, standard error goes there
    unsigned long file_size_limit = 0;     // when set, writes past this many bytes of a file fail (EFBIG, SIGXFSZ)
    unsigned long address_space_limit = 0; // when set, the program's memory map stays below this many bytes
    unsigned long process_limit = 0;       // when set, the user may run at most this many processes and threads
    bool as_ordinary_user = false;         // when this process is root, the program runs as an ordinary user:
    unsigned user_id = 65534;              // this one (nobody by default), in the group nogroup
    int kill_signal = SIGKILL;             // what is sent after kill_after_seconds
};

// The user and group that as_ordinary_user runs a program as, when this
// process is root (nobody, nogroup).
inline constexpr unsigned ordinary_user_id = 65534, ordinary_group_id = 65534;

struct program_run {
    std::string output;  // standard output
    int status;          // exit status, or 128 + signal
    long max_rss_kib;    // peak resident memory
    double seconds;      // wall time
    double cpu_seconds;  // the program's own processor time, user and system: what load elsewhere does not change
};

program_run run_program(const std::string& program, const std::filesystem::path& directory, const program_input& input,
                        const program_options& options = {});

inline program_run run_program(const std::string& program, const std::filesystem::path& directory,
                               const std::string& input, const std::vector<std::string>& extra_environment = {}) {
    return run_program(program, directory, program_input{input}, program_options{extra_environment});
}

}  // namespace tamrel::testing
