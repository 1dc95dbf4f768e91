// tamrel-plot: the curves of result files and plans as an SVG picture; see plot_tool.h.
#include <iostream>

#include "plot/plot_tool.h"

int main(int argc, char** argv) { return tamrel::plot_tool::run(argc, argv, std::cout, std::cerr); }
