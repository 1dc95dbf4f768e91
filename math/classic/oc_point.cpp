// One point of the OC curve: D and the corrected p from the user's p, then
// Pa = P(X <= c) as the sum of the hypergeometric terms for x = 0 ... c.
//
// The sum is defined term by term: t(x) from hypergeometric_term, a term above 1
// counted as 1, Pa = t + Pa rounded once to extended and then to double, and Pa
// capped at 1 at the end. acceptance_probability gives exactly those bits while
// computing only the terms that can change them; each shortcut below says why
// it cannot.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "math/classic/log_term.h"
#include "math/classic/oc_math.h"
#include "math/parallel.h"
#include "math/search.h"

namespace tamrel {

settled_fraction settle_fraction(std::int32_t N, double p) {
    if (p > 1.0) p = 1.0;
    if (!(p >= 0.0)) p = 0.0;  // below zero; a NaN, which no answer yields, also lands here
    // N·p + 0.5 stays extended until it is cut to a whole number. A double sum
    // would decide some ties the other way: N = 10, p = 0.15 (a double a little
    // below 0.15) gives 1.4999999999999999445 + 0.5, just below 2, so D = 1; in
    // double arithmetic the product rounds to 1.5 and D would be 2.
    std::int32_t D = static_cast<std::int32_t>(extended{static_cast<double>(N)} * extended{p} + extended{0.5});
    if (D < 1) D = 1;
    if (D == N) D = N - 1;
    return {D, corrected_fraction(N, D)};
}

// The quotient of the two counts, rounded once to extended, then to double.
double corrected_fraction(std::int32_t N, std::int32_t D) { return static_cast<double>(extended(D) / extended(N)); }

namespace {

constexpr double ln_2 = 0.69314718055994530942;

// One step of the sum. Near N = 2e9 a term that is just below 1 can come out
// just above it from the last bits of the logarithms; stopping there would show
// Pa = 0.00000 for a plan that is accepted all but surely, so the term counts as
// the probability 1 that it stands for.
double add_term(double Pa, double t) {
    if (t > 1.0) t = 1.0;
    return static_cast<double>(extended{t} + extended{Pa});
}

// The series can carry a sum a few parts in 1e11 past 1; a probability never is.
double as_probability(double Pa) { return std::min(Pa, 1.0); }

}  // namespace

double acceptance_probability_literal(std::int32_t N, std::int32_t D, std::int32_t n, std::int32_t c) {
    double Pa = 0.0;
    for (std::int32_t x = 0; x <= c; ++x) {
        const double t = hypergeometric_term(N, D, n, x);
        if (t < 0.0) break;  // invalid arguments: nothing more to add
        Pa = add_term(Pa, t);
    }
    return as_probability(Pa);
}

namespace {

// |log_term(x) - ln P(X = x)| < log_term_error for every plan in range. The
// worst case from the roundings: each of the nine ln k! near k = 2e9 (about 4e10,
// where a double's ulp is 7.6e-6) carries the error of ln t times y (1 ulp of
// ln t ≈ 3.6e-15, times 2e9) and two roundings, about 1.5e-5, and each of the nine
// steps of s one more rounding of about 7.6e-6: 2e-4 at most. Measured: under
// 4e-5 (tests/acceptance_probability_test.cpp keeps checking it). The bound used is five times
// the worst case.
constexpr double log_term_error = 1e-3;

// Fewer candidate terms than this are summed one by one: the searches below
// cost about as much as that many terms.
constexpr std::int64_t few_terms = 64;

// The largest x in [low, high] found by bisection with log_term(x) < cut, or
// low - 1 when log_term(low) is not below cut. Only needs log_term(high) >= cut
// for a useful answer; any x it returns does satisfy log_term(x) < cut.
std::int64_t last_below(const plan_logs& plan, std::int64_t low, std::int64_t high, double cut, sum_work& work) {
    auto below = [&](std::int64_t x) {
        ++work.log_terms;
        return log_term(plan, x) < cut;
    };
    if (!below(low)) return low - 1;
    if (below(high)) return high;
    return bisect(low, high, below).first;
}

// ln of a quarter of the spacing between Pa and the next double above it: a
// term below it leaves Pa unchanged. (A half would not do: t + Pa rounded to
// extended can land exactly on the midpoint, and the tie can round up.)
double log_quarter_ulp(double Pa) {
    // The spacing is a power of two, read off Pa's exponent field (Pa >= 0):
    // 2^-1074 for zero and the subnormals, else 2^(biased exponent - 1075).
    // It is asked once a term, so it takes no library calls.
    const auto biased = static_cast<int>(std::bit_cast<std::uint64_t>(Pa) >> 52);
    const int log2_spacing = biased == 0 ? -1074 : biased - 1075;
    return (log2_spacing - 2) * ln_2;
}

// Sums with fewer terms ahead than this compute them one by one: below it
// blocks and threads cost more than they save (measured break-even near 8,000
// terms).
constexpr std::int64_t long_sum = 8192;
// Terms computed ahead at a time, on all cores or on one. The sum may stop
// inside a block; the rest of it is work thrown away, at most this much.
constexpr std::int64_t parallel_block = 16384;
constexpr std::int64_t single_block = 4096;
constexpr std::int64_t chunk = 1024;  // values per task within a block
// The most ln k! values kept for one sum: 4 MiB.
constexpr std::int64_t most_kept = std::int64_t{1} << 19;

// The arguments (k + 1) of one of a term's four x-dependent ln k! over a run
// of x: k + 1 = offset + direction · x.
struct argument_family {
    std::int64_t offset, direction;
    std::int64_t at(std::int64_t x) const { return offset + direction * x; }
    // The arguments over x in [from, to], as an interval.
    std::pair<std::int64_t, std::int64_t> over(std::int64_t from, std::int64_t to) const {
        return std::minmax(at(from), at(to));
    }
};

// The families of a plan in log_term's order (x + 1, ((x - n) - D) + N + 1,
// n - x + 1, D - x + 1), without the two that repeat another for every x.
std::vector<argument_family> families_of(const plan_logs& plan) {
    std::vector<argument_family> families{{1, 1}};
    if (!plan.pair_low) families.push_back({plan.N - plan.D - plan.n + 1, 1});
    families.push_back({plan.n + 1, -1});
    if (!plan.pair_high) families.push_back({plan.D + 1, -1});
    return families;
}

// The ln k! values of a long sum that two of its argument families ask for,
// each computed once. Two families of one plan often run over the same
// arguments: x + 1 and D - x + 1 meet where the sum crosses D / 2, x + 1 and
// n - x + 1 where it crosses n / 2, and the rising pair or the falling pair
// nearly coincide when N - D - n or D - n is small. On the largest plans a term
// then needs about 2.6 new values instead of four (D = 0.4 N), or 1.3 instead
// of two (the worst plan, whose families repeat each other in pairs).
// Only the arguments in two families' intervals are kept, in a few disjoint
// ranges; every other value is computed where it is used. The values are
// those of ln_factorial_of, so the terms keep their bits.
struct shared_factorials {
    struct range {
        std::int64_t first;          // the argument of values[0]
        std::vector<double> values;  // NaN: not computed yet
        std::int64_t last() const { return first + static_cast<std::int64_t>(values.size()) - 1; }
        bool holds(std::int64_t k) const { return k >= first && k <= last(); }
    };
    std::vector<range> ranges;

