// tamrel-plot, of Tamrel, a suite for training in acceptance sampling: draws
// the curves of result files and plans as a picture; see plot_tool.h.
#include <malloc.h>

#include "plot/plot_tool.h"
#include "results/command_line.h"

int main(int argc, char** argv) {
    // The rendering library's threads would each reserve an allocator arena of
    // 64 MB of address space: under a limit on it (ulimit -v) they died in the
    // library. A few arenas serve every thread.
    mallopt(M_ARENA_MAX, 4);
    return tamrel::companion_main(argc, argv, "tamrel-plot", tamrel::plot_tool::run);
}
