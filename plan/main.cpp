// tamrel-plan, of Tamrel, a suite for training in acceptance sampling: designs
// and assesses sampling plans; see plan_tool.h.
#include <csignal>
#include <iostream>
#include <new>

#include "plan/plan_tool.h"

int main(int argc, char** argv) {
    // Past a file size limit (ulimit -f) a write fails with EFBIG and is
    // reported like a full disk, instead of the signal ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        return tamrel::plan_tool::run(argc, argv, std::cout, std::cerr);
    } catch (const std::bad_alloc&) {
        std::cerr << "tamrel-plan: out of memory\n";
        return 1;
    }
}
