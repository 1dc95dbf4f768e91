// The real program on a pseudo-terminal, so that the terminal's interrupt
// character raises SIGINT as the keyboard's Ctrl-C does.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace tamrel::testing {

struct terminal_session {
    // Starts program in directory, with echo and output processing turned off
    // so that what is read back is exactly what the program wrote (both its
    // standard output and its standard error).
    terminal_session(const std::string& program, const std::filesystem::path& directory,
                     const std::vector<std::string>& arguments = {});
    ~terminal_session();
    terminal_session(const terminal_session&) = delete;
    terminal_session& operator=(const terminal_session&) = delete;

    void type(const std::string& keys);
    void press_interrupt();  // the terminal's interrupt character
    // Reads until the output holds piece after position from (or the time is up).
    bool wait_for(const std::string& piece, std::size_t from = 0,
                  std::chrono::milliseconds limit = std::chrono::milliseconds(5000));
    // Reads until the program ends; its exit status, or -1 when it did not end in time.
    int wait_for_exit(std::chrono::milliseconds limit = std::chrono::milliseconds(5000));

    int master = -1;
    pid_t child = -1;
    std::string output;

  private:
    bool read_some(std::chrono::milliseconds wait);
    int status = -1;
};

}  // namespace tamrel::testing
