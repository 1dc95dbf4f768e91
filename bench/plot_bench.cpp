// Time of a picture's numbers: every curve, AOQL and axis that tamrel-plot
// computes, for three ordinary plans and for the largest plan, on one core and
// on all of them.
#include <benchmark/benchmark.h>

#include "math/parallel.h"
#include "plot/chart.h"

namespace {

void chart(benchmark::State& state, std::vector<tamrel::plot::chart_plan> plans) {
    tamrel::limit_cores(static_cast<unsigned>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(tamrel::plot::compute_chart(plans, {}));
    tamrel::limit_cores(0);
}

using tamrel::single_stage;
const std::vector<tamrel::plot::chart_plan> three_plans = {
    {single_stage({500, 100, 0}), {}}, {single_stage({500, 50, 0}), {}}, {single_stage({500, 100, 1}), {}}};
const std::vector<tamrel::plot::chart_plan> largest_plan = {{single_stage({2000000000, 1000000000, 500000000}), {}}};

}  // namespace

// range(0): the cores in use, 0 for all of them.
BENCHMARK_CAPTURE(chart, three_plans, three_plans)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(chart, N2e9_n1e9_c5e8, largest_plan)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);
