// What the companions say of a command line that getopt_long could not take:
// one wording for tamrel-plan and tamrel-plot.
#pragma once

#include <getopt.h>

#include <set>
#include <string>

namespace tamrel {

// The usage problem for what getopt_long just returned as got ('?' or ':',
// with optind and optopt as it left them): "unknown option -x", "unknown option
// --lots", "option --a is ambiguous: --aql, --alpha, --accept", "--lot: needs a
// value", "--approx: takes no value". long_options ends with a zero entry, and
// each option without a letter has a value of at least 256.
std::string option_problem(int got, char** argv, const option* long_options);

// Records that the option named name was given; "NAME: given twice" when it
// had been already, else empty.
std::string once(std::set<std::string>& given, const std::string& name);

}  // namespace tamrel
