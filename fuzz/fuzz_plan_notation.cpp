// The plan notation on arbitrary text: a text taken as a plan is one that the
// notation's own check accepts, and written back in the notation it reads as
// the same plan; a refused text leaves the plan as it was.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "results/plan_notation.h"

namespace {

bool same(const tamrel::multiple_plan& a, const tamrel::multiple_plan& b) {
    if (a.N != b.N || a.stages.size() != b.stages.size()) return false;
    for (std::size_t i = 0; i < a.stages.size(); ++i) {
        if (a.stages[i].n != b.stages[i].n || a.stages[i].accept != b.stages[i].accept ||
            a.stages[i].reject != b.stages[i].reject) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const tamrel::multiple_plan untouched{7, {{3, 1, 2}}};
    tamrel::multiple_plan plan = untouched;
    const std::string problem = tamrel::read_plan_text(text, plan);
    if (!problem.empty()) {
        if (!same(plan, untouched)) std::abort();
        return 0;
    }
    if (!tamrel::plan_problem(plan).empty()) std::abort();
    tamrel::multiple_plan again;
    if (!tamrel::read_plan_text(tamrel::plan_text(plan), again).empty() || !same(plan, again)) std::abort();
    return 0;
}
