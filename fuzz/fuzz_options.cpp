// Both companions' command lines on arbitrary words: the first byte picks the
// program (even: tamrel-plan, odd: tamrel-plot), the rest is split at NUL bytes
// into its arguments. Read and checked only, never run: the answer is 0, or 2
// with "program: what" and the usage on standard error.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "plan/plan_tool.h"
#include "plot/plot_tool.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 4096) return 0;
    const bool plot = (data[0] & 1) != 0;
    std::vector<std::string> words{plot ? "tamrel-plot" : "tamrel-plan"};
    std::string word;
    for (std::size_t i = 1; i < size; ++i) {
        if (data[i] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word += static_cast<char>(data[i]);
        }
    }
    if (!word.empty()) words.push_back(word);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::ostringstream out, err;
    const int argc = static_cast<int>(words.size());
    const int status = plot ? tamrel::plot_tool::check_command_line(argc, argv.data(), out, err)
                            : tamrel::plan_tool::check_command_line(argc, argv.data(), out, err);
    const std::string prefix = std::string(words[0]) + ": ";
    if (status == 0) return 0;
    if (status != 2) std::abort();
    const std::string text = err.str();
    if (text.rfind(prefix, 0) != 0 || text.find("\nusage: " + words[0]) == std::string::npos) std::abort();
    return 0;
}
