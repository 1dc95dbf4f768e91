// tamrel, the dialogue of Tamrel, a suite for training in acceptance sampling:
// operating-characteristic points of single-sampling plans under
// hypergeometric sampling. The program is its dialogue; arguments are ignored.
#include <csignal>
#include <cstdlib>
#include <iostream>

#include "dialogue/dialogue.h"

int main() {
    // The console is buffered in full, also on a terminal: the dialogue flushes
    // it before every wait for input and at the end, so each prompt shows when
    // it is needed, and a long batch run costs a few writes instead of six a point.
    std::ios::sync_with_stdio(false);
    static char console_buffer[1 << 16];
    std::cout.rdbuf()->pubsetbuf(console_buffer, sizeof console_buffer);
    tamrel::fd_source standard_input(0);
    tamrel::line_reader keyboard(standard_input);
    // A result file (a FIFO, say) whose reader has gone must fail its write and
    // be reported, not end the program unannounced.
    std::signal(SIGPIPE, SIG_IGN);
    // Past a file size limit (ulimit -f) a write fails with EFBIG, reported as
    // a full disk is, instead of the signal ending the run mid-prompt.
    std::signal(SIGXFSZ, SIG_IGN);
    tamrel::dialogue_io io{keyboard, std::cout, nullptr, tamrel::open_file_for_reading};
    // A result file's write that waits (a slow FIFO) answers Ctrl-C too.
    io.create_output = [&io](const std::string& name) {
        return tamrel::create_record_file(name, [&io] { tamrel::answer_pending_interrupt(io); });
    };
    // Quitting at the interrupt question leaves through the ordinary exit path:
    // the console is flushed, and the result file already holds every record.
    io.quit = [] {
        std::cout.flush();
        std::exit(1);
    };
    return tamrel::run_dialogue(io);
}
