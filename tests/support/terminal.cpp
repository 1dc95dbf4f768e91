/*
 * Drives a child program through the master side of a pseudo-terminal: keys are written there and
 * what the program prints is read back. Reading happens only inside the two waits, which append to
 * output as they run. Once wait_for_exit has reaped the child, status is no longer negative, and
 * the destructor relies on that to leave the process alone.
 */
#include "support/terminal.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

namespace tamrel::testing {

terminal_session::terminal_session(const std::string& program, const std::filesystem::path& directory,
                                   const std::vector<std::string>& arguments) {
    termios settings{};
    cfmakeraw(&settings);
    settings.c_lflag = ICANON | ISIG;  // lines and signals as at a keyboard, no echo
    settings.c_iflag = 0;
    settings.c_oflag = 0;  // no LF to CR LF
    settings.c_cflag = CS8 | CREAD;
    settings.c_cc[VINTR] = 3;  // Ctrl-C
    settings.c_cc[VEOF] = 4;
    settings.c_cc[VMIN] = 1;
    // The child gets the terminal as its controlling one, which is what lets the interrupt
    // character reach it as SIGINT.
    child = forkpty(&master, nullptr, &settings, nullptr);
    if (child < 0) throw std::runtime_error("forkpty failed");
    if (child == 0) {
        if (::chdir(directory.c_str()) != 0) ::_exit(126);
        ::signal(SIGINT, SIG_DFL);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
}

terminal_session::~terminal_session() {
    // A reaped child's pid may belong to another process by now, so only an unreaped one is
    // killed.
    if (status < 0 && child > 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    if (master >= 0) ::close(master);
}

void terminal_session::type(const std::string& keys) {
    std::size_t done = 0;
    while (done < keys.size()) {
        const ssize_t put = ::write(master, keys.data() + done, keys.size() - done);
        if (put <= 0) throw std::runtime_error("write to terminal failed");
        done += static_cast<std::size_t>(put);
    }
}

void terminal_session::press_interrupt() { type("\x03"); }

bool terminal_session::read_some(std::chrono::milliseconds wait) {
    pollfd readable{master, POLLIN, 0};
    if (::poll(&readable, 1, static_cast<int>(wait.count())) <= 0) return false;
    char buffer[4096];
    const ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got <= 0) return false;  // EIO once the program has ended
    output.append(buffer, static_cast<std::size_t>(got));
    return true;
}

bool terminal_session::wait_for(const std::string& piece, std::size_t from, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    // The whole text after from is searched again each time, so a piece split across two reads is
    // still found.
    while (output.find(piece, from) == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        read_some(std::min(left, std::chrono::milliseconds(50)));
    }
    return true;
}

int terminal_session::wait_for_exit(std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Draining comes first: a program blocked on a full terminal could not exit.
        while (read_some(std::chrono::milliseconds(10))) {
        }
        int raw = 0;
        if (::waitpid(child, &raw, WNOHANG) == child) {
            // Collects what was written between the last read and the exit.
            while (read_some(std::chrono::milliseconds(10))) {
            }
            // A program ended by SIGINT (2) gives 130.
            status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            return status;
        }
        // Status stays negative here, so the destructor still kills the program.
        if (std::chrono::steady_clock::now() > until) return -1;
    }
}

}  // namespace tamrel::testing
