// Pa at large lots against values computed independently of Tamrel's method:
// the truth, not the code compared with itself.
//
// The reference values come from a separate program (not part of the project)
// in 113-bit quadruple precision: ln P(X = x) at one x from libquadmath's
// lgammaq, the other terms by the exact ratio
// P(x + 1) / P(x) = (D - x)(n - x) / ((x + 1)(N - D - n + x + 1)), summed until a
// term falls below 1e-40 of the sum; it agrees with exact rational sums to
// 30 digits wherever those could be formed (N up to 100,000). 20 decimals are
// kept here.
//
// Tamrel's Pa is a fixed method (a ten-digit Lanczos series in double precision,
// exp of a difference of nine ln k! values near 4e10 at the largest lots), so
// its error grows with N, about as 1e-14 · N. The same program measured it on
// random plans with Pa between 0.001 and 0.999 (N log-uniform in each range;
// n, D log-uniform; c within three standard deviations of the mean):
//
//   N                 plans   worst |Pa - exact|   printed last digit differs
//   2 ... 1e6        20,000   5.7e-9               7 (about 1 in 2,900)
//   1e6 ... 1e7       6,000   8.6e-8               none
//   1e7 ... 1e8       6,000   9.1e-7               48 (about 1 in 125)
//   1e8 ... 1e9       6,000   9.7e-6               358 (about 1 in 17)
//   1e9 ... 2e9       6,000   2.2e-5               1,369 (about 1 in 4.4)
//
// "Differs" compares the dialogue's five-decimal text with the exact value
// rounded to five decimals; where they differ it is always by one unit of the
// last digit. The bound asserted below, 1e-8 + 2.5e-14 · N, holds every
// measurement with room to spare (1.2e-8 at N = 1e6, 5e-5 at N = 2e9).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "results/number_text.h"
#include "math/classic/oc_math.h"

namespace tamrel {
namespace {

double error_bound(std::int32_t N) { return 1e-8 + 2.5e-14 * N; }

TEST(PaReference, WithinTheMethodsBoundAtLargeLots) {
    struct reference_case {
        std::int32_t N, D, n, c;
        long double Pa;  // the independent value
    } const cases[] = {
        {1000000, 10000, 1000, 10, 0.58304144275291915335L},
        {1000000, 500000, 1000, 500, 0.51261882007420289764L},
        {1000000, 999999, 500000, 499999, 0.5L},  // the one good item is in the sample: n / N
        {1000000, 50000, 100, 2, 0.11825062846466219526L},
        {10000000, 100000, 20000, 190, 0.25157903486007290253L},
        {10000000, 9990000, 693, 692, 0.50011176426885676024L},  // c = n - 1, D near N
        {100000000, 1000000, 500, 3, 0.26361488767287416234L},
        {100000000, 30000000, 5000000, 1500500, 0.69187488435064538917L},
        {1000000000, 1000000, 2000000, 2000, 0.50594671310890699312L},
        {1000000000, 999999999, 300000000, 299999999, 0.3L},  // D = N - 1, c = n - 1: n / N
        {2000000000, 1000000000, 1000000, 500000, 0.50039904195362743650L},
        {2000000000, 20000, 100000, 0, 0.36786840463492039893L},
        {2000000000, 1999999999, 1000000000, 999999999, 0.5L},  // D = N - 1, c = n - 1: n / N
        {2000000000, 1999000000, 1386, 1385, 0.50001318346775119799L},
        {2000000000, 200000000, 5000000, 499000, 0.06783966832485474331L},
        {2000000000, 1000000000, 1000000000, 500000000, 0.50001784124115483725L},
        {2000000000, 100, 19000000, 0, 0.38498869525820475928L},
        {2000000000, 2000000, 2000, 0, 0.13519979012988411799L},
        {1500000000, 15000000, 300, 0, 0.04904087925994537640L},
        {2000000000, 1000000000, 20000, 9800, 0.00239033959945780192L},
    };
    for (const auto& c : cases) {
        const double Pa = acceptance_probability(c.N, c.D, c.n, c.c);
        EXPECT_LE(std::fabs(static_cast<long double>(Pa) - c.Pa), error_bound(c.N))
            << "(N, D, n, c) = (" << c.N << ", " << c.D << ", " << c.n << ", " << c.c << "): Pa " << Pa;
    }
}

// One of the measured cases where the printed digit is one unit off: the exact
// value 0.500013... reads 0.50001, the method gives 0.500016 and prints 0.50002.
TEST(PaReference, ALastDigitOneUnitOffAtTheLargestLots) {
    EXPECT_EQ(fraction_text(acceptance_probability(2000000000, 1999000000, 1386, 1385)), "0.50002");
}

}  // namespace
}  // namespace tamrel