    range* range_of(std::int64_t k) {
        for (range& r : ranges) {
            if (r.holds(k)) return &r;
        }
        return nullptr;
    }
};

// Room for the values that a sum over x in [from, to] would share.
shared_factorials sharing_over(const std::vector<argument_family>& families, std::int64_t from, std::int64_t to) {
    std::vector<std::pair<std::int64_t, std::int64_t>> both;  // intervals that two families cover
    for (std::size_t f = 0; f < families.size(); ++f) {
        for (std::size_t g = f + 1; g < families.size(); ++g) {
            const auto [a_low, a_high] = families[f].over(from, to);
            const auto [b_low, b_high] = families[g].over(from, to);
            const std::int64_t low = std::max(a_low, b_low), high = std::min(a_high, b_high);
            if (low <= high) both.emplace_back(low, high);
        }
    }
    std::sort(both.begin(), both.end());
    std::vector<std::pair<std::int64_t, std::int64_t>> merged;
    for (const auto& interval : both) {
        if (!merged.empty() && interval.first <= merged.back().second + 1) {
            merged.back().second = std::max(merged.back().second, interval.second);
        } else {
            merged.push_back(interval);
        }
    }
    std::int64_t total = 0;
    for (const auto& [low, high] : merged) total += high - low + 1;
    shared_factorials shared;
    for (const auto& [low, high] : merged) {
        // Past the bound, each range keeps its share about its middle.
        std::int64_t size = high - low + 1;
        if (total > most_kept) size = std::max<std::int64_t>(1, size * most_kept / total);
        const std::int64_t first = low + (high - low + 1 - size) / 2;
        shared.ranges.push_back({first, std::vector<double>(static_cast<std::size_t>(size),
                                                            std::numeric_limits<double>::quiet_NaN())});
    }
    return shared;
}

// The log-term and the term of each x in turn. On a long sum they are computed
// a block ahead, on all cores, with the shared ln k!; each value is computed
// exactly as alone, so the sum that the one thread adds up in x order has the
// same bits.
struct term_stream {
    const plan_logs& plan;
    std::int64_t high;
    std::int64_t reach;  // how far the shared values are planned: the sum rarely goes further
    sum_work& work;
    std::int64_t first = 0, end = 0;  // the block held: x in [first, end)
    std::vector<double> logs = {}, terms = {};
    std::vector<argument_family> families = families_of(plan);
    std::optional<shared_factorials> shared = {};
    std::vector<std::vector<double>> family_values = std::vector<std::vector<double>>(families.size());
    std::vector<std::pair<std::int64_t, double*>> missing = {};  // shared values to compute, and where

