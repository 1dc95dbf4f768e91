// Time of one OC point's Pa: the fast sum beside the literal one, on the plans
// a user can ask for, from the default plan to the largest.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>
#include <vector>

#include "math/classic/oc_math.h"
#include "math/parallel.h"
#include "models/plan_measures.h"
#include "plan/plan_tool.h"

namespace {

struct plan {
    std::int32_t N, n, c;
    double p;
};

void fast(benchmark::State& state, plan p) {
    const std::int32_t D = tamrel::settle_fraction(p.N, p.p).D;
    for (auto _ : state) benchmark::DoNotOptimize(tamrel::acceptance_probability(p.N, D, p.n, p.c));
}

// range(0): the cores in use (0 for all of them).
void fast_on_cores(benchmark::State& state, plan p) {
    tamrel::limit_cores(static_cast<unsigned>(state.range(0)));
    fast(state, p);
    tamrel::limit_cores(0);
}

// The OC table of tamrel-plan curve, run in-process as the command line
// tamrel-plan curve --lot N --sample n --accept c --points 201 runs it: Pa at
// 201 whole D from 1 to where Pa first falls below 0.001, the rows spread over
// the cores.
void curve_201(benchmark::State& state, tamrel::sampling_plan plan) {
    tamrel::limit_cores(static_cast<unsigned>(state.range(0)));
    std::string words[] = {"tamrel-plan", "curve",    "--lot",         std::to_string(plan.N), "--sample",
                           std::to_string(plan.n), "--accept", std::to_string(plan.c), "--points", "201"};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    for (auto _ : state) {
        std::ostringstream out, err;
        if (tamrel::plan_tool::run(static_cast<int>(argv.size()), argv.data(), out, err) != 0) {
            state.SkipWithError(err.str().c_str());
            break;
        }
        benchmark::DoNotOptimize(out.str());
    }
    tamrel::limit_cores(0);
}

void literal(benchmark::State& state, plan p) {
    const std::int32_t D = tamrel::settle_fraction(p.N, p.p).D;
    for (auto _ : state) benchmark::DoNotOptimize(tamrel::acceptance_probability_literal(p.N, D, p.n, p.c));
}

const plan default_plan{500, 100, 0, 0.05};
const plan ordinary{1000, 80, 50, 0.5};
const plan large_sample{2000000000, 1000000, 500000, 0.5};
const plan worst{2000000000, 1000000000, 999999999, 0.5};

}  // namespace

BENCHMARK_CAPTURE(fast, default_plan, default_plan);
BENCHMARK_CAPTURE(literal, default_plan, default_plan);
BENCHMARK_CAPTURE(fast, ordinary_c50, ordinary);
BENCHMARK_CAPTURE(literal, ordinary_c50, ordinary);
BENCHMARK_CAPTURE(fast, n1e6_c5e5, large_sample)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(literal, n1e6_c5e5, large_sample)->Unit(benchmark::kMillisecond)->Iterations(3);
// The literal sum of this plan runs about 1,100 s; only the fast one is timed,
// on one core, on two and on all.
BENCHMARK_CAPTURE(fast_on_cores, worst_n1e9_c1e9, worst)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(curve_201, N2e9_n1e9_c5e8, tamrel::sampling_plan{2000000000, 1000000000, 500000000})
    ->Arg(1)
    ->Arg(2)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
