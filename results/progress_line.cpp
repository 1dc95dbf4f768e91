#include "results/progress_line.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace tamrel {

namespace {

// What clears the line, for the handler to write: carriage return, blanks,
// carriage return. Set before the handler is, and only while it is.
char clearing[512];
volatile sig_atomic_t clearing_length = 0;
constexpr int clearing_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction before_progress[std::size(clearing_signals)];
bool handlers_set[std::size(clearing_signals)];

// Writes the clearing text (write(2) is async-signal-safe), then lets the
// signal end the program as it would have.
extern "C" void clear_and_end(int signal_number) {
    if (clearing_length > 0) {
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, clearing, static_cast<std::size_t>(clearing_length));
    }
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
}

// The handlers for a line of width characters, where the signal would end the
// program (one the user ignored or handled stays as it is).
void clear_on_signals(std::size_t width) {
    const std::size_t blanks = std::min(width, sizeof clearing - 2);
    clearing_length = 0;
    clearing[0] = '\r';
    std::memset(clearing + 1, ' ', blanks);
    clearing[blanks + 1] = '\r';
    clearing_length = static_cast<sig_atomic_t>(blanks + 2);
    struct sigaction action {};
    action.sa_handler = clear_and_end;
    sigfillset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(clearing_signals); ++i) {
        if (handlers_set[i]) continue;
        if (::sigaction(clearing_signals[i], nullptr, &before_progress[i]) != 0 ||
            before_progress[i].sa_handler != SIG_DFL) {
            continue;
        }
        handlers_set[i] = ::sigaction(clearing_signals[i], &action, nullptr) == 0;
    }
}

void keep_signals_as_before() {
    for (std::size_t i = 0; i < std::size(clearing_signals); ++i) {
        if (handlers_set[i]) ::sigaction(clearing_signals[i], &before_progress[i], nullptr);
        handlers_set[i] = false;
    }
    clearing_length = 0;
}

// How long work runs before its line shows: a second, or the milliseconds in
// TAMREL_PROGRESS_AFTER_MS (0 to 60000), which lets the tests see the line of
// work that ends well within a second.
std::chrono::milliseconds first_showing() {
    static const std::chrono::milliseconds after = [] {
        const char* text = std::getenv("TAMREL_PROGRESS_AFTER_MS");
        if (text == nullptr || *text == '\0') return std::chrono::milliseconds(1000);
        char* end = nullptr;
        const long value = std::strtol(text, &end, 10);
        if (*end != '\0' || value < 0 || value > 60000) return std::chrono::milliseconds(1000);
        return std::chrono::milliseconds(value);
    }();
    return after;
}

}  // namespace

bool progress_due(const progress_line& line) {
    if (!line.terminal) return false;
    const auto now = std::chrono::steady_clock::now();
    return now - line.started >= first_showing() && now - line.shown >= std::chrono::milliseconds(100);
}

void show_progress(progress_line& line, const std::string& text) {
    line.shown = std::chrono::steady_clock::now();
    const std::string shown = std::string(line.program) + ": " + text;
    clear_on_signals(std::max(line.width, shown.size()));
    line.err << '\r' << shown << std::string(line.width > shown.size() ? line.width - shown.size() : 0, ' ')
             << std::flush;
    line.width = shown.size();
}

void end_progress(progress_line& line) {
    if (line.width == 0) return;
    line.err << '\r' << std::string(line.width, ' ') << '\r' << std::flush;
    keep_signals_as_before();
    line.width = 0;
}

}  // namespace tamrel
