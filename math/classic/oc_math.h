// Sampling mathematics of Tamrel: the operating-characteristic (OC) point of a
// single-sampling plan under sampling without replacement.
//
// Model: a population of N items holds D nonconforming ones; a sample of n items
// is drawn without replacement, and the lot is accepted when the sample holds at
// most c nonconforming items. X, the number of nonconforming items in the sample,
// is hypergeometric.
//
// Every function here is pure: no I/O, no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

namespace tamrel {

// Tamrel's numbers are those of arithmetic with a 64-bit significand, rounded
// to double at the places that each function names, so that every copy of the
// program gives the same bits. On x86-64 that type is long double (x87 extended).
using extended = long double;
static_assert(std::numeric_limits<extended>::digits == 64,
              "Tamrel's arithmetic needs a long double with a 64-bit significand");
// One rounding of extended to nearest: a relative error of at most 2^-64.
inline constexpr extended extended_unit = 0x1p-64L;
static_assert(std::numeric_limits<double>::is_iec559 && std::numeric_limits<double>::digits == 53,
              "Tamrel's results are IEEE double precision values");

// ln Γ(z) for z >= 1 by a six-term Lanczos series. Callers pass whole numbers
// k + 1, so the result is ln k!.
double log_gamma(double z);
// log_gamma of each of count whole numbers z[i] >= 1 into out[i]: the same bits.
void log_gamma_of_whole_numbers(const double* z, std::size_t count, double* out);

// P(X = x) for a sample of n from N items of which D are nonconforming.
// Exactly -1.0 for invalid arguments (a negative count or D > N), exactly 0.0
// for an impossible outcome and exactly 1.0 for a certain one.
// Range: every N of 32 bits, up to 2,147,483,647 (the counts inside are formed
// in 64 bits); the dialogue keeps N at most 2,000,000,000.
double hypergeometric_term(std::int32_t N, std::int32_t D, std::int32_t n, std::int32_t x);

struct settled_fraction {
    std::int32_t D;  // nonconforming items, 1 <= D <= N - 1
    double p;        // corrected fraction D / N
};

// The fraction D / N as the dialogue corrects p: one extended quotient,
// rounded to double.
double corrected_fraction(std::int32_t N, std::int32_t D);

// The whole number of nonconforming items that the fraction p gives in a
// population of N (2 <= N), and p corrected to D / N.
settled_fraction settle_fraction(std::int32_t N, double p);

// Pa = P(X <= c), the sum of hypergeometric_term(N, D, n, x) for x = 0 ... c in
// this order: a term above 1 counts as 1, each partial sum is rounded to
// extended and then to double, a term below 0 ends the sum, and Pa is capped
// at 1. The literal form computes every term; acceptance_probability gives the
// same bits at interactive speed for every plan in
// 2 <= N <= 2,000,000,000, 1 <= n <= N - 1, 0 <= c <= n - 1, 1 <= D <= N - 1
// (outside it, it is the literal form).
double acceptance_probability(std::int32_t N, std::int32_t D, std::int32_t n, std::int32_t c);
double acceptance_probability_literal(std::int32_t N, std::int32_t D, std::int32_t n, std::int32_t c);

// What one fast sum did: how many log-terms it evaluated (its cost; the
// searches included) and whether its shortcut failed its proof condition so
// that it summed again without it. Lets a test see a shortcut that has stopped
// working although the bits stay right.
struct sum_work {
    std::int64_t log_terms = 0;
    std::int64_t ln_factorials = 0;  // computed for long sums' terms (a shared one once)
    int fallbacks = 0;
};
double acceptance_probability(std::int32_t N, std::int32_t D, std::int32_t n, std::int32_t c, sum_work& work);

}  // namespace tamrel