    std::pair<double, double> at(std::int64_t x) {
        if (x >= end) {
            if (high - x + 1 < long_sum) {
                const double s = log_term(plan, x);
                ++work.log_terms;
                return {s, std::exp(s)};
            }
            fill_from(x);
        }
        return {logs[static_cast<std::size_t>(x - first)], terms[static_cast<std::size_t>(x - first)]};
    }

    // The shared ln k! that the block [from, to) needs and lacks, computed on
    // all cores, each by one task.
    void fill_shared(std::int64_t from, std::int64_t to) {
        if (!shared) shared = sharing_over(families, from, std::max(to - 1, std::min(high, reach)));
        missing.clear();
        for (const argument_family& family : families) {
            const auto [a, b] = family.over(from, to - 1);
            std::int64_t kept = 0;
            for (shared_factorials::range& r : shared->ranges) {
                const std::int64_t low = std::max(a, r.first), top = std::min(b, r.last());
                for (std::int64_t k = low; k <= top; ++k) {
                    double& value = r.values[static_cast<std::size_t>(k - r.first)];
                    if (std::isnan(value)) {
                        value = 0.0;  // claimed: listed once
                        missing.emplace_back(k, &value);
                    }
                }
                kept += std::max<std::int64_t>(0, top - low + 1);
            }
            work.ln_factorials += b - a + 1 - kept;  // computed where they are used
        }
        parallel_for((missing.size() + chunk - 1) / chunk, [&](std::size_t task) {
            const std::size_t from_i = task * chunk, to_i = std::min(missing.size(), from_i + chunk);
            std::array<double, chunk> arguments{}, values{};
            for (std::size_t i = from_i; i < to_i; ++i) arguments[i - from_i] = static_cast<double>(missing[i].first);
            log_gamma_of_whole_numbers(arguments.data(), to_i - from_i, values.data());
            for (std::size_t i = from_i; i < to_i; ++i) *missing[i].second = values[i - from_i];
        });
        work.ln_factorials += static_cast<std::int64_t>(missing.size());
    }

