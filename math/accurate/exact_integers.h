// GMP's whole numbers as the exact decisions use them: one home for the
// binomial coefficient of the exact sums over counts. Included only by the
// files that compute exactly (GMP is theirs alone).
#pragma once

#include <gmpxx.h>

#include <cstdint>

namespace tamrel {

// C(m, k) exactly; 0 when k lies outside 0 ... m.
inline mpz_class exact_binomial(std::int64_t m, std::int64_t k) {
    mpz_class out;
    if (k < 0 || k > m) return out;
    mpz_bin_uiui(out.get_mpz_t(), static_cast<unsigned long>(m), static_cast<unsigned long>(k));
    return out;
}

}  // namespace tamrel
