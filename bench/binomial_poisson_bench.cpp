// Time of one accurate binomial or Poisson Pa (both tails) on one core, at
// means n p from 0.01 to 1e9, the cases that bench/binomial_poisson_times.R
// times with R's pbinom and ppois (bench/rate_pa_against_r.sh runs both). c
// sits a standard deviation below the mean, where both tails are sizeable.
#include <benchmark/benchmark.h>

#include <cmath>

#include "math/accurate/binomial_poisson_tails.h"
#include "math/parallel.h"

namespace {

struct rate_case {
    std::int64_t n;
    double p;
};

std::int64_t count_below_mean(const rate_case& k, bool poisson) {
    const double mean = static_cast<double>(k.n) * k.p;
    return std::max<std::int64_t>(0, static_cast<std::int64_t>(mean - std::sqrt(mean * (poisson ? 1 : 1 - k.p))));
}

void binomial_pa(benchmark::State& state, rate_case k) {
    tamrel::limit_cores(1);
    const std::int64_t c = count_below_mean(k, false);
    for (auto _ : state) benchmark::DoNotOptimize(tamrel::binomial_tails(k.n, k.p, c));
    tamrel::limit_cores(0);
}

void poisson_pa(benchmark::State& state, rate_case k) {
    tamrel::limit_cores(1);
    const std::int64_t c = count_below_mean(k, true);
    for (auto _ : state) benchmark::DoNotOptimize(tamrel::poisson_tails(k.n, k.p, c));
    tamrel::limit_cores(0);
}

}  // namespace

BENCHMARK_CAPTURE(binomial_pa, np_0.01, rate_case{100, 0.0001});
BENCHMARK_CAPTURE(binomial_pa, np_1.25, rate_case{125, 0.01});
BENCHMARK_CAPTURE(binomial_pa, np_1e3, rate_case{100000, 0.01});
BENCHMARK_CAPTURE(binomial_pa, np_1e6, rate_case{10000000, 0.1});
BENCHMARK_CAPTURE(binomial_pa, np_1e9, rate_case{2000000000, 0.5})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(poisson_pa, mean_0.01, rate_case{100, 0.0001});
BENCHMARK_CAPTURE(poisson_pa, mean_1.25, rate_case{125, 0.01});
BENCHMARK_CAPTURE(poisson_pa, mean_1e3, rate_case{100000, 0.01});
BENCHMARK_CAPTURE(poisson_pa, mean_1e6, rate_case{10000000, 0.1});
BENCHMARK_CAPTURE(poisson_pa, mean_1e9, rate_case{2000000000, 0.5})->Unit(benchmark::kMicrosecond);
