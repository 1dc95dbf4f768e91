// Time of double and multiple plans: the measures that assess prints (one
// point each, the AOQL and the largest ASN), a curve's worth of points of a
// large double plan, and the double-plan design.
#include <benchmark/benchmark.h>

#include <string>

#include "models/multiple_plan.h"
#include "math/parallel.h"
#include "results/plan_notation.h"

namespace {

tamrel::multiple_plan plan_from(const char* text) {
    tamrel::multiple_plan plan;
    tamrel::read_plan_text(text, plan);
    return plan;
}

// Pa, ASN, AOQ and ATI at the AQL and the LTPD, then the AOQL and largest ASN.
void assess_measures(benchmark::State& state, const char* text, double aql, double ltpd) {
    const tamrel::multiple_plan plan = plan_from(text);
    const std::int32_t D_aql = tamrel::settle_fraction(plan.N, aql).D, D_ltpd = tamrel::settle_fraction(plan.N, ltpd).D;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tamrel::multiple_plan_oc(plan, D_aql));
        benchmark::DoNotOptimize(tamrel::multiple_plan_oc(plan, D_ltpd));
        benchmark::DoNotOptimize(tamrel::multiple_plan_extremes(plan));
    }
}

// 201 points spread over the curve, on the cores in use (range(0); 0: all).
void curve_points(benchmark::State& state, const char* text, std::int32_t last_D) {
    const tamrel::multiple_plan plan = plan_from(text);
    tamrel::limit_cores(static_cast<unsigned>(state.range(0)));
    std::vector<double> Pa(201);
    for (auto _ : state) {
        tamrel::parallel_for(Pa.size(), [&](std::size_t i) {
            Pa[i] = tamrel::multiple_plan_oc(plan, static_cast<std::int32_t>(1 + std::int64_t{last_D - 1} * i / 200)).Pa;
        });
        benchmark::DoNotOptimize(Pa.data());
    }
    tamrel::limit_cores(0);
}

void design_double(benchmark::State& state, std::int32_t N, double aql, double ltpd) {
    const std::int32_t D_aql = tamrel::settle_fraction(N, aql).D, D_ltpd = tamrel::settle_fraction(N, ltpd).D;
    const tamrel::probability_level at_least = tamrel::fraction_level(95, 100), beta = tamrel::fraction_level(10, 100);
    for (auto _ : state) benchmark::DoNotOptimize(tamrel::design_double(N, D_aql, D_ltpd, at_least, beta, 1));
}

}  // namespace

BENCHMARK_CAPTURE(assess_measures, double_N2000, "2000,80/1/3,80/4/5", 0.01, 0.06)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(assess_measures, seven_stages_N10000,
                  "10000,50/#/4,50/1/6,50/3/8,50/5/10,50/7/11,50/10/12,50/13/14", 0.01, 0.05)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(curve_points, double_N2e9_201_points, "2000000000,100000/100/200,100000/300", 3574205)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(design_double, N2000, 2000, 0.01, 0.06)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(design_double, N1e6, 1000000, 0.001, 0.005)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(design_double, N2e9_aql_0_1pc_ltpd_0_2pc, 2000000000, 0.001, 0.002)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(design_double, N2e9_aql_1pc_ltpd_1_5pc, 2000000000, 0.01, 0.015)->Unit(benchmark::kMillisecond);
