// Double and multiple plans: the law of the path against exact rationals from
// every path of counts, the single plan's bits, the measures against a scan
// over every D, and the double-plan design against every plan of its family.
#include <gtest/gtest.h>
#include <gmpxx.h>

#include <array>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "math/classic/oc_math.h"
#include "models/multiple_plan.h"
#include "results/plan_notation.h"
#include "support/exact_counts.h"

namespace tamrel {
namespace {

using testing::choose;

// Every path (d_1, ..., d_k) of the counts found at each stage, with its exact
// probability: the product over the stages of C(D - s, d) C(N - m - D + s,
// n - d) / C(N - m, n), s and m what the earlier stages found and sampled.
struct exact_measures {
    mpq_class Pa, ASN, AOQ_numerator, ATI;  // AOQ = p * AOQ_numerator / N
};

exact_measures by_every_path(const multiple_plan& plan, long D) {
    exact_measures out{0, 0, 0, 0};
    const long N = plan.N;
    std::function<void(std::size_t, long, long, const mpq_class&)> walk = [&](std::size_t i, long s, long m,
                                                                               const mpq_class& p) {
        const plan_stage& stage = plan.stages[i];
        out.ASN += p * stage.n;
        for (long d = 0; d <= stage.n; ++d) {
            const mpz_class ways = choose(D - s, d) * choose(N - m - (D - s), stage.n - d);
            if (ways == 0) continue;
            mpq_class q(ways, choose(N - m, stage.n));
            q.canonicalize();
            q *= p;
            const long count = s + d, sampled = m + stage.n;
            if (count <= stage.accept) {
                out.Pa += q;
                out.AOQ_numerator += q * (N - sampled);
                out.ATI += q * sampled;
            } else if (count >= stage.reject) {
                out.ATI += q * N;
            } else {
                walk(i + 1, count, sampled, q);
            }
        }
    };
    walk(0, 0, 0, mpq_class(1));
    return out;
}

// |value - exact| in exact arithmetic (mpq's get_d truncates), within the
// bound and within 1e-13 of exact.
void expect_near_exact(double value, double bound, const mpq_class& exact, const std::string& where) {
    const mpq_class off = abs(mpq_class(value) - exact);
    EXPECT_LE(off, mpq_class(bound)) << where << ": off by " << off.get_d() << ", bound " << bound;
    EXPECT_LE(off, mpq_class(1e-13) * exact) << where << ": off by " << off.get_d();
}

std::string where_of(const multiple_plan& plan, long D) { return plan_text(plan) + " D=" + std::to_string(D); }

// Plan: every double plan of its own on lots up to 12 items (the rejection
// number at most n1 + 1, the second acceptance number at most what both
// samples can find), at every D: Pa within its bound and 1e-13 of the exact
// value, ASN, AOQ and ATI within 1e-13.
TEST(MultiplePlan, EveryDoublePlanOfSmallLotsAgainstEveryPath) {
    long plans = 0;
    for (std::int32_t N = 3; N <= 12; ++N) {
        for (std::int32_t n1 = 1; n1 <= N - 2; ++n1) {
            for (std::int32_t n2 = 1; n1 + n2 <= N - 1; ++n2) {
                for (std::int32_t a1 = no_acceptance; a1 <= n1 - 1; ++a1) {
                    for (std::int32_t r1 = std::max(1, a1 + 2); r1 <= n1 + 1; ++r1) {
                        for (std::int32_t a2 = std::max(0, a1); a2 <= n1 + n2 - 1; ++a2) {
                            if (a2 + 1 < r1) continue;  // the rejection numbers never fall
                            const multiple_plan plan{N, {{n1, a1, r1}, {n2, a2, a2 + 1}}};
                            ASSERT_EQ(plan_problem(plan), "") << plan_text(plan);
                            ++plans;
                            for (std::int32_t D = 0; D <= N; ++D) {
                                const multiple_oc oc = multiple_plan_oc(plan, D);
                                const exact_measures exact = by_every_path(plan, D);
                                const std::string where = where_of(plan, D);
                                expect_near_exact(oc.Pa, oc.Pa_error, exact.Pa, where);
                                expect_near_exact(oc.reject, oc.reject_error, 1 - exact.Pa, where);
                                EXPECT_NEAR(oc.ASN, exact.ASN.get_d(), 1e-13 * exact.ASN.get_d()) << where;
                                EXPECT_NEAR(oc.ATI, exact.ATI.get_d(), 1e-13 * exact.ATI.get_d()) << where;
                                const mpq_class aoq = mpq_class(D, N) * exact.AOQ_numerator / N;
                                EXPECT_NEAR(oc.AOQ, aoq.get_d(), 1e-13 * aoq.get_d() + 1e-300) << where;
                            }
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(plans, 5000);
}

// Plan: plans of three to seven stages, random, on lots up to 300, the same way.
TEST(MultiplePlan, SampledMultiplePlansAgainstEveryPath) {
    std::mt19937_64 random(20261224);
    int checked = 0;
    while (checked < 300) {
        const auto N = static_cast<std::int32_t>(std::uniform_int_distribution<int>(10, 300)(random));
        const int k = std::uniform_int_distribution<int>(3, 7)(random);
        multiple_plan plan{N, {}};
        std::int32_t left = N - 1, accept = no_acceptance, reject = 1;
        for (int i = 0; i < k; ++i) {
            const std::int32_t n = std::uniform_int_distribution<std::int32_t>(1, std::max(1, left / (k - i) / 2))(random);
            left -= n;
            accept = std::uniform_int_distribution<std::int32_t>(accept, accept + 2)(random);
            reject = std::max(reject, accept + 2);
            reject = std::uniform_int_distribution<std::int32_t>(reject, reject + 2)(random);
            plan.stages.push_back({n, accept, reject});
        }
        plan.stages.back().accept = std::max(0, plan.stages.back().accept);
        plan.stages.back().reject = plan.stages.back().accept + 1;
        if (!plan_problem(plan).empty()) continue;
        ++checked;
        for (const std::int32_t D : {1, N / 20 + 1, N / 7, N / 3, N - 1}) {
            const multiple_oc oc = multiple_plan_oc(plan, D);
            const exact_measures exact = by_every_path(plan, D);
            const std::string where = where_of(plan, D);
            expect_near_exact(oc.Pa, oc.Pa_error, exact.Pa, where);
            EXPECT_NEAR(oc.ASN, exact.ASN.get_d(), 1e-13 * exact.ASN.get_d()) << where;
            EXPECT_NEAR(oc.ATI, exact.ATI.get_d(), 1e-13 * exact.ATI.get_d()) << where;
        }
    }
}

// Plan: the worked lot of 80 items with 4 nonconforming and the plan 20/1/4,
// 10/3. The second sample comes from the 60 items left: Pa = 0.984323 (exact
// rationals, above). Drawn from the whole lot instead, as a course module did,
// it would be 0.962993: not what the lot gives.
TEST(MultiplePlan, TheSecondSampleComesFromWhatIsLeft) {
    multiple_plan plan;
    ASSERT_EQ(read_plan_text("80,20/1/4,10/3", plan), "");
    const multiple_oc oc = multiple_plan_oc(plan, 4);
    EXPECT_NEAR(oc.Pa, 0.984323, 5e-7);
    EXPECT_GT(std::fabs(oc.Pa - 0.962993), 0.02);
    EXPECT_NEAR(oc.Pa, by_every_path(plan, 4).Pa.get_d(), 1e-15);
}

// Plan: a first stage that decides every lot (r1 = a1 + 1) is the single plan,
// bit for bit, whatever follows.
TEST(MultiplePlan, AFirstStageThatDecidesIsTheSinglePlan) {
    const struct {
        std::int32_t N, n, c, D;
    } cases[] = {{500, 100, 0, 25}, {2000, 108, 3, 60}, {1000000, 1000, 10, 12345}, {2000000000, 1000000, 500, 999999}};
    for (const auto& c : cases) {
        const multiple_plan plan{c.N, {{c.n, c.c, c.c + 1}, {c.n, c.c + 2, c.c + 3}}};
        const sampling_plan single{c.N, c.n, c.c};
        const multiple_oc oc = multiple_plan_oc(plan, c.D);
        const tail_pair tails = plan_tails(single, c.D);
        EXPECT_EQ(oc.Pa, tails.accept) << c.N;
        EXPECT_EQ(oc.reject, tails.reject) << c.N;
        EXPECT_EQ(oc.ASN, c.n) << c.N;
        EXPECT_EQ(oc.AOQ, average_outgoing_quality(single, c.D, tails.accept)) << c.N;
        EXPECT_EQ(oc.ATI, average_total_inspection(single, tails)) << c.N;
    }
}

// Plan: the AOQL and the largest ASN against a scan over every D, on small
// lots and on one of 20,000 items.
TEST(MultiplePlan, AoqlAndLargestAsnOverEveryD) {
    for (const char* text : {"60,5/0/2,5/1", "200,20/#/2,20/0/3,20/2", "2000,80/1/3,80/4/5", "20000,200/2/6,400/7/8",
                             "500,10/0/3,10/1/4,10/2/5,10/5"}) {
        multiple_plan plan;
        ASSERT_EQ(read_plan_text(text, plan), "") << text;
        std::int32_t aoql_D = 1, asn_D = 1;
        double aoql = -1, asn = -1;
        for (std::int32_t D = 1; D <= plan.N - 1; ++D) {
            const multiple_oc oc = multiple_plan_oc(plan, D);
            if (oc.AOQ > aoql) aoql = oc.AOQ, aoql_D = D;
            if (oc.ASN > asn) asn = oc.ASN, asn_D = D;
        }
        const multiple_extremes found = multiple_plan_extremes(plan);
        EXPECT_EQ(found.aoql_D, aoql_D) << text;
        EXPECT_EQ(found.at_aoql.AOQ, aoql) << text;
        EXPECT_EQ(found.asn_D, asn_D) << text;
        EXPECT_EQ(found.largest_ASN, asn) << text;
    }
}

// Plan: the design against every plan of its own in the family, for every
// lot up to 60 items (points at about 5 % and 25 %, both ratios in turn) and
// a few other pairs of points; decisions as the design takes them (exact on
// these lots).
TEST(MultiplePlan, DoubleDesignAgainstItsWholeFamily) {
    struct design_case {
        std::int32_t N, D_aql, D_ltpd, ratio;
    };
    std::vector<design_case> cases{{12, 1, 5, 1}, {20, 1, 6, 1}, {25, 2, 9, 1}, {30, 1, 8, 2}, {40, 1, 6, 2}, {60, 2, 12, 1}};
    for (std::int32_t N = 4; N <= 60; ++N) cases.push_back({N, std::max(1, N / 20), std::max(2, N / 4), 1 + N % 2});
    const probability_level at_least = complement_level(fraction_level(5, 100)), beta = fraction_level(10, 100);
    for (const auto& c : cases) {
        const double_design found = design_double(c.N, c.D_aql, c.D_ltpd, at_least, beta, c.ratio);
        // No test of this many items meets both points, so neither does any
        // double plan whose samples hold no more.
        const std::int32_t too_few = largest_sample_without_a_plan(c.N, c.D_aql, c.D_ltpd, at_least, beta);
        bool any = false;
        double best = INFINITY;
        std::vector<std::int32_t> best_numbers;
        for (std::int32_t n1 = 1; (1 + c.ratio) * n1 <= c.N - 1; ++n1) {
            for (std::int32_t a2 = 1; a2 <= (1 + c.ratio) * n1; ++a2) {
                for (std::int32_t a1 = 0; a1 < a2; ++a1) {
                    for (std::int32_t r1 = a1 + 2; r1 <= std::min(a2 + 1, n1 + 1); ++r1) {
                        const multiple_plan plan{c.N, {{n1, a1, r1}, {c.ratio * n1, a2, a2 + 1}}};
                        const multiple_oc aql = multiple_plan_oc(plan, c.D_aql), ltpd = multiple_plan_oc(plan, c.D_ltpd);
                        if (below(compare_multiple_accept(plan, c.D_aql, aql, at_least))) continue;
                        if (above(compare_multiple_accept(plan, c.D_ltpd, ltpd, beta))) continue;
                        EXPECT_GT((1 + c.ratio) * n1, too_few) << plan_text(plan);
                        // The order of the design: ASN, then n1, a2, r1, a1.
                        const std::vector<std::int32_t> numbers{n1, a2, r1, a1};
                        if (!any || aql.ASN < best || (aql.ASN == best && numbers < best_numbers)) {
                            any = true;
                            best = aql.ASN;
                            best_numbers = numbers;
                        }
                    }
                }
            }
        }
        const std::string where = std::to_string(c.N) + " " + std::to_string(c.D_aql) + " " + std::to_string(c.D_ltpd);
        ASSERT_EQ(found.found, any) << where;
        if (!any) continue;
        EXPECT_EQ(found.best.asn_at_aql, best) << where;
        const std::vector<std::int32_t> got{found.best.plan.stages[0].n, found.best.plan.stages[1].accept,
                                            found.best.plan.stages[0].reject, found.best.plan.stages[0].accept};
        EXPECT_EQ(got, best_numbers) << where;
    }
}

// Plan: on larger lots, no plan of the family drawn at random beats the
// design's (only plans with n1 up to its ASN can: the ASN is at least n1).
TEST(MultiplePlan, DoubleDesignOnLargerLotsAgainstRandomPlans) {
    const probability_level at_least = complement_level(fraction_level(5, 100)), beta = fraction_level(10, 100);
    std::mt19937_64 random(7);
    for (const auto& [N, D_aql, D_ltpd, ratio] : {std::array<std::int32_t, 4>{2000, 20, 120, 1}, {500, 5, 40, 2},
                                                  {10000, 50, 250, 1}}) {
        const double_design found = design_double(N, D_aql, D_ltpd, at_least, beta, ratio);
        ASSERT_TRUE(found.found) << N;
        const auto most_n1 = static_cast<std::int32_t>(found.best.asn_at_aql);
        for (int i = 0; i < 4000; ++i) {
            const std::int32_t n1 = std::uniform_int_distribution<std::int32_t>(1, most_n1)(random);
            const std::int32_t a2 = std::uniform_int_distribution<std::int32_t>(1, std::min(3 * 16, (1 + ratio) * n1))(random);
            const std::int32_t a1 = std::uniform_int_distribution<std::int32_t>(0, a2 - 1)(random);
            const std::int32_t r1 =
                std::uniform_int_distribution<std::int32_t>(a1 + 2, std::max(a1 + 2, std::min(a2 + 1, n1 + 1)))(random);
            const multiple_plan plan{N, {{n1, a1, r1}, {ratio * n1, a2, a2 + 1}}};
            const multiple_oc aql = multiple_plan_oc(plan, D_aql);
            if (aql.ASN >= found.best.asn_at_aql) continue;
            const bool meets = meets_at_least(compare_multiple_accept(plan, D_aql, aql, at_least)) &&
                               meets_at_most(compare_multiple_accept(plan, D_ltpd, multiple_plan_oc(plan, D_ltpd), beta));
            EXPECT_FALSE(meets) << plan_text(plan) << " ASN " << aql.ASN;
        }
    }
}

// Plan: the design with the bounds that leave out pairs (r1, a2) and spans of
// n1 against the plain walk over every triple and n1, on random lots of 50 to
// 3,000 items and points two to five times apart, both ratios: the same plan
// and the same rows, plan for plan.
TEST(MultiplePlan, DoubleDesignByTheBoundsAsThePlainWalk) {
    std::mt19937_64 random(43);
    std::uniform_real_distribution<double> unit(0, 1);
    int compared = 0;
    for (int trial = 0; trial < 30; ++trial) {
        const auto N = static_cast<std::int32_t>(std::exp(std::log(50.0) + unit(random) * std::log(60.0)));
        const double aql = std::exp(std::log(0.002) + unit(random) * std::log(50.0));
        const double ltpd = std::min(0.9, aql * (2 + 3 * unit(random)));
        const std::int32_t D_aql = settle_fraction(N, aql).D, D_ltpd = settle_fraction(N, ltpd).D;
        if (D_aql == D_ltpd) continue;
        const std::int32_t ratio = 1 + trial % 2;
        const probability_level at_least = complement_level(fraction_level(trial % 3 ? 5 : 1, 100));
        const probability_level beta = fraction_level(trial % 4 ? 10 : 5, 100);
        const double_law law{
            [=](const multiple_plan& plan, bool at_ltpd) { return multiple_plan_oc(plan, at_ltpd ? D_ltpd : D_aql); },
            [=](const multiple_plan& plan, bool at_ltpd, const multiple_oc& at, const probability_level& level) {
                return compare_multiple_accept(plan, at_ltpd ? D_ltpd : D_aql, at, level);
            },
            N, (N - 1) / (1 + ratio), largest_sample_without_a_plan(N, D_aql, D_ltpd, at_least, beta)};
        const double_design want = design_double(law, at_least, beta, ratio, {}, false);
        const double_design got = design_double(law, at_least, beta, ratio, {}, true);
        const std::string what = std::to_string(N) + " " + std::to_string(D_aql) + " " + std::to_string(D_ltpd);
        ASSERT_EQ(got.found, want.found) << what;
        if (!got.found) continue;
        ++compared;
        EXPECT_EQ(plan_text(got.best.plan), plan_text(want.best.plan)) << what;
        EXPECT_EQ(got.best.asn_at_aql, want.best.asn_at_aql) << what;
        ASSERT_GE(got.by_asn.size(), std::min(want.by_asn.size(), rows_kept)) << what;
        for (std::size_t i = 0; i < std::min(want.by_asn.size(), rows_kept); ++i) {
            EXPECT_EQ(plan_text(got.by_asn[i].plan), plan_text(want.by_asn[i].plan)) << what << " row " << i;
            EXPECT_EQ(got.by_asn[i].at_ltpd.Pa, want.by_asn[i].at_ltpd.Pa) << what << " row " << i;
        }
        EXPECT_LE(got.plans_tried, want.plans_tried) << what;
    }
    EXPECT_GT(compared, 20);
}

// Plan: what is not a plan says what is wrong.
TEST(MultiplePlan, MalformedPlansNameTheirFault) {
    const struct {
        const char* text;
        const char* problem;
    } cases[] = {
        {"2000,80/3/3,80/4/5", "stage 1: the acceptance number must lie below the rejection number"},
        {"2000,80/2/4,80/1/2", "stage 2: the acceptance number falls"},
        {"2000,80/1/5,80/3/4", "stage 2: the rejection number falls"},
        {"200,100/1/3,100/4", "the samples add up to 200, N or more"},
        {"2000,1/#/2,1/0/3,1/1/4,1/2/5,1/3/6,1/4/7,1/5/8,1/6", "has more than 7 stages"},
        {"2000,80/1/3,80/#", "the last stage needs an acceptance number"},
        {"2000,80/1/3,80/4/6", "the last stage decides every lot: its rejection number must be its acceptance number + 1 = 5"},
        // (So the last stage of 20/#/2, 20/0/3, 20/1/3 is refused: a count of 2
        // there would be neither accepted nor rejected.)
        {"500,20/#/2,20/0/3,20/1/3", "the last stage decides every lot: its rejection number must be its acceptance number + 1 = 2"},
        {"2000,80/1,80/4", "stage 1: needs n/a/r (the last stage n/a or n/a/r)"},
        {"2000,0/1/3,80/4", "stage 1: the sample must have at least 1 item"},
        {"2000,80/x/3,80/4", "stage 1: the acceptance number is not a whole number or #"},
        {"2000,80/#/0,80/4", "stage 1: a rejection number of 0 rejects every lot"},
        {"1,1,0", "N must be from 2 to 2,000,000,000"},
        {"500,100", "needs N,n,c or N,n1/a1/r1,n2/a2/r2,..."},
        {"500,500,0", "n must be from 1 to N - 1"},
        // Numbers past 32 bits are refused as typed, not wrapped into a
        // plausible count (-4294967295 was n1 = 1, 4294967297 was a1 = 1, the
        // largest 64-bit number was # and, as a last a, an overflow).
        {"1000,-4294967295/0/2,10/1", "stage 1: the sample must have at least 1 item"},
        {"100,10/4294967297/3,10/5", "stage 1: a count beyond the lot"},
        {"1000,10/9223372036854775807/5,10/6", "stage 1: a count beyond the lot"},
        {"100,10/9223372036854775807", "stage 1: a count beyond the lot"},
        {"1000,10/2147483648", "stage 1: a count beyond the lot"},
        {"1000,10/5/-4294967290,10/6", "stage 1: a negative rejection number"},
        // An acceptance number that accepts every lot reaching its stage: one
        // stage as the N,n,c form says it, more by the items sampled so far.
        {"1000,10/50", "c must be from 0 to n - 1"},
        {"1000,10/10", "c must be from 0 to n - 1"},
        {"1000,10/#/12,10/20", "stage 2: the acceptance number must be below the 20 items sampled up to it"},
    };
    for (const auto& c : cases) {
        multiple_plan plan;
        EXPECT_EQ(read_plan_text(c.text, plan), c.problem) << c.text;
    }
    multiple_plan plan;
    EXPECT_EQ(read_plan_text("500,20/#/2,20/0/3,20/2/3", plan), "");
    EXPECT_EQ(plan_text(plan), "500,20/#/2,20/0/3,20/2");
    EXPECT_EQ(read_plan_text("500,100,0", plan), "");
    EXPECT_EQ(plan_text(plan), "500,100,0");
}

}  // namespace
}  // namespace tamrel
