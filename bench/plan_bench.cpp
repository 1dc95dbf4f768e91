// Time of the plan measures: designs from the worked example to the largest
// lots, and the AOQL search.
#include <benchmark/benchmark.h>

#include "math/classic/oc_math.h"
#include "math/parallel.h"
#include "models/least_inspection.h"
#include "models/plan_measures.h"

namespace {

// Sets no core limit of its own, so it runs under the one in force; the other benchmarks here put
// it back to 0 when they finish. BENCHMARK_CAPTURE expands to a direct call, so a case that stops
// at the LTPD gets the default beta of 10 percent.
void design(benchmark::State& state, std::int32_t N, double aql, double ltpd, long beta_percent = 10) {
    // Settled before the loop, so turning the fractions into whole D for this lot is not timed.
    const std::int32_t D_aql = tamrel::settle_fraction(N, aql).D, D_ltpd = tamrel::settle_fraction(N, ltpd).D;
    const tamrel::probability_level at_least = tamrel::fraction_level(95, 100), beta = tamrel::fraction_level(beta_percent, 100);
    // DoNotOptimize keeps the unused result alive; without it the compiler could drop the work
    // being timed.
    for (auto _ : state) benchmark::DoNotOptimize(tamrel::design_two_point(N, D_aql, D_ltpd, at_least, beta));
}

// range(0): the cores in use (0 for all of them).
void design_on_cores(benchmark::State& state, std::int32_t N, double aql, double ltpd, long alpha_percent,
                     long beta_percent) {
    tamrel::limit_cores(static_cast<unsigned>(state.range(0)));
    const std::int32_t D_aql = tamrel::settle_fraction(N, aql).D, D_ltpd = tamrel::settle_fraction(N, ltpd).D;
    // The producer's risk turned into the least Pa asked at the AQL: 5 gives 95/100, the level
    // fixed in design, and 1 gives 99/100.
    const tamrel::probability_level at_least = tamrel::fraction_level(100 - alpha_percent, 100);
    const tamrel::probability_level beta = tamrel::fraction_level(beta_percent, 100);
    for (auto _ : state) benchmark::DoNotOptimize(tamrel::design_two_point(N, D_aql, D_ltpd, at_least, beta));
    // Back to all cores, or design would inherit this limit if it ran next.
    tamrel::limit_cores(0);
}

// The least-inspection design at the process average, protected at the LTPD.
void least_inspection_design(benchmark::State& state, std::int32_t N, double average, double ltpd) {
    tamrel::limit_cores(static_cast<unsigned>(state.range(0)));
    // The protected D and its 10/100 level are given and the AOQL limit is left empty, so the LTPD
    // alone protects this design.
    const tamrel::protection asked{tamrel::settle_fraction(N, ltpd).D, tamrel::fraction_level(10, 100), std::nullopt};
    const std::int32_t D_average = tamrel::settle_fraction(N, average).D;
    for (auto _ : state) benchmark::DoNotOptimize(tamrel::least_inspection(N, D_average, asked));
    tamrel::limit_cores(0);
}

// The least-inspection design at the process average, protected by the AOQL
// (the limit as typed).
void least_inspection_by_aoql(benchmark::State& state, std::int32_t N, double average, const char* limit) {
    tamrel::limit_cores(static_cast<unsigned>(state.range(0)));
    // The reverse case: no protected D, but a limit. It is read from text, as a double would
    // already have rounded 0.3001. The result is dereferenced unchecked, so limit must be a
    // decimal that decimal_level accepts.
    const tamrel::protection asked{std::nullopt, tamrel::fraction_level(10, 100), *tamrel::decimal_level(limit)};
    const std::int32_t D_average = tamrel::settle_fraction(N, average).D;
    for (auto _ : state) benchmark::DoNotOptimize(tamrel::least_inspection(N, D_average, asked));
    tamrel::limit_cores(0);
}

// Reads range(0) for the cores, so every registration needs an Arg.
void aoql(benchmark::State& state, tamrel::sampling_plan plan) {
    tamrel::limit_cores(static_cast<unsigned>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(tamrel::average_outgoing_quality_limit(plan));
    tamrel::limit_cores(0);
}

}  // namespace

BENCHMARK_CAPTURE(design, worked_example_N2000, 2000, 0.01, 0.06)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(design, n_below_10000_N100000, 100000, 0.005, 0.02)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(design, c18_N2e9, 2000000000, 0.00001, 0.00002)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(design, c936_N1e8, 100000000, 0.01, 0.011)->Unit(benchmark::kMillisecond);
// The last 1 replaces the default beta, giving 1/100; the level at the AQL stays 95/100.
BENCHMARK_CAPTURE(design, c9696_N2119354_beta1pc, 2119354, 0.481, 0.495, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(aoql, N2e9_n1000_c5, tamrel::sampling_plan{2000000000, 1000, 5})->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(aoql, N2e9_n1e6_c500, tamrel::sampling_plan{2000000000, 1000000, 500})
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond);
// Iterations(1) times a single search for each core count instead of repeating it to fill the
// minimum time.
BENCHMARK_CAPTURE(aoql, N2e9_n1e9_c5e8, tamrel::sampling_plan{2000000000, 1000000000, 500000000})
    ->Arg(1)
    ->Arg(2)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
// The designs that took minutes with a search of every n_c by the accurate
// sums (87 s, 285 s and 9.3 s on one core): on two cores.
BENCHMARK_CAPTURE(design_on_cores, c49514642_N2e9, 2000000000, 0.3, 0.3001, 5, 10)->Arg(2)->Unit(benchmark::kMillisecond);
// Risks of 1 and 1 percent ask for Pa of 99/100 at the AQL and 1/100 at the LTPD.
BENCHMARK_CAPTURE(design_on_cores, c208663928_N2e9_risks1pc, 2000000000, 0.49, 0.4901, 1, 1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(least_inspection_design, average_1pc_ltpd_1_01pc_N2e9, 2000000000, 0.01, 0.0101)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(least_inspection_by_aoql, average_30pc_aoql_30_01pc_N2e9, 2000000000, 0.3, "0.3001")
    ->Arg(2)
    ->Unit(benchmark::kMillisecond);
