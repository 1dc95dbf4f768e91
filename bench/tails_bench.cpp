// Time of one accurate Pa (both tails) as the companions compute it, on the
// plans that bench/accurate_pa_against_r.sh also times with R's phyper.
#include <benchmark/benchmark.h>

#include "math/accurate/hypergeometric_tails.h"
#include "math/parallel.h"

namespace {

struct plan {
    std::int64_t N, n, c, D;
};

// range(0): the cores in use (0 for all of them).
void accurate_pa(benchmark::State& state, plan p) {
    tamrel::limit_cores(static_cast<unsigned>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(tamrel::hypergeometric_tails(p.N, p.D, p.n, p.c));
    tamrel::limit_cores(0);
}

}  // namespace

BENCHMARK_CAPTURE(accurate_pa, N500_n100_c0_D25, plan{500, 100, 0, 25})->Arg(1);
BENCHMARK_CAPTURE(accurate_pa, N1e6_n1e4_c100_D1e4, plan{1000000, 10000, 100, 10000})->Arg(1);
BENCHMARK_CAPTURE(accurate_pa, N2e9_n1e6_c5e5_D1e9, plan{2000000000, 1000000, 500000, 1000000000})->Arg(1);
BENCHMARK_CAPTURE(accurate_pa, N2e9_n1e9_c5e8_D1e9, plan{2000000000, 1000000000, 500000000, 1000000000})
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(accurate_pa, N2e9_n1e9_c999999999_D1e9, plan{2000000000, 1000000000, 999999999, 1000000000})
    ->Arg(1)
    ->Arg(2);
