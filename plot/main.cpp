// tamrel-plot, of Tamrel, a suite for training in acceptance sampling: draws
// the curves of result files and plans as a picture; see plot_tool.h.
#include <csignal>
#include <iostream>
#include <new>

#include "plot/plot_tool.h"

int main(int argc, char** argv) {
    // Past a file size limit (ulimit -f) a write fails with EFBIG and is
    // reported like a full disk, instead of the signal ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        return tamrel::plot_tool::run(argc, argv, std::cout, std::cerr);
    } catch (const std::bad_alloc&) {
        std::cerr << "tamrel-plot: out of memory\n";
        return 1;
    }
}