    // The values of one family for x in [from, to) into values[from - first ...],
    // at most a chunk of them: the shared ones looked up, the others computed
    // together.
    void family_run(const argument_family& family, std::int64_t from, std::int64_t to, std::vector<double>& values) {
        const shared_factorials::range* hit = nullptr;
        std::array<double, chunk> arguments{}, computed{};
        std::array<std::size_t, chunk> places{};
        std::size_t count = 0;
        for (std::int64_t x = from; x < to; ++x) {
            const std::int64_t k = family.at(x);
            const auto place = static_cast<std::size_t>(x - first);
            if (!hit || !hit->holds(k)) hit = shared->range_of(k);
            if (hit) {
                values[place] = hit->values[static_cast<std::size_t>(k - hit->first)];
            } else {
                arguments[count] = static_cast<double>(k);
                places[count++] = place;
            }
        }
        log_gamma_of_whole_numbers(arguments.data(), count, computed.data());
        for (std::size_t i = 0; i < count; ++i) values[places[i]] = computed[i];
    }

    void fill_from(std::int64_t x) {
        first = x;
        // A sum inside work already spread over the cores (the rows of a
        // curve) computes its blocks on its own thread, so it takes them small.
        end = std::min(high + 1, x + (cores_for_work_here() > 1 ? parallel_block : single_block));
        fill_shared(first, end);
        const auto count = static_cast<std::size_t>(end - first);
        logs.resize(count);
        terms.resize(count);
        for (std::vector<double>& values : family_values) values.resize(count);
        // log_term's four values from the families: x + 1 is the first,
        // ((x - n) - D) + N + 1 the second unless it repeats x + 1, then
        // n - x + 1, and D - x + 1 unless it repeats n - x + 1.
        const std::size_t rest = plan.pair_low ? 0 : 1, n_x = rest + 1, D_x = plan.pair_high ? n_x : n_x + 1;
        parallel_for((count + chunk - 1) / chunk, [&](std::size_t task) {
            const std::size_t from_i = task * chunk, to_i = std::min(count, from_i + chunk);
            for (std::size_t f = 0; f < families.size(); ++f) {
                family_run(families[f], first + static_cast<std::int64_t>(from_i), first + static_cast<std::int64_t>(to_i),
                           family_values[f]);
            }
            for (std::size_t i = from_i; i < to_i; ++i) {
                logs[i] = log_term_from(plan, family_values[0][i], family_values[rest][i], family_values[n_x][i],
                                        family_values[D_x][i]);
                terms[i] = std::exp(logs[i]);
            }
        });
        work.log_terms += end - first;
    }
};

// The standard deviation of X.
double deviation_of(const plan_logs& plan) {
    const double N = static_cast<double>(plan.N), share = static_cast<double>(plan.D) / N;
    return std::sqrt(static_cast<double>(plan.n) * share * (1 - share) * (N - static_cast<double>(plan.n)) / (N - 1));
}

// Past this x a sum all but never goes: 10 standard deviations of X above its
// mode, where a term is below e^-50 of the top one and a quarter of the ulp of
// any sum that has come so far. Only the room for shared ln k! is planned by it.
std::int64_t reach_of(const plan_logs& plan, std::int64_t mode, std::int64_t high) {
    return std::min(high, mode + static_cast<std::int64_t>(10 * deviation_of(plan)) + 64);
}

// The terms x = start ... high added to two runs that start at low_run and
// high_run (equal when there is one run); the sum once they have met, or
// nothing when they have not met by twice the distance from the start to the
// top term (the largest at or below the mode), where they were meant to.
std::optional<double> sum_from(const plan_logs& plan, std::int64_t start, std::int64_t high, std::int64_t mode,
                               double low_run, double high_run, sum_work& work) {
    bool merged = low_run == high_run;
    const std::int64_t top = std::min(high, mode), given_up_past = top + (top - start);
    double log_stop = 0.0;  // once merged and past the mode, terms below e^log_stop change nothing
    term_stream stream{plan, high, reach_of(plan, mode, high), work};
    for (std::int64_t x = start; x <= high; ++x) {
        const auto [s, t] = stream.at(x);
        // ℓ falls past the mode, so every later log-term is below s + 2·error,
        // and so every later term is below the quarter-ulp of the sum.
        if (merged && x > mode && s < log_stop) break;
        low_run = add_term(low_run, t);
        if (!merged) {
            high_run = add_term(high_run, t);
            merged = low_run == high_run;
            if (!merged && x >= given_up_past) return std::nullopt;
        }
        if (merged) {
            // Terms are never negative and rounding is monotone, so a sum that
            // has reached 1 stays there, and the cap makes it exactly 1.
            if (low_run >= 1.0) break;
            log_stop = log_quarter_ulp(low_run) - 2 * log_term_error - 1e-9;
        }
    }
    if (!merged) return std::nullopt;
    return low_run;
}

// P(x + 1) / P(x) for the exact terms, with a 64-bit significand.
extended term_ratio(const plan_logs& plan, std::int64_t x) {
    const extended X = x;
    return (extended(plan.D) - X) * (extended(plan.n) - X) / ((X + 1) * (extended(plan.N) - plan.D - plan.n + X + 1));
}

// ln of a sum that the running sum surely reaches by the top term: the m + 1
// terms up to the top each lie at or above the one at top - m (the exact terms
// rise up to the mode, and computed ones lie within e^±error of them), and
// their rounded sum loses less than half of their sum. m is about where the
// terms below the top have fallen by a factor e: one deviation at the mode,
// fewer where the top lies z deviations below it and the terms fall faster.
double log_sum_reached(const plan_logs& plan, std::int64_t low, std::int64_t top, std::int64_t mode, double log_top,
                       sum_work& work) {
    const double deviation = deviation_of(plan);
    const double z = static_cast<double>(mode - top) / std::max(deviation, 1.0);
    const std::int64_t m = std::min(top - low, static_cast<std::int64_t>(deviation / (1 + z)));
    if (m < 1) return log_top - 2 * log_term_error - ln_2;
    ++work.log_terms;
    const double log_each = log_term(plan, top - m) - 2 * log_term_error;
    return std::max(log_top - 2 * log_term_error, std::log(static_cast<double>(m + 1)) + log_each) - ln_2;
}

// The largest x in [low, top] whose prefix low ... x is bounded as
// bound_of_prefix bounds it by less than e^log_most, or low - 1. The bound
// rises with x: the log-term does below the mode, and so does the ratio of
// the geometric series.
std::int64_t last_with_bound_below(const plan_logs& plan, std::int64_t low, std::int64_t top, double log_most,
                                   sum_work& work) {
    auto below = [&](std::int64_t x) {
        if (x < low + 1) return true;
        const double rho = static_cast<double>(1 / term_ratio(plan, x - 1));
        if (!(rho < 1)) return false;
        ++work.log_terms;
        return log_term(plan, x) + 2 * log_term_error - std::log1p(-rho) + 0.01 < log_most;
    };
    if (!below(low)) return low - 1;
    if (below(top)) return top;
    return bisect(low, top, below).first;
}

// The two runs' starts for a sum that skips the prefix x = low ... last_tiny,
// or nothing when there is no such prefix or its bound cannot be proved.
struct prefix_bound {
    double low_run, high_run;
};
std::optional<prefix_bound> bound_of_prefix(const plan_logs& plan, std::int64_t low, std::int64_t last_tiny,
                                            sum_work& work) {
    if (last_tiny < low + 1) return std::nullopt;
    // Exact terms fall at least geometrically below the prefix's last one,
    // with ratio rho = 1 / r(last_tiny - 1) (r falls as x grows); computed
    // terms lie within e^±log_term_error of exact ones, and the rounded sum of
    // up to 2^31 positive terms within a factor 1 + 2^-21 of their sum.
    const double rho = static_cast<double>(1 / term_ratio(plan, last_tiny - 1));
    // The proof condition of the bound. It cannot fail in range: both cuts
    // end the prefix more than 29 below the top log-term (the sum reached is
    // less than 2^14 top terms, and 2^-56 of it is e^-38.8), and ℓ is concave,
    // so its step at last_tiny - 1 is at least its mean step up to the top,
    // 29 / 2e9 > 1.4e-8, and rho <= e^-1.4e-8 < 1 - 2^-30.
    if (!(rho < 1 - 0x1p-30)) return std::nullopt;
    const double log_last = log_term(plan, last_tiny);
    ++work.log_terms;
    // Rounded up once more, so that it is a bound even where it underflows.
    const double bound = std::nextafter(std::exp(log_last + 2 * log_term_error) / (1 - rho) * 1.01, INFINITY);
    // S is at least what the prefix's last term alone gives.
    return prefix_bound{add_term(0.0, std::exp(log_last)), bound};
}

}  // namespace

double acceptance_probability(std::int32_t N, std::int32_t D, std::int32_t n, std::int32_t c) {
    sum_work ignored;
    return acceptance_probability(N, D, n, c, ignored);
}

double acceptance_probability(std::int32_t N, std::int32_t D, std::int32_t n, std::int32_t c, sum_work& work) {
    if (N < 2 || N > 2'000'000'000 || n < 1 || n > N - 1 || c < 0 || c > n - 1 || D < 1 || D > N - 1) {
        return acceptance_probability_literal(N, D, n, c);
    }
    // Terms outside [low, high] are exactly 0.0 (x > D, or more conforming
    // items needed than there are) and adding 0.0 changes no sum.
    const std::int64_t low = std::max<std::int64_t>(0, std::int64_t{n} - (std::int64_t{N} - D));
    const std::int64_t high = std::min<std::int64_t>(c, D);
    const plan_logs plan = logs_of_plan(N, D, n);
    if (high - low < few_terms) {
        double Pa = 0.0;
        for (std::int64_t x = low; x <= high; ++x) Pa = add_term(Pa, std::exp(log_term(plan, x)));
        work.log_terms += high - low + 1;
        return as_probability(Pa);
    }

    // The exact log-term ℓ(x) rises up to the mode and falls after it:
    // P(x + 1) / P(x) = (D - x)(n - x) / ((x + 1)(N - D - n + x + 1)) is at least
    // 1 exactly while x + 1 <= (n + 1)(D + 1) / (N + 2).
    const std::int64_t mode = std::clamp<std::int64_t>(
        (std::int64_t{n} + 1) * (std::int64_t{D} + 1) / (std::int64_t{N} + 2), low, std::min<std::int64_t>(n, D));
    const std::int64_t top = std::min(high, mode);  // the largest term summed at or below the mode
    const double log_top = log_term(plan, top);
    ++work.log_terms;

    // Below the mode, a prefix of tiny terms is skipped without computing them.
    // Its computed sum S lies in [0, bound]; the rest of the sum runs twice, from
    // 0 and from bound. Rounding is monotone in the running sum, so the true run
    // from S stays between the two, and once they are equal it equals them.
    // They meet when the running sum's ulp has outgrown their distance and a
    // rounding sends both to one double; two runs one ulp apart stay so until
    // the sum enters a higher binade, so each binade that the sum climbs after
    // the ulp has outgrown the bound gives them another chance of about one in
    // two. The first try bounds the prefix by 2^-56 of the sum that the runs
    // surely reach by the top term: on 200,000 random plans 222 did not meet
    // (and took the second try), and each further bit of margin would cost
    // about 0.6% more terms on the largest plans. The second try ends the prefix e^-60 (2^-86)
    // below the top term, where the runs have met on every plan seen; where
    // neither meets, the sum runs again without the shortcut.
    const double log_reached = log_sum_reached(plan, low, top, mode, log_top, work);
    for (const int attempt : {1, 2}) {
        const std::int64_t last_tiny = attempt == 1
                                           ? last_with_bound_below(plan, low, top, log_reached - 56 * ln_2, work)
                                           : last_below(plan, low, top, log_top - 60.0, work);
        const std::optional<prefix_bound> prefix = bound_of_prefix(plan, low, last_tiny, work);
        if (!prefix) continue;
        if (const auto sum = sum_from(plan, last_tiny + 1, high, mode, prefix->low_run, prefix->high_run, work)) {
            return as_probability(*sum);
        }
        ++work.fallbacks;
    }
    // Without a prefix bound, skip only the terms that are exactly 0.0: any x
    // with log_term(x) < -750 - 2·error has every exact ℓ below it lower still,
    // so every computed log-term there is below -750, where exp gives 0.
    // Skipping them changes no bit (each adds 0.0); it saves the fallback from
    // adding up to 2e9 zeros. Without a fallback it moves the start only when
    // the terms from low to the top span less than e^60 and all lie below
    // e^-750, so far from the mode that none of 280,000 random plans got there.
    const std::int64_t start = std::max(low, last_below(plan, low, top, -750.0 - 2 * log_term_error, work));
    return as_probability(*sum_from(plan, start, high, mode, 0.0, 0.0, work));
}

}  // namespace tamrel
