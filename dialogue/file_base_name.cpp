/*
 * Scans the name once from the left and keeps what precedes the first stop, so ".csv" gives the
 * default.
 */
#include "dialogue/file_base_name.h"

namespace tamrel {

std::string file_base_name(std::string_view name) {
    constexpr std::size_t longest = 8;
    std::string base;
    for (const char ch : name) {
        if (ch == '.' || ch == ' ' || base.size() == longest) break;
        base.push_back(ch);
    }
    return base.empty() ? std::string(default_base_name) : base;
}

}  // namespace tamrel
