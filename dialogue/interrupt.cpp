#include "dialogue/interrupt.h"

#include <poll.h>
#include <signal.h>
#include <time.h>

#include <cerrno>

#include <string>

#include "dialogue/dialogue.h"
#include "dialogue/texts.h"

namespace tamrel {

namespace {
volatile std::sig_atomic_t interrupt_requested = 0;
}

extern "C" void on_interrupt(int) { interrupt_requested = 1; }

bool wait_letting_interrupt_through(int fd, short events) {
    sigset_t waiting;
    if (sigprocmask(SIG_SETMASK, nullptr, &waiting) != 0) return true;
    sigdelset(&waiting, SIGINT);
    pollfd ready{fd, events, 0};
    return !(::ppoll(&ready, 1, nullptr, &waiting) < 0 && errno == EINTR);
}

bool arm_interrupt() {
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a waiting read must come back at once
    if (sigaction(SIGINT, &action, nullptr) != 0) return false;
    sigset_t interrupt_only;
    sigemptyset(&interrupt_only);
    sigaddset(&interrupt_only, SIGINT);
    return sigprocmask(SIG_BLOCK, &interrupt_only, nullptr) == 0;
}

void ignore_interrupt() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
}

bool take_interrupt_request() {
    if (interrupt_requested == 0) return false;
    interrupt_requested = 0;
    return true;
}

void request_interrupt() { interrupt_requested = 1; }

namespace {

// A request that came while SIGINT was blocked stays pending until a wait lets
// it through; reading a batch file from disk never waits, so take it here.
// sigtimedwait with no time consumes it without running the handler. A long
// batch reaches an interrupt point three times a point, and a system call each
// time was a quarter of such a run; the coarse clock (a clock tick, a few
// milliseconds, read without a system call) lets one look per tick answer as
// soon as a person can tell.
void take_blocked_request() {
    static timespec last_look{};
    timespec now{};
    if (clock_gettime(CLOCK_MONOTONIC_COARSE, &now) == 0) {
        if (now.tv_sec == last_look.tv_sec && now.tv_nsec == last_look.tv_nsec) return;
        last_look = now;
    }
    sigset_t pending;
    if (sigpending(&pending) != 0 || sigismember(&pending, SIGINT) != 1) return;
    sigset_t interrupt_only;
    sigemptyset(&interrupt_only);
    sigaddset(&interrupt_only, SIGINT);
    const timespec no_time{0, 0};
    if (sigtimedwait(&interrupt_only, nullptr, &no_time) == SIGINT) request_interrupt();
}

}  // namespace

void answer_pending_interrupt(dialogue_io& io) {
    take_blocked_request();
    if (!take_interrupt_request()) return;
    io.ignore_interrupt();
    write(io.console, texts::quit_question);
    // A whole line from the keyboard, also in batch mode; its first character.
    std::string line;
    read_whole_line(io.keyboard, line);
    if (!line.empty() && (line[0] == 'Q' || line[0] == 'q')) io.quit();
    take_interrupt_request();  // nothing that came while the question was open counts
    io.arm_interrupt();
}

}  // namespace tamrel
