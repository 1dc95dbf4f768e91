// tamrel-plan, of Tamrel, a suite for training in acceptance sampling: designs
// and assesses sampling plans; see plan_tool.h.
#include "plan/plan_tool.h"
#include "results/command_line.h"

int main(int argc, char** argv) { return tamrel::companion_main(argc, argv, "tamrel-plan", tamrel::plan_tool::run); }
