// The normal law's tails and quantile, and the noncentral t law's tails that
// the variables plans' Pa is, against independent values.
#include "math/accurate/normal_tails.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <tuple>

namespace tamrel {
namespace {

// Quantiles and tails from mpmath 1.3.0 at 30 digits, of the doubles p as
// given (-sqrt(2) erfinv(2p - 1), and for 1e-300 the root of ln ncdf(-z) =
// ln p; ln ncdf).
TEST(NormalTails, QuantilesAndTails) {
    struct quantile_case {
        double p;
        long double z;
    } const quantiles[] = {
        {0.5, 0.0L},
        {0.1, 1.28155156554460043533L},
        {0.05, 1.64485362695147268795L},
        {0.01, 2.32634787404084109308L},
        {1e-4, 3.71901648545568055229L},
        {1e-9, 5.99780701500768686145L},
        {1e-300, 37.0470962993611992365L},
        {0.95, -1.64485362695147228428L},
    };
    for (const auto& c : quantiles) {
        EXPECT_NEAR(static_cast<double>(upper_quantile(c.p)), static_cast<double>(c.z), 4e-16 * (1 + std::fabs(c.z)))
            << c.p;
        // And back: P(Z > z) = p to within the quantile's rounding.
        if (c.p != 0.5) {
            EXPECT_NEAR(static_cast<double>(normal_tails(upper_quantile(c.p)).upper), c.p, 1e-15 * c.p) << c.p;
        }
    }
    // ln P(Z <= z) far below the double range, from the same program:
    // ln ncdf(-200) = -20006.2172808981904.
    EXPECT_NEAR(static_cast<double>(log_normal_lower(-200).log_lower), -20006.21728089819, 1e-10);
    EXPECT_NEAR(static_cast<double>(log_normal_lower(-30).log_lower), -454.321243956343197, 1e-11);
}

// P(T > x) and P(T <= x) for the k-method's T: the plan (n, k) at p has
// nu = n - 1, delta = sqrt(n) z_p, x = k sqrt(n). Values from mpmath 1.3.0 at
// 26 digits, each tail integrated as itself over the law of s
// (tests/support/noncentral_t_reference.py); the comments give delta, up to
// 1,897, far beyond the 37.6 where the usual series stop.
TEST(NoncentralT, AgainstHighPrecisionValues) {
    struct t_case {
        std::int64_t n;
        double k, p;
        double upper, lower;
    } const cases[] = {
        {762, 3.558743, 0.0001, 0.94942513273498679371, 0.050574867265013206293},   // delta 102.7
        {763, 3.5583, 0.0001, 0.95001542988749756929, 0.04998457011250243071},      // delta 102.7
        {763, 3.5583, 0.0003, 0.099888669036993292041, 0.90011133096300670796},     // delta 94.8
        {55, 1.95, 0.01, 0.95106536291026606883, 0.048934637089733931171},          // delta 17.3
        {55, 1.95, 0.05, 0.098660332775196031541, 0.90133966722480396846},          // delta 12.2
        {2, 1.0, 0.1, 0.71201524021041223907, 0.28798475978958776093},              // delta 1.8
        {3, 2.5, 0.01, 0.56530841044968947024, 0.43469158955031052976},             // delta 4.0
        {5, -1.0, 0.3, 0.996517584828997477, 0.0034824151710025229982},             // delta 1.2
        {100000, 5.99, 1e-09, 0.71518427395444565202, 0.28481572604555434798},      // delta 1896.7
        {100000, 6.05, 1e-09, 0.000084874808918912585367, 0.99991512519108108741},  // delta 1896.7
        {10000, 3.7, 0.0001, 0.75261269243871101396, 0.24738730756128898604},       // delta 371.9
        {1000, 1.5, 0.5, 2.211008268034362137e-258, 1.0},                           // delta 0
        {40000, 2.0, 0.02, 0.99999999971013843788, 2.898615621212169983e-10},       // delta 410.7
        {20, 4.0, 0.0001, 0.37709244060630045121, 0.62290755939369954879},          // delta 16.6
    };
    for (const auto& c : cases) {
        const extended root_n = std::sqrt(static_cast<extended>(c.n));
        const t_tails t = noncentral_t_tails(c.n - 1, root_n * upper_quantile(c.p), c.k * root_n);
        for (const auto& [got, error, want, name] :
             {std::tuple{t.upper, t.upper_error, c.upper, "upper"}, {t.lower, t.lower_error, c.lower, "lower"}}) {
            EXPECT_LE(std::fabs(got - want), 1e-13 * want) << c.n << " " << c.k << " " << c.p << " " << name;
            EXPECT_LE(std::fabs(got - want), error) << c.n << " " << c.k << " " << c.p << " " << name;
            EXPECT_LE(error, 1e-12 * want + 1e-300) << name;
        }
    }
}

// Student's law (delta = 0) in closed form: one degree of freedom, P(T > x)
// = 1/2 - atan(x) / pi; two, 1/2 - x / (2 sqrt(2 + x^2)); in both tails.
TEST(NoncentralT, CentralLawInClosedForm) {
    for (const double x : {-30.0, -3.0, -0.5, 0.25, 1.0, 4.0, 1e3}) {
        const long double pi = 3.14159265358979323846264338327950288L;
        const long double one = 0.5L - std::atan(static_cast<long double>(x)) / pi;
        const long double two = 0.5L - x / (2 * std::sqrt(2 + static_cast<long double>(x) * x));
        for (const auto& [nu, upper] : {std::pair{1, one}, {2, two}}) {
            const t_tails t = noncentral_t_tails(nu, 0, x);
            const long double lower = 1 - upper;
            EXPECT_NEAR(t.upper, static_cast<double>(upper), 1e-13 * static_cast<double>(upper)) << nu << " " << x;
            EXPECT_NEAR(t.lower, static_cast<double>(lower), 1e-13 * static_cast<double>(lower)) << nu << " " << x;
        }
    }
}

// Random cases over the whole range (n from 2 to 100,000, p from 1e-9 to
// 0.5, k so that both tails run from near 0 to near 1), each tail to 1e-12
// of itself and within its bound. The values: the reference script above,
// `python3 tests/support/noncentral_t_reference.py 20000 1000` (mpmath at 26
// digits, each tail integrated as itself; none of the 20,000 left out).
TEST(NoncentralT, RandomCasesAgainstTheReference) {
    std::ifstream in(TAMREL_SOURCE_DIR "/tests/data/noncentral_t_reference.csv");
    ASSERT_TRUE(in) << "the reference file";
    std::string line;
    std::getline(in, line);
    std::int64_t count = 0, beyond_bound = 0;
    double worst = 0;
    std::string worst_case;
    while (std::getline(in, line)) {
        std::int64_t n = 0;
        double k = 0, p = 0;
        long double upper = 0, lower = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "%ld,%lf,%lf,%Lf,%Lf", &n, &k, &p, &upper, &lower), 5) << line;
        const extended root_n = std::sqrt(static_cast<extended>(n));
        const t_tails t = noncentral_t_tails(n - 1, root_n * upper_quantile(p), k * root_n);
        for (const auto& [got, error, want] : {std::tuple{t.upper, t.upper_error, static_cast<double>(upper)},
                                               {t.lower, t.lower_error, static_cast<double>(lower)}}) {
            if (std::fabs(got - want) > error) ++beyond_bound;
            if (want >= 1e-300 && std::fabs(got - want) / want > worst) {
                worst = std::fabs(got - want) / want;
                worst_case = line;
            }
        }
        ++count;
    }
    EXPECT_GE(count, 20'000);
    EXPECT_EQ(beyond_bound, 0);
    EXPECT_LE(worst, 1e-12) << worst_case;
    std::cout << count << " cases, worst relative error " << worst << " at " << worst_case << "\n";
}

}  // namespace
}  // namespace tamrel
