// tamrel-plan: design and assessment of single-sampling plans; see plan_tool.h.
#include <iostream>
#include <new>

#include "plan/plan_tool.h"

int main(int argc, char** argv) {
    try {
        return tamrel::plan_tool::run(argc, argv, std::cout, std::cerr);
    } catch (const std::bad_alloc&) {
        std::cerr << "tamrel-plan: out of memory\n";
        return 1;
    }
}
