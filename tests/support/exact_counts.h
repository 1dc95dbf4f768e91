// Exact whole numbers for the tests' independent references.
#pragma once

#include <gmpxx.h>

namespace tamrel::testing {

// C(m, k) exactly; 0 where k < 0, m < 0 or k > m.
inline mpz_class choose(long m, long k) {
    mpz_class out;
    if (k < 0 || m < 0 || k > m) return out;
    mpz_bin_uiui(out.get_mpz_t(), static_cast<unsigned long>(m), static_cast<unsigned long>(k));
    return out;
}

}  // namespace tamrel::testing
