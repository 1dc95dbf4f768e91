// tamrel-plot, of Tamrel, a suite for training in acceptance sampling: draws
// the curves of result files and plans as a picture; see plot_tool.h.
#include <malloc.h>
#include <sys/resource.h>

#include "plot/plot_tool.h"
#include "results/command_line.h"

int main(int argc, char** argv) {
    // The rendering library's threads each reserve an allocator arena of 64 MB
    // of address space: under a limit on it (ulimit -v) they died in the
    // library. There a few arenas serve every thread; without a limit they
    // stay as they are, which draws a PNG some 14 ms faster.
    rlimit space{};
    if (::getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY) mallopt(M_ARENA_MAX, 4);
    return tamrel::companion_main(argc, argv, "tamrel-plot", tamrel::plot_tool::run);
}
