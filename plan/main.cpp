// tamrel-plan: design and assessment of single-sampling plans; see plan_tool.h.
#include <iostream>

#include "plan/plan_tool.h"

int main(int argc, char** argv) { return tamrel::plan_tool::run(argc, argv, std::cout, std::cerr); }
