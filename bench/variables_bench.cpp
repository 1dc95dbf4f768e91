// Time of one variables plan's Pa with sigma unknown (both tails of the
// noncentral t law) on one core, for samples of 5 to 100,000 at k = 2 and
// p = 0.02, and a whole design; where R's standalone library is installed,
// R's pnt on the same cases, both tails, in the same run. R's pnt is valid
// only up to a noncentrality of 37.62 (n up to about 340 here); past it R
// gives a normal approximation, which is timed but is not the same value.
#include <benchmark/benchmark.h>

#include <cmath>

#include "math/accurate/normal_tails.h"
#include "math/parallel.h"
#include "models/variables_plan.h"

#ifdef TAMREL_WITH_RMATH
#include <Rmath.h>
#endif

namespace {

struct t_case {
    std::int64_t n;
    double k = 2, p = 0.02;
};

void variables_pa(benchmark::State& state, t_case c) {
    tamrel::limit_cores(1);
    const tamrel::extended root_n = std::sqrt(static_cast<tamrel::extended>(c.n));
    const tamrel::extended delta = root_n * tamrel::upper_quantile(c.p), x = c.k * root_n;
    for (auto _ : state) benchmark::DoNotOptimize(tamrel::noncentral_t_tails(c.n - 1, delta, x));
    tamrel::limit_cores(0);
}

#ifdef TAMREL_WITH_RMATH
void r_pnt(benchmark::State& state, t_case c) {
    const double root_n = std::sqrt(static_cast<double>(c.n));
    const double delta = root_n * static_cast<double>(tamrel::upper_quantile(c.p)), x = c.k * root_n;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pnt(x, static_cast<double>(c.n - 1), delta, 1, 0));
        benchmark::DoNotOptimize(pnt(x, static_cast<double>(c.n - 1), delta, 0, 0));
    }
}
#endif

void variables_design(benchmark::State& state, double p1, double p2) {
    tamrel::limit_cores(1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(tamrel::design_variables(tamrel::sigma_kind::unknown, p1, 0.05, p2, 0.10));
    }
    tamrel::limit_cores(0);
}

}  // namespace

BENCHMARK_CAPTURE(variables_pa, n_5, t_case{5});
BENCHMARK_CAPTURE(variables_pa, n_55, t_case{55});
BENCHMARK_CAPTURE(variables_pa, n_200, t_case{200});
BENCHMARK_CAPTURE(variables_pa, n_1000, t_case{1000});
BENCHMARK_CAPTURE(variables_pa, n_100000, t_case{100000});
#ifdef TAMREL_WITH_RMATH
BENCHMARK_CAPTURE(r_pnt, n_5, t_case{5});
BENCHMARK_CAPTURE(r_pnt, n_55, t_case{55});
BENCHMARK_CAPTURE(r_pnt, n_200, t_case{200});
BENCHMARK_CAPTURE(r_pnt, n_1000, t_case{1000});
BENCHMARK_CAPTURE(r_pnt, n_100000, t_case{100000});
#endif
BENCHMARK_CAPTURE(variables_design, aql_1pct_ltpd_5pct, 0.01, 0.05)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(variables_design, aql_1e_4_ltpd_3e_4, 0.0001, 0.0003)->Unit(benchmark::kMillisecond);
