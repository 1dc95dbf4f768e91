// tamrel-plan run in-process, as the tests of its commands drive it.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "plan/plan_tool.h"

namespace tamrel::testing {

struct tool_run {
    int status;
    std::string out, err;
};

inline tool_run run_plan_tool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "tamrel-plan");
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::ostringstream out, err;
    const int status = plan_tool::run(static_cast<int>(arguments.size()), argv.data(), out, err);
    return {status, out.str(), err.str()};
}

}  // namespace tamrel::testing
