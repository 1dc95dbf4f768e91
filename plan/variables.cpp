// Variables plans: design, assess and curve --variables, and decide, the
// decision from a sample's measurements.
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "math/accurate/normal_tails.h"
#include "math/parallel.h"
#include "models/multiple_plan.h"
#include "models/plan_measures.h"
#include "models/standard_scheme.h"
#include "models/standard_variables.h"
#include "models/variables_plan.h"
#include "plan/commands.h"
#include "plan/curve_table.h"
#include "plan/report.h"
#include "results/result_file.h"
#include "results/number_text.h"
#include "results/output_file.h"

namespace tamrel::plan_tool {

namespace {

// With no --sigma typed the plan is taken as sigma unknown, so callers get a definite kind and
// need not test the option. decide does not use this: it goes by whether a value for sigma was
// given.
sigma_kind sigma_of(const plan_options& o) { return o.sigma.value_or(sigma_kind::unknown); }

// What a variables plan takes and what it does not: the attribute plan's
// counts, approximations and models.
std::string variables_problem(const plan_options& o) {
    // The lambda binds "--variables" as the option each entry clashes with. An entry with nothing
    // to report is an empty string, and the last one passes on a rate problem found earlier. An
    // attribute option that should be refused here needs its own entry, or it would be ignored
    // without a word.
    auto with_variables = [](bool given, std::string_view name) { return not_with(given, name, "--variables"); };
    return first_problem({
        with_variables(o.model_given, "--model"),
        with_variables(o.accept.has_value(), "--accept"),
        with_variables(o.plan.has_value(), "--plan"),
        with_variables(o.double_plan, "--double"),
        with_variables(o.min_ati, "--min-ati"),
        with_variables(o.sequential, "--sequential"),
        with_variables(o.curtail.has_value(), "--curtail"),
        with_variables(o.approximations, "--approx"),
        with_variables(o.explain, "--explain"),
        with_variables(o.average.has_value(), "--average"),
        with_variables(o.aoql.has_value(), "--aoql"),
        with_variables(o.ratio.has_value(), "--ratio"),
        with_variables(o.truncate.has_value(), "--truncate"),
        with_variables(o.group.has_value(), "--group"),
        !o.rate_problem.empty() ? o.rate_problem : "",
    });
}

// The sample and its k (or the M-method's M) of assess and curve.
std::string plan_given_problem(const plan_options& o) {
    // s needs two measurements, and the M-method with sigma unknown needs one more. So --sample 2
    // passes with --k, or with --M and sigma known, but is refused with --M alone.
    const std::int64_t least = o.M && sigma_of(o) == sigma_kind::unknown ? 3 : 2;
    // The whole list is built before first_problem runs, so an entry that reads an optional must
    // test it in its own condition. That is why both range checks begin with o.sample: without it
    // a missing --sample would be dereferenced while its own message was being made.
    return first_problem({
        needed(o.sample.has_value(), "--sample"),
        o.sample && *o.sample < least ? "--sample " + count_text(*o.sample) + ": must be from " + count_text(least) +
                                            " to " + grouped_count_text(largest_variables_sample) +
                                            (least == 3 ? " (the M-method's estimate with sigma unknown needs 3)" : "")
                                      : "",
        o.sample && *o.sample > largest_variables_sample
            ? "--sample " + count_text(*o.sample) + ": must be from " + count_text(least) + " to " +
                  grouped_count_text(largest_variables_sample)
            : "",
        o.k && o.M ? "--k and --M: give one (the k-method's k or the M-method's M)" : "",
        !o.k && !o.M ? "--k or --M: required" : "",
        o.lot ? "--lot: does not apply with --variables to assess and curve" : "",
    });
}

// The text ends its own line, so callers go straight on with the next one. It is written for an
// upper limit U and describes one limit only; the two-limit functions print their own model line.
std::string sigma_text(sigma_kind sigma) {
    return sigma == sigma_kind::known ? "model: variables, sigma known: accept when Q = (U - mean) / sigma >= k\n"
                                      : "model: variables, sigma unknown: accept when Q = (U - mean) / s >= k\n";
}

// The plan's k: as given, or the M-method's M taken as the k it is.
double k_of(const plan_options& o) { return o.k ? *o.k : index_for_estimate(*o.sample, *o.M, sigma_of(o)); }

// "1.95219": k with five decimals.
std::string k_text(double k, int decimals = 5) { return chars_text(k, std::chars_format::fixed, decimals); }

// The risk point's line, decided on Pa's bound against the risk as typed.
void variables_point_line(const plan_options& o, std::ostream& out, const variables_plan& plan, bool producer) {
    // The caller must know that the risk point is there: --aql for the producer, --ltpd for the
    // consumer. Both are dereferenced without a test.
    const double p = producer ? *o.aql : *o.ltpd;
    const probability_level typed = producer ? alpha_of(o) : beta_of(o);
    const variables_pa pa = variables_pa_at(plan, p);
    exactness how;
    // The producer's risk is a bound on rejecting, so Pa is held against its complement: alpha =
    // 0.05 asks for Pa of at least 0.95. The consumer's beta bounds Pa itself from above. The
    // error of Pa goes into the comparison, and how carries the kind of comparison made to the end
    // of the printed line.
    const comparison made = producer ? compare_by_bound(pa.accept, pa.accept_error, complement_level(typed))
                                     : compare_by_bound(pa.accept, pa.accept_error, typed);
    how.note(made);
    const bool meets = producer ? meets_at_least(made) : meets_at_most(made);
    // The risk shown is the chance of the wrong decision: rejecting at the AQL, accepting at the
    // LTPD. The first is taken from pa.reject, as 1 - Pa would lose digits when Pa is close to 1.
    out << (producer ? "producer's point: AQL p = " : "consumer's point: LTPD p = ") << measure_text(p)
        << ", Pa = " << measure_text(pa.accept) << ", " << (producer ? "producer's risk" : "consumer's risk") << " = "
        << measure_text(producer ? pa.reject : pa.accept) << ": " << (meets ? "meets" : "does not meet") << " "
        << (producer ? "alpha" : "beta") << " = " << measure_text(typed.value) << within_text(how) << "\n";
}

// These are the same two comparisons that variables_point_line makes, so a k that passes here is
// also printed as meeting alpha and beta. Change one and the other must follow, or the design
// could print a plan that its own lines say does not meet. Both risk points must be given.
bool meets_both(const plan_options& o, const variables_plan& plan) {
    const variables_pa at_aql = variables_pa_at(plan, *o.aql), at_ltpd = variables_pa_at(plan, *o.ltpd);
    return meets_at_least(compare_by_bound(at_aql.accept, at_aql.accept_error, complement_level(alpha_of(o)))) &&
           meets_at_most(compare_by_bound(at_ltpd.accept, at_ltpd.accept_error, beta_of(o)));
}

}  // namespace

// Pa has to fall from at least 1 - alpha at the AQL to at most beta at the LTPD, which asks for 1
// - alpha > beta. With 0.05 and 0.10 the sum is 0.15 and passes; 0.5 and 0.5 are refused. The test
// is written as a negated "less than", so a NaN sum is refused as well.
std::string check_variables_design(const plan_options& o) {
    return first_problem(
        {variables_problem(o), needed(o.aql.has_value(), "--aql"), needed(o.ltpd.has_value(), "--ltpd"),
         not_with(o.sample.has_value(), "--sample", "--variables"), not_with(!o.output.empty(), "-o", "--variables"),
         !(alpha_of(o).value + beta_of(o).value < 1) ? "--alpha and --beta: their sum must be below 1" : ""});
}

// The search gives the least n and an interval of k; the rest picks one printable k from that
// interval and reports on it. Expects check_variables_design to have passed, since both risk
// points are dereferenced.
int design_variables_plan(const plan_options& o, std::ostream& out, std::ostream& err) {
    const sigma_kind sigma = sigma_of(o);
    const double alpha = alpha_of(o).value, beta = beta_of(o).value;
    const variables_design found = design_variables(sigma, *o.aql, alpha, *o.ltpd, beta);
    out << sigma_text(sigma) << "producer's point: AQL p = " << measure_text(*o.aql) << ", Pa at least "
        << measure_text(1 - alpha) << "\nconsumer's point: LTPD p = " << measure_text(*o.ltpd) << ", Pa at most "
        << measure_text(beta) << "\n";
    // The model and the two points asked for are already on out by now, so they stand there even
    // when the design fails.
    if (!found.found) {
        return fail(err, "no sample of at most " + grouped_count_text(largest_variables_sample) + " meets both points");
    }
    const std::int64_t n = found.n;
    out << "n = " << count_text(n) << " (the least sample of a plan that meets both points; every n from 2 tried)\n";
    // A greater k accepts less often. The LTPD therefore sets the lower end, the k just strict
    // enough to hold Pa down to beta, and the AQL sets the upper end, the k just lenient enough to
    // keep Pa up at 1 - alpha. Each end is shown with Pa at the point that fixes it.
    const variables_pa low = variables_pa_at({n, found.k_low, sigma}, *o.ltpd),
                       high = variables_pa_at({n, found.k_high, sigma}, *o.aql);
    out << "k from " << k_text(found.k_low) << " (Pa = " << measure_text(low.accept) << " at the LTPD) to "
        << k_text(found.k_high) << " (Pa = " << measure_text(high.accept) << " at the AQL)"
        << (found.to_within ? " to within the bounds of Pa: the two ends are not told apart" : "") << "\n";
    // The plan's k: the interval's middle, with as many decimals (at least
    // four) as it takes for the k printed to meet both points.
    const double middle = found.k_low + (found.k_high - found.k_low) / 2;
    double k = middle;
    int decimals = 4;
    for (; decimals <= 17; ++decimals) {
        // k becomes the number its printed text reads back as, not the middle itself. A middle of
        // 1.952187 is tried as 1.9522, then as 1.95219, and so on. The sign is taken off before
        // the text is made and read, and put back by the factor.
        k = *strict_decimal_number(k_text(std::fabs(middle), decimals)) * (middle < 0 ? -1 : 1);
        // Rounding can carry k out of a narrow interval, so the rounded value is tested again,
        // against the ends and against both risk points. The break leaves decimals at the count
        // that passed, and the last line of the report prints k with that same count.
        if (k >= found.k_low && k <= found.k_high && meets_both(o, {n, k, sigma})) break;
    }
    // Built from the rounded k, so the point lines and M below describe the plan as printed and
    // not the unrounded middle.
    const variables_plan plan{n, k, sigma};
    variables_point_line(o, out, plan, true);
    variables_point_line(o, out, plan, false);
    // The estimate at Q = k exactly. The estimate falls as Q grows, so "Q at least k" and
    // "estimate at most M" are the same rule for one limit.
    out << "M = " << measure_text(estimate_beyond(n, k, sigma))
        << " (the M-method: accept when the estimate of the fraction beyond the limit is at most M)\n";
    // An attributes plan counts items in a finite lot, so the two points as typed are first
    // settled to counts D for this lot. The plan is only shown for comparison: when none is found
    // the line says so and the design still succeeds.
    if (o.lot) {
        const risk_point aql = settle(*o.lot, o.aql_typed), ltpd = settle(*o.lot, o.ltpd_typed);
        const plan_design single = design_two_point(*o.lot, aql.D, ltpd.D, complement_level(alpha_of(o)), beta_of(o));
        if (single.outcome == design_outcome::found) {
            out << "attributes plan for the lot: n = " << count_text(single.plan.n)
                << ", c = " << count_text(single.plan.c) << "\n";
        } else {
            out << "attributes plan for the lot: none meets both points\n";
        }
    }
    // The sign is printed apart from the digits, which keeps a minus off zero. A middle of
    // -0.00001 rounds at four decimals to -0.0, which is not below 0, so it prints as 0.0000.
    out << "plan: n = " << count_text(n) << ", k = " << (k < 0 ? "-" : "") << k_text(std::fabs(k), decimals) << "\n";
    return 0;
}

namespace {

// Two limits are judged by the M-method, with M below one half.
std::string two_limits_problem(const plan_options& o) {
    // No --limits counts as one limit. The bound on M is strict, so 0.5 itself is refused, and the
    // negated test refuses NaN too.
    const bool two = o.limits.value_or(1) == 2;
    return first_problem({two && !o.M ? "--limits 2: needs --M (two limits are judged by the M-method)" : "",
                          two && o.M && !(*o.M < 0.5) ? "--M: must lie below 0.5 with two limits" : ""});
}

}  // namespace

// With one limit neither risk point is needed, as the quality levels are still reported. With two
// limits the bands at the points are the result, so at least one point must be given.
std::string check_variables_assess(const plan_options& o) {
    const bool two = o.limits.value_or(1) == 2;
    return first_problem({variables_problem(o), plan_given_problem(o), two_limits_problem(o),
                          two && !o.aql && !o.ltpd ? "--limits 2: needs --aql or --ltpd (the band is given there)" : "",
                          o.alpha && !o.aql ? "--alpha: has no effect without --aql" : "",
                          o.beta && !o.ltpd ? "--beta: has no effect without --ltpd" : ""});
}

namespace {

// Two limits by the M-method: Pa at each point given, least and greatest
// over how its fraction splits between the two limits.
int assess_two_limits(const plan_options& o, std::ostream& out) {
    const sigma_kind sigma = sigma_of(o);
    out << (sigma == sigma_kind::known
                ? "model: variables, sigma known, two limits: accept when the estimates beyond both add up to at most M\n"
                : "model: variables, sigma unknown, two limits: accept when the estimates beyond both add up to at most M\n")
        << "plan: n = " << count_text(*o.sample) << ", M = " << chars_text(*o.M) << "\n";
    // The producer's point comes first, then the consumer's; one that was not given is skipped.
    // The flag chooses the risk, the end of the band and the wording for each.
    for (const auto& [p, producer] : {std::pair{o.aql, true}, {o.ltpd, false}}) {
        if (!p) continue;
        const variables_band band = two_limit_band(*o.sample, *o.M, *p, sigma);
        const probability_level typed = producer ? alpha_of(o) : beta_of(o);
        // The band meets the point when its worst end does.
        const double worst = producer ? band.least : band.greatest;
        // With alpha = 0.05 the least Pa must reach 0.95: a band from 0.93 to 0.97 misses, though
        // some splits in it would do. For the consumer it is the greatest Pa that must stay at or
        // below beta.
        const bool meets = producer ? worst >= 1 - typed.value : worst <= typed.value;
        // The wording names neither limit: a share of 0.25 reads "0.250 of p beyond one limit, the
        // rest beyond the other". A share of 0 gets its own words, as there is no split then.
        auto split = [](double share) {
            return share == 0 ? std::string("all of p beyond one limit")
                              : chars_text(share, std::chars_format::fixed, 3) + " of p beyond one limit, the rest beyond the other";
        };
        out << (producer ? "producer's point: AQL p = " : "consumer's point: LTPD p = ") << measure_text(*p)
            << ", Pa from " << measure_text(band.least) << " (" << split(band.least_upper_share) << ") to "
            << measure_text(band.greatest) << " (" << split(band.greatest_upper_share) << "): "
            << (meets ? "meets " : "misses ") << (producer ? "alpha = " : "beta = ") << measure_text(typed.value)
            << (meets ? " at every split" : " at some split") << " (the ends located by a scan of the split, not proved)\n";
    }
    // Every item of the sample is measured whatever the quality, since --double, --sequential and
    // --curtail are refused with --variables. The average sample number is therefore n itself.
    out << "ASN = " << count_text(*o.sample) << "\n";
    return 0;
}

}  // namespace

// Turns a given M into its k first, so both methods share one path from there on. Expects
// check_variables_assess to have passed: the sample, and M when there is no k, are dereferenced.
// The error stream has no name because nothing here fails.
int assess_variables(const plan_options& o, std::ostream& out, std::ostream&) {
    if (o.limits.value_or(1) == 2) return assess_two_limits(o, out);
    const sigma_kind sigma = sigma_of(o);
    const variables_plan plan{*o.sample, k_of(o), sigma};
    // A k derived from M is printed with six decimals, but the plan keeps it unrounded for the
    // figures that follow.
    out << sigma_text(sigma) << "plan: n = " << count_text(plan.n)
        << (o.k ? ", k = " + chars_text(plan.k) : ", M = " + chars_text(*o.M) + " (k = " + k_text(plan.k, 6) + ")")
        << "\n";
    if (o.aql) variables_point_line(o, out, plan, true);
    if (o.ltpd) variables_point_line(o, out, plan, false);
    // Each level is a Pa and the figure printed is the fraction p at which the plan has it. Pa
    // falls as p grows, so p95 is the smallest of the three and p10 the largest.
    for (const auto& [name, level] : {std::pair{"p95", 0.95}, {"p50", 0.5}, {"p10", 0.1}}) {
        out << name << " = " << measure_text(variables_p_at(plan, level)) << "\n";
    }
    // Reports the limit of the method that was not asked for, so that the same plan can be run
    // either way.
    if (o.k) {
        out << "M = " << measure_text(estimate_beyond(plan.n, plan.k, sigma))
            << " (the M-method's limit that decides as this k does)\n";
    } else {
        out << "k = " << k_text(plan.k, 6) << " (the k-method's k that decides as this M does)\n";
    }
    out << "ASN = " << count_text(plan.n) << "\n";
    return 0;
}

std::string check_variables_curve(const plan_options& o) {
    // The risk points are refused by the table's check of curve.
    return first_problem({variables_problem(o), plan_given_problem(o), o.aql ? "--aql: does not apply to curve" : "",
                          o.ltpd ? "--ltpd: does not apply to curve" : ""});
}

namespace {

// Two limits: each row's band over the split, the rows on all cores (each
// computed alone, so the same as one by one); to --to, or to where the
// one-sided Pa, the band's top at the worst qualities, has fallen to the
// curves' end level.
int curve_two_limits(const plan_options& o, std::ostream& out, std::ostream& err) {
    const sigma_kind sigma = sigma_of(o);
    const std::int32_t count = o.points.value_or(default_points);
    // Without --to the end is a computed p, taken from the one-sided plan whose k matches M. It
    // must be known before the step is checked and the rows are laid out, as both depend on it.
    const double end = o.to ? *o.to
                            : variables_p_at({*o.sample, index_for_estimate(*o.sample, *o.M, sigma), sigma},
                                             curve_end_level().value);
    if (const std::string why = step_problem(o, end); !why.empty()) return fail(err, why);
    const std::vector<double> ps = row_rates(o, end, count);
    // Sized in full before the parallel loop: each row writes its own element and nothing else, so
    // the threads need no lock and the vector never moves under them.
    std::vector<variables_band> bands(ps.size());
    parallel_for(bands.size(), [&](std::size_t i) {
        // None beyond the limits is accepted, all beyond them rejected.
        bands[i] = ps[i] == 0   ? variables_band{1, 1, 0, 0}
                   : ps[i] >= 1 ? variables_band{0, 0, 0, 0}
                                : two_limit_band(*o.sample, *o.M, ps[i], sigma);
    });
    std::string csv = std::string(results::curve_not_drawn_prefix) + "a band of Pa over the split between two limits\n" +
                      "p,Pa(least),Pa(greatest)\n";
    out << (sigma == sigma_kind::known ? "model: variables, sigma known" : "model: variables, sigma unknown")
        << ", two limits: accept when the estimates beyond both add up to at most M\np Pa(least) Pa(greatest)\n";
    // Printing waits until all bands are ready and runs on one thread, which keeps the rows in the
    // order of ps however the work was shared out.
    for (std::size_t i = 0; i < bands.size(); ++i) {
        out << measure_text(ps[i]) << " " << measure_text(bands[i].least) << " " << measure_text(bands[i].greatest) << "\n";
        csv += chars_text(ps[i]) + "," + chars_text(bands[i].least) + "," + chars_text(bands[i].greatest) + "\n";
    }
    std::string error;
    // The file is written last, so a failed write still leaves the whole table on out, and the
    // command then ends with the failure.
    if (!o.output.empty() && !results::write_output_file(o.output, csv, error)) return fail(err, error);
    return 0;
}

}  // namespace

int curve_variables(const plan_options& o, std::ostream& out, std::ostream& err) {
    if (o.limits.value_or(1) == 2) return curve_two_limits(o, out, err);
    const variables_plan plan{*o.sample, k_of(o), sigma_of(o)};
    const std::int32_t count = o.points.value_or(default_points);
    // To --to, or to where Pa has fallen to the curves' end level.
    const double end = o.to ? *o.to : variables_p_at(plan, curve_end_level().value);
    // Checked against the end actually used, whether it was typed or computed just above, and
    // before anything is printed.
    if (const std::string why = step_problem(o, end); !why.empty()) return fail(err, why);
    std::string csv = variables_source_line(plan.n, plan.k, plan.sigma == sigma_kind::known) + "p,Pa\n";
    out << sigma_text(plan.sigma) << "p Pa\n";
    for (const double p : row_rates(o, end, count)) {
        // The two ends are set by definition: nothing beyond the limit is accepted, everything
        // beyond it rejected. The normal quantile of p is infinite at 0 and 1, so neither is
        // passed on to variables_pa_at.
        const double Pa = p == 0 ? 1 : p >= 1 ? 0 : variables_pa_at(plan, p).accept;
        out << measure_text(p) << " " << measure_text(Pa) << "\n";
        csv += chars_text(p) + "," + chars_text(Pa) + "\n";
    }
    std::string error;
    if (!o.output.empty() && !results::write_output_file(o.output, csv, error)) return fail(err, error);
    return 0;
}

// decide: the measurements of one sample, the quality indices and the
// estimates beyond each limit, and the decision.
std::string check_decide(const plan_options& o) {
    // For decide, sigma must come as a number, so a sigma option that left no value is refused.
    // The limits must differ as well as be in order: equal ones fail the strict test. Later code
    // relies on at least one limit, and on exactly one of k and M.
    return first_problem({
        o.variables ? "" : "--variables: required (decide judges a variables plan's sample)",
        o.k && o.M ? "--k and --M: give one (the k-method's k or the M-method's M)" : "",
        !o.k && !o.M ? "--k or --M: required" : "",
        !o.upper && !o.lower ? "--upper or --lower: required (the limit the measurements are judged against)" : "",
        o.upper && o.lower && !(*o.lower < *o.upper) ? "--lower: must lie below --upper" : "",
        o.sigma && !o.sigma_value ? "--sigma: with decide, sigma itself (a positive number), when it is known" : "",
        o.input.empty() ? "FILE: required (the measurements, or - for standard input)" : "",
    });
}

namespace {

// The numbers of a file: separated by white space or commas, "#" to the
// line's end a comment. False with the reason, which names the line.
bool read_measurements(std::istream& in, const std::string& name, std::vector<double>& values, std::string& error) {
    std::string line;
    for (std::int64_t number = 1; std::getline(in, line); ++number) {
        // Without a "#" find gives npos, and substr then keeps the whole line.
        line = line.substr(0, line.find('#'));
        for (char& ch : line) {
            // Separators become blanks and the stream then skips runs of them, so "1,,2" reads as
            // two numbers, with no empty field and no error.
            if (ch == ',' || ch == '\t' || ch == '\r') ch = ' ';
        }
        std::istringstream words(line);
        std::string word;
        while (words >> word) {
            std::string_view digits = word;
            const bool minus = digits.front() == '-';
            // The sign is noted and taken off, leaving plain digits to be read, and is put back
            // when the value is stored. A word taken from the stream is not empty, so front() is
            // valid.
            if (digits.front() == '-' || digits.front() == '+') digits.remove_prefix(1);
            const auto value = strict_decimal_number(digits);
            // A word that is no number and one whose value is not finite get the same message. An
            // infinite value would spoil the mean and s of the whole sample.
            if (!value || !std::isfinite(*value)) {
                error = name + ":" + std::to_string(number) + ": not a number: " + word;
                return false;
            }
            values.push_back(minus ? -*value : *value);
        }
    }
    // getline stops in the same way at the end of the input and on a read error; only bad() tells
    // them apart. Without it a sample cut short would be judged as if complete. An empty input is
    // no error here: the caller's count of measurements catches it.
    if (in.bad()) {
        error = "cannot read " + name;
        return false;
    }
    return true;
}

// Six significant digits, so 1234.5678 prints as 1234.57. It is for display only: decisions
// compare the full values, and a Q and a k that print alike can still differ.
std::string number_text(double value) { return chars_text(value, std::chars_format::general, 6); }

}  // namespace

// Reads the sample, works out Q and the estimate for each limit given, then decides by k or by M.
// A rejection also returns 0: the status tells whether a decision was reached, and the text tells
// which.
int decide(const plan_options& o, std::ostream& out, std::ostream& err) {
    std::vector<double> values;
    std::string error;
    const std::string name = o.input == "-" ? "standard input" : o.input;
    bool read = false;
    if (o.input == "-") {
        read = read_measurements(std::cin, name, values, error);
    } else {
        std::ifstream in(o.input);
        if (!in) return fail(err, "cannot read " + o.input + ": " + std::strerror(errno));
        read = read_measurements(in, name, values, error);
    }
    if (!read) return fail(err, error);
    const sigma_kind sigma = o.sigma_value ? sigma_kind::known : sigma_kind::unknown;
    // The same minimum that plan_given_problem sets for --sample, here applied to the measurements
    // actually read. It comes before summarize, since s cannot be had from a single value.
    const std::size_t least = o.M && sigma == sigma_kind::unknown ? 3 : 2;
    if (values.size() < least) {
        return fail(err, name + ": " + count_text(static_cast<std::int64_t>(values.size())) +
                             (values.size() == 1 ? " measurement" : " measurements") +
                             ": the decision needs at least " + count_text(static_cast<std::int64_t>(least)) +
                             (least == 3 ? " (the M-method's estimate with sigma unknown)" : ""));
    }
    const sample_summary sample = summarize(values);
    const double spread = o.sigma_value ? *o.sigma_value : sample.s;
    out << "n = " << count_text(sample.n) << "\nmean = " << number_text(sample.mean) << "\n";
    out << (o.sigma_value ? "sigma = " + number_text(spread) + " (known)" : "s = " + number_text(spread)) << "\n";
    const std::string_view spread_name = o.sigma_value ? "sigma" : "s";
    // Every measurement the same: s = 0, and each Q is infinite on the
    // side of the limit the mean lies.
    const bool flat = spread == 0;
    if (flat) out << "all measurements are equal (s = 0): each limit is judged by the side of it the mean lies on\n";
    // One entry for each possible limit. A side without a limit is skipped throughout and its zero
    // estimate adds nothing.
    struct side {
        const char* name;
        std::optional<double> limit;
        bool upper;
        double Q = 0, estimate = 0;
    };
    side sides[] = {{"U", o.upper, true}, {"L", o.lower, false}};
    double total = 0;
    for (side& s : sides) {
        if (!s.limit) continue;
        // Taken so that a positive gap means the mean is on the good side, for either limit. With
        // mean 10, s = 2, U = 14 and L = 5 the gaps are 4 and 5, giving Q_U = 2 and Q_L = 2.5.
        const double gap = s.upper ? *s.limit - sample.mean : sample.mean - *s.limit;
        // Dividing by s = 0 would give NaN when the mean lies on the limit, so the flat case is
        // set by hand. If all values are 5 and U is 6, Q is infinite and the estimate 0; with U =
        // 4 they are minus infinite and 1; with U = 5 they are 0 and one half.
        s.Q = flat ? (gap > 0 ? INFINITY : gap < 0 ? -INFINITY : 0) : gap / spread;
        s.estimate = flat ? (gap > 0 ? 0.0 : gap < 0 ? 1.0 : 0.5) : estimate_beyond(sample.n, s.Q, sigma);
        total += s.estimate;
        out << "Q_" << s.name << " = " << (s.upper ? "(U - mean) / " : "(mean - L) / ") << spread_name << " = "
            << (std::isinf(s.Q) ? std::string(s.Q > 0 ? "infinite" : "minus infinite") : number_text(s.Q))
            << ", estimate beyond " << s.name << " = " << measure_text(s.estimate) << "\n";
    }
    if (o.upper && o.lower) out << "estimate beyond both limits = " << measure_text(total) << "\n";
    if (o.k) {
        // Accept when every limit's Q is at least k: the least Q decides.
        const side* least = nullptr;
        // The strict comparison keeps U when both Q are equal. check_decide has made sure of at
        // least one limit, so least points to a side after the loop.
        for (const side& s : sides) {
            if (s.limit && (least == nullptr || s.Q < least->Q)) least = &s;
        }
        const bool accept = least->Q >= *o.k;
        out << (accept ? "accept: Q_" : "reject: Q_") << least->name << " = "
            << (std::isinf(least->Q) ? std::string(least->Q > 0 ? "infinite" : "minus infinite")
                                     : number_text(least->Q))
            << (accept ? " >= k = " : " < k = ") << number_text(*o.k) << "\n";
    } else {
        // The M-method judges the sum, so two limits that would each pass alone can fail together:
        // 0.02 and 0.02 make 0.04, which is over an M of 0.03.
        const bool accept = total <= *o.M;
        out << (accept ? "accept: estimate = " : "reject: estimate = ") << measure_text(total)
            << (accept ? " <= M = " : " > M = ") << measure_text(*o.M) << "\n";
    }
    return 0;
}

}  // namespace tamrel::plan_tool

