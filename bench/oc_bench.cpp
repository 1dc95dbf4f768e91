// Time of one OC point's Pa: the fast sum beside the literal one, on the plans
// a user can ask for, from the default plan to the largest.
#include <benchmark/benchmark.h>

#include "math/oc_math.h"

namespace {

struct plan {
    std::int32_t N, n, c;
    double p;
};

void fast(benchmark::State& state, plan p) {
    const std::int32_t D = tamrel::settle_fraction(p.N, p.p).D;
    for (auto _ : state) benchmark::DoNotOptimize(tamrel::acceptance_probability(p.N, D, p.n, p.c));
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
// The literal sum of this plan runs about 1,100 s; only the fast one is timed.
BENCHMARK_CAPTURE(fast, worst_n1e9_c1e9, worst)->Unit(benchmark::kMillisecond);
