// A whole in-process run on arbitrary bytes: the first byte says how many of
// the rest are standard input; what remains is the batch file, whatever name
// the run gives it. The run must end, with status 0 or 1, and every result file
// it writes must have the record shapes with every value within its limits.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "support/fake_io.h"
#include "support/result_file_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t keyboard_size = std::min<std::size_t>(data[0], size - 1);
    const std::string keyboard(reinterpret_cast<const char*>(data) + 1, keyboard_size);
    tamrel::testing::fake_files files;
    files.any_input = std::string(reinterpret_cast<const char*>(data) + 1 + keyboard_size, size - 1 - keyboard_size);
    const auto run = tamrel::testing::converse(keyboard, files);
    if (run.status != 0 && run.status != 1) std::abort();
    for (const auto& [name, text] : files.outputs) {
        if (!tamrel::testing::check_result_file(text).empty()) std::abort();
    }
    return 0;
}
