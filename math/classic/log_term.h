// Inside the sampling mathematics: the logarithm of one hypergeometric term as
// hypergeometric_term forms it, split so that a sum over x can compute the five
// x-independent ln k! values once. Same steps, same order, same bits.
#pragma once

#include <cstdint>

#include "math/classic/oc_math.h"

namespace tamrel {

// The ln k! values of a plan (N, D, n) that do not depend on x.
struct plan_logs {
    std::int64_t N, D, n;
    double ln_n;     // L(n + 1)
    double ln_N;     // L(N + 1)
    double ln_N_n;   // L(N - n + 1)
    double ln_N_D;   // L(N - D + 1)
    double ln_D;     // L(D + 1)
    bool pair_low;   // N - D - n = 0: L(N - D - n + x + 1) is L(x + 1)
    bool pair_high;  // D = n: L(D - x + 1) is L(n - x + 1)
};

plan_logs logs_of_plan(std::int32_t N, std::int32_t D, std::int32_t n);

// s such that the term is exp(s), for max(0, n - (N - D)) <= x <= min(n, D) and
// none of the special cases of hypergeometric_term.
double log_term(const plan_logs& plan, std::int64_t x);

// ln k! as log_term takes it: the argument is k + 1.
double ln_factorial_of(std::int64_t k_plus_1);

// The nine steps, from the four x-dependent values; inline, since a long sum
// takes them once a term: s ± L formed with a 64-bit significand, and s
// rounded to double after each step, in this fixed order.
inline double log_term_from(const plan_logs& plan, double ln_x, double ln_rest, double ln_n_x, double ln_D_x) {
    auto minus = [](double s, double L) { return static_cast<double>(extended{s} - extended{L}); };
    auto plus = [](double s, double L) { return static_cast<double>(extended{s} + extended{L}); };
    double s = plan.ln_n;
    s = minus(s, ln_rest);
    s = minus(s, ln_x);
    s = minus(s, ln_n_x);
    s = minus(s, ln_D_x);
    s = minus(s, plan.ln_N);
    s = plus(s, plan.ln_N_n);
    s = plus(s, plan.ln_N_D);
    s = plus(s, plan.ln_D);
    return s;
}

}  // namespace tamrel
