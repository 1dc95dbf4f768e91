#include "results/command_line.h"

#include <string_view>
#include <vector>

namespace tamrel {

std::string option_problem(int got, char** argv, const option* long_options) {
    // Where getopt_long leaves optind: past the word at fault, except after a
    // bad letter with more letters in its word (-xy), which is told by optopt
    // alone. A long option's problem leaves optopt at its value (at least 256
    // for every option without a letter), an unknown or ambiguous one at 0.
    const std::string word = argv[optind - 1];
    const std::string typed = word.substr(0, word.find('='));
    if (got == ':') return typed + ": needs a value";
    if (optopt > 0 && optopt < 256) return std::string("unknown option -") + static_cast<char>(optopt);
    if (optopt >= 256) return typed + ": takes no value";
    if (typed.size() > 2) {
        const std::string_view prefix = std::string_view(typed).substr(2);
        std::vector<std::string> matches;
        for (const option* o = long_options; o->name != nullptr; ++o) {
            if (std::string_view(o->name).substr(0, prefix.size()) == prefix) matches.push_back(std::string("--") + o->name);
        }
        if (matches.size() > 1) {
            std::string list;
            for (const std::string& m : matches) list += (list.empty() ? "" : ", ") + m;
            return "option " + typed + " is ambiguous: " + list;
        }
    }
    return "unknown option " + typed;
}

std::string once(std::set<std::string>& given, const std::string& name) {
    if (!given.insert(name).second) return name + ": given twice";
    return "";
}

}  // namespace tamrel