namespace tamrel::plan_tool {

namespace {

std::string_view inspection_word(inspection which) {
    return which == inspection::normal ? "normal" : which == inspection::tightened ? "tightened" : "reduced";
}

}  // namespace

// --sigma is refused because the plan is always built as sigma unknown. The AQL is kept as text,
// since it is the key that looks up the table's cell.
std::string check_standard_variables(const plan_options& o) {
    auto with_variables = [](bool given, std::string_view name) { return not_with(given, name, "--variables"); };
    return first_problem({
        needed(o.lot.has_value(), "--lot"),
        needed(!o.standard_aql.empty(), "--aql"),
        o.lot && *o.lot < 3 ? "--lot " + count_text(*o.lot) + ": the variables tables start at lots of 3" : "",
        with_variables(o.model_given, "--model"),
        with_variables(o.sigma.has_value(), "--sigma"),
    });
}

// The standard's plan for the lot: its code letter, the cell (and where it
// holds an arrow, the plan it leads to, whose n and k both count), Pa at the
// AQL by the OC of sigma unknown, the quality levels, and the attributes
// plan of the same lot and AQL beside it.
int standard_variables(const plan_options& o, std::ostream& out, std::ostream& err) {
    const std::int32_t N = *o.lot;
    // Level IV is used when none was typed. The index also picks the level's name for the report.
    const int level = *variables_level_index(o.level.empty() ? "IV" : o.level);
    const inspection which = o.inspection_name == "tightened" ? inspection::tightened
                             : o.inspection_name == "reduced" ? inspection::reduced
                                                              : inspection::normal;
    const variables_letter letter = *variables_code_letter(N, level);
    // A lot_max of 0 marks the open last range, which is printed as "and over".
    const std::string lots = letter.range->lot_max == 0
                                 ? count_text(letter.range->lot_min) + " and over"
                                 : count_text(letter.range->lot_min) + " to " + count_text(letter.range->lot_max);
    const variables_cell* cell = variables_cell_for(letter.letter, o.standard_aql, which);
    if (cell == nullptr) {
        return fail(err, "the variables table for " + std::string(inspection_word(which)) + " inspection has no plan at AQL " +
                             o.standard_aql + " %");
    }
    out << "variables plan of the standard: sigma unknown, one limit, the k-method (Form 1) and the M-method (Form 2)\n"
        << "code letter: " << letter.letter << " (lot " << lots << ", level " << variables_level_names[level] << ")\n";
    const std::string at = std::string(inspection_word(which)) + " inspection, AQL " + cell->aql + " %";
    // Where the cell holds an arrow, n is the sample of the lot's own letter, while to_n belongs
    // to the letter the arrow leads to. The code below uses to_n in either case, together with k
    // and M, so n and k are not mixed from two plans.
    if (cell->arrow) {
        out << at << ": the cell of " << letter.letter << " (n = " << count_text(cell->n) << ") holds an arrow to "
            << cell->to_letter << ", whose plan counts whole (n and k)\n";
    }
    out << at << ": n = " << count_text(cell->to_n) << ", k = " << cell->k << ", M = " << cell->M << " %\n";
    // The table's k is text, printed as it stands and turned into a number only for the
    // computation. The AQL is in percent: 1 becomes p = 0.01.
    const double k = *strict_decimal_number(cell->k), aql = *variables_aql_value(o.standard_aql) / 100;
    const variables_plan plan{cell->to_n, k, sigma_kind::unknown};
    if (cell->to_n >= N) out << "the sample is the whole lot or more: every item is measured\n";
    const variables_pa pa = variables_pa_at(plan, aql);
    out << "Pa at the AQL (p = " << measure_text(aql) << ") = " << measure_text(pa.accept) << "\n";
    for (const auto& [name, level_pa] : {std::pair{"p95", 0.95}, {"p50", 0.5}, {"p10", 0.1}}) {
        out << name << " = " << measure_text(variables_p_at(plan, level_pa)) << "\n";
    }
    // The attributes plan of the same lot and AQL, at the attribute
    // tables' general level II.
    if (const std::optional<int> column = aql_column(o.standard_aql)) {
        const code_letter attributes = code_letter_for(N, *level_index("II"));
        const table_cell& attribute_cell = standard_cell(which, attributes.letter, *column);
        const std::int32_t n = attribute_cell.resolved_n, c = accepting_count(attribute_cell, which);
        out << "attributes plan of the same lot and AQL (code letter " << attributes.letter << ", level II, "
            << inspection_word(which) << "): n = " << count_text(n) << ", c = " << count_text(c);
        // Pa is computed only when the sample leaves part of the lot uninspected. The AQL in
        // percent is scaled by 1/100 and settled to a count for the lot, so 1 % of 500 items is D
        // = 5. The plan is then evaluated as a multiple plan with a single stage.
        if (n < N) {
            const risk_point point = settle_level(N, scaled_level(*decimal_level(aql_texts[*column]), 1, 100));
            out << ", Pa at the AQL (D = " << count_text(point.D)
                << ") = " << measure_text(multiple_plan_oc(single_stage({N, n, c}), point.D).Pa);
        } else {
            out << " (every item inspected)";
        }
        out << "\n";
    }
    // Closes with the plan on a line of its own, in the form design_variables_plan also ends with;
    // k keeps the table's own digits.
    out << "plan: n = " << count_text(cell->to_n) << ", k = " << cell->k << "\n";
    return 0;
}

}  // namespace tamrel::plan_tool
