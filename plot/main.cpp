// tamrel-plot, of Tamrel, a suite for training in acceptance sampling: draws
// the curves of result files and plans as a picture; see plot_tool.h.
#include "plot/plot_tool.h"
#include "results/command_line.h"

int main(int argc, char** argv) { return tamrel::companion_main(argc, argv, "tamrel-plot", tamrel::plot_tool::run); }
