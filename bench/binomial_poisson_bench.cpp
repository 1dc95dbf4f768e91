// Time of one accurate binomial or Poisson Pa (both tails) on one core, at
// means n p from 0.01 to 1e9; where R's standalone library is installed, R's
// pbinom and ppois on the same cases, both tails, in the same run (and
// bench/binomial_poisson_times.R times them from R itself). c sits a
// standard deviation below the mean, where both tails are sizeable; the
// _far cases put it eight standard deviations below, and _near a tenth of
// one, where the sums are longest.
#include <benchmark/benchmark.h>

#include <cmath>

#include "math/accurate/binomial_poisson_tails.h"
#include "math/parallel.h"

#ifdef TAMREL_WITH_RMATH
#include <Rmath.h>
#endif

namespace {

struct rate_case {
    std::int64_t n;
    double p;
    double deviations = 1;  // how far c lies below the mean
};

std::int64_t count_below_mean(const rate_case& k, bool poisson) {
    const double mean = static_cast<double>(k.n) * k.p;
    const double spread = std::sqrt(mean * (poisson ? 1 : 1 - k.p));
    return std::max<std::int64_t>(0, static_cast<std::int64_t>(mean - k.deviations * spread));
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

#ifdef TAMREL_WITH_RMATH
void r_pbinom(benchmark::State& state, rate_case k) {
    const auto c = static_cast<double>(count_below_mean(k, false)), n = static_cast<double>(k.n);
    for (auto _ : state) {
        benchmark::DoNotOptimize(pbinom(c, n, k.p, 1, 0));
        benchmark::DoNotOptimize(pbinom(c, n, k.p, 0, 0));
    }
}

void r_ppois(benchmark::State& state, rate_case k) {
    const auto c = static_cast<double>(count_below_mean(k, true));
    const double mean = static_cast<double>(k.n) * k.p;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ppois(c, mean, 1, 0));
        benchmark::DoNotOptimize(ppois(c, mean, 0, 0));
    }
}
#endif

}  // namespace

BENCHMARK_CAPTURE(binomial_pa, np_0 .01, rate_case{100, 0.0001});
BENCHMARK_CAPTURE(binomial_pa, np_1 .25, rate_case{125, 0.01});
BENCHMARK_CAPTURE(binomial_pa, np_1e3, rate_case{100000, 0.01});
BENCHMARK_CAPTURE(binomial_pa, np_1e6, rate_case{10000000, 0.1});
BENCHMARK_CAPTURE(binomial_pa, np_1e9, rate_case{2000000000, 0.5})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(poisson_pa, mean_0 .01, rate_case{100, 0.0001});
BENCHMARK_CAPTURE(poisson_pa, mean_1 .25, rate_case{125, 0.01});
BENCHMARK_CAPTURE(poisson_pa, mean_1e3, rate_case{100000, 0.01});
BENCHMARK_CAPTURE(poisson_pa, mean_1e6, rate_case{10000000, 0.1});
BENCHMARK_CAPTURE(poisson_pa, mean_1e9, rate_case{2000000000, 0.5})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(binomial_pa, np_1e4_near, rate_case{1000000, 0.01, 0.1});
BENCHMARK_CAPTURE(binomial_pa, np_1e6_far, rate_case{10000000, 0.1, 8});
BENCHMARK_CAPTURE(poisson_pa, mean_1e4_near, rate_case{1000000, 0.01, 0.1});
BENCHMARK_CAPTURE(poisson_pa, mean_1e6_far, rate_case{10000000, 0.1, 8});
#ifdef TAMREL_WITH_RMATH
BENCHMARK_CAPTURE(r_pbinom, np_0 .01, rate_case{100, 0.0001});
BENCHMARK_CAPTURE(r_pbinom, np_1 .25, rate_case{125, 0.01});
BENCHMARK_CAPTURE(r_pbinom, np_1e3, rate_case{100000, 0.01});
BENCHMARK_CAPTURE(r_pbinom, np_1e6, rate_case{10000000, 0.1});
BENCHMARK_CAPTURE(r_pbinom, np_1e9, rate_case{2000000000, 0.5});
BENCHMARK_CAPTURE(r_ppois, mean_0 .01, rate_case{100, 0.0001});
BENCHMARK_CAPTURE(r_ppois, mean_1 .25, rate_case{125, 0.01});
BENCHMARK_CAPTURE(r_ppois, mean_1e3, rate_case{100000, 0.01});
BENCHMARK_CAPTURE(r_ppois, mean_1e6, rate_case{10000000, 0.1});
BENCHMARK_CAPTURE(r_ppois, mean_1e9, rate_case{2000000000, 0.5});
BENCHMARK_CAPTURE(r_pbinom, np_1e4_near, rate_case{1000000, 0.01, 0.1});
BENCHMARK_CAPTURE(r_pbinom, np_1e6_far, rate_case{10000000, 0.1, 8});
BENCHMARK_CAPTURE(r_ppois, mean_1e4_near, rate_case{1000000, 0.01, 0.1});
BENCHMARK_CAPTURE(r_ppois, mean_1e6_far, rate_case{10000000, 0.1, 8});
#endif
