// design: the single plan of the smallest sample that meets the risk points
// (or the consumer's point for a given c), the double plan of least ASN at the
// AQL, and the plan of least inspection at the process average.
#include <algorithm>
#include <cmath>

#include "math/classic/oc_math.h"
#include "models/least_inspection.h"
#include "models/multiple_plan.h"
#include "models/plan_measures.h"
#include "plan/commands.h"
#include "plan/curve_table.h"
#include "plan/report.h"
#include "results/number_text.h"

namespace tamrel::plan_tool {

namespace {

// Below this margin a plan meets a risk point only barely; the report says by
// how much.
constexpr double thin_margin = 1e-5;

}  // namespace

// The first text that is not empty is the one reported, so the order of the list decides which
// problem the user sees. Once this passes, the average is present and exactly one of --ltpd and
// --aoql is given, which design_least_inspection and least_inspection_head rely on when they read
// those options.
std::string check_least_inspection(const plan_options& o) {
    auto with_min_ati = [](bool given, std::string_view name) { return not_with(given, name, "--min-ati"); };
    return first_problem({
        needed(o.average.has_value(), "--average"),
        !o.ltpd && !o.aoql ? "--ltpd or --aoql: one is required with --min-ati" : "",
        o.ltpd && o.aoql ? "--aoql: does not apply with --ltpd (give one of them)" : "",
        o.aoql && o.beta ? "--beta: has no effect with --aoql (there is no consumer's point)" : "",
        !o.double_plan && o.ratio ? "--ratio: has no effect without --double" : "",
        with_min_ati(o.aql.has_value(), "--aql"),
        with_min_ati(o.accept.has_value(), "--accept"),
        with_min_ati(o.alpha.has_value(), "--alpha"),
    });
}

namespace {

}  // namespace

// The rules that differ between single and double plans are gathered in kind, which is placed
// after the common ones so that a missing --ltpd is reported first. A single design leaves here
// with exactly one of --aql and --accept; design_single_plan reads --accept unchecked when there
// is no AQL.
std::string check_risk_design(const plan_options& o) {
    const std::string kind =
        o.double_plan ? first_problem({needed(o.aql.has_value(), "--aql"),
                                       o.accept ? "--accept: does not apply with --double" : ""})
                      : first_problem({o.ratio ? "--ratio: has no effect without --double" : "",
                                       !o.aql && !o.accept ? "--aql or --accept: one is required" : "",
                                       o.aql && o.accept ? "--accept: does not apply with --aql (give one of them)" : ""});
    return first_problem({
        needed(o.ltpd.has_value(), "--ltpd"),
        o.average ? "--average: has no effect without --min-ati" : "",
        o.aoql ? "--aoql: has no effect without --min-ati" : "",
        kind,
        o.accept && o.alpha ? "--alpha: has no effect with --accept (there is no producer's point)" : "",
    });
}

namespace {

// The lot and the risk points, as every design begins.
void risk_points_lines(std::ostream& out, const plan_options& o, const std::optional<risk_point>& producer,
                       const risk_point& consumer) {
    // The lot is read unchecked here and in the other designs, since check_design has already
    // required it.
    const std::int32_t N = *o.lot;
    out << "lot: N = " << count_text(N) << "\n";
    // There is no producer's point when the acceptance number was given instead of an AQL. The
    // bound printed is the complement of alpha: alpha = 0.05 asks for Pa at least 0.95.
    if (producer) {
        out << point_text("producer's point: AQL", *producer) << ", Pa at least "
            << measure_text(complement_level(alpha_of(o)).value) << "\n"
            << whole_items_remark("AQL", o.aql_typed, N, *producer);
    }
    out << point_text("consumer's point: LTPD", consumer) << ", Pa at most " << measure_text(beta_of(o).value) << "\n"
        << whole_items_remark("LTPD", o.ltpd_typed, N, consumer);
}

// With -o, the chosen plan's curve at that file (see write_curve_file): 0
// when written or not asked for, 1 when it could not be.
int curve_file_of(const plan_options& o, const multiple_plan& plan, std::ostream& err) {
    if (o.output.empty()) return 0;
    // The empty last D leaves the end of the curve to curve_of, which runs it to where Pa falls
    // below the end level.
    return write_curve_file(o.output, plan, curve_of(plan, {}, default_points), err) ? 0 : 1;
}

// "66 1 3 66 3": a double plan's stages as a table's first columns.
std::string double_columns(const multiple_plan& plan) {
    // The plan must have at least two stages, as in same_double_plan and double_plan_line.
    const plan_stage &first = plan.stages[0], &second = plan.stages[1];
    return count_text(first.n) + " " + count_text(first.accept) + " " + count_text(first.reject) + " " +
           count_text(second.n) + " " + count_text(second.accept);
}

// The second sample size is not compared. Both plans come from one search with a fixed ratio of n2
// to n1, so equal first samples mean equal second ones.
bool same_double_plan(const multiple_plan& a, const multiple_plan& b) {
    return a.stages[0].n == b.stages[0].n && a.stages[0].accept == b.stages[0].accept &&
           a.stages[0].reject == b.stages[0].reject && a.stages[1].accept == b.stages[1].accept;
}

// The single plan for the same points beside the double plan's ASN.
void single_for_comparison(std::ostream& out, const plan_design& single, double asn_at_aql) {
    // The comparison is an extra, so a single design that found nothing is passed over in silence
    // and the double plan is still reported.
    if (single.outcome != design_outcome::found) return;
    out << "single plan for comparison: n = " << count_text(single.plan.n) << ", c = " << count_text(single.plan.c)
        << "\n";
    // Negative when the double plan inspects more on average; the word after the figure carries
    // the sign, hence the absolute value. An ASN of 60 against n = 80 prints 25.0 % fewer, and 88
    // against 80 prints 10.0 % more.
    const double fewer = 100 * (1 - asn_at_aql / single.plan.n);
    out << "ASN at the AQL: " << items_text(asn_at_aql) << " against " << count_text(single.plan.n) << " ("
        << chars_text(std::fabs(fewer), std::chars_format::fixed, 1) << " % " << (fewer >= 0 ? "fewer" : "more")
        << " items)\n";
}

}  // namespace

// A double design's progress: the plans tried and the best so far.
search_walked searched(progress_line& progress, std::string_view figure) {
    // The returned function holds a reference to progress and a view of figure, so both must
    // outlive the search. The callers pass a local progress_line and a string literal.
    return [&progress, figure](std::int64_t tried, double best) {
        if (!progress_due(progress)) return;
        // The best figure is not finite until some plan has met the demands, and is left out until
        // then.
        show_progress(progress, "design: " + grouped_count_text(tried) + " plans tried" +
                                    (std::isfinite(best) ? ", least " + std::string(figure) + " so far " + items_text(best)
                                                         : std::string()));
    };
}

namespace {

}  // namespace

// A single design's progress: the acceptance number and sample reached.
std::function<void(std::int32_t, std::int32_t)> walked_c(progress_line& progress) {
    // Progress is held by reference here as well, so the function must not be used after the
    // caller's progress_line is gone.
    return [&progress](std::int32_t c, std::int32_t n) {
        if (!progress_due(progress)) return;
        show_progress(progress, "design: c = " + grouped_count_text(c) + ", n = " + grouped_count_text(n) + " so far");
    };
}

namespace {

}  // namespace

void double_design_table(std::ostream& out, const double_design& found) {
    out << "n1 a1 r1 n2 a2 ASN(AQL) Pa(AQL) Pa(LTPD)\n";
    for (std::size_t i = 0; i < std::min(found.by_asn.size(), rows_kept); ++i) {
        // The best plan is marked by comparing it with found.best, not by its place in the list,
        // so the mark stays right wherever that plan stands among the rows shown.
        const double_candidate& c = found.by_asn[i];
        out << double_columns(c.plan) << " " << items_text(c.asn_at_aql) << " " << measure_text(c.at_aql.Pa) << " "
            << measure_text(c.at_ltpd.Pa) << (same_double_plan(c.plan, found.best.plan) ? " best" : "") << "\n";
    }
}

std::string double_plan_line(const multiple_plan& plan) {
    const plan_stage &first = plan.stages[0], &second = plan.stages[1];
    return "plan: n1 = " + count_text(first.n) + ", a1 = " + count_text(first.accept) + ", r1 = " +
           count_text(first.reject) + ", n2 = " + count_text(second.n) + ", a2 = " + count_text(second.accept) + "\n";
}

namespace {

// The double plan of least ASN at the AQL, beside the single plan.
int design_double_plan(const plan_options& o, std::ostream& out, std::ostream& err) {
    const std::int32_t N = *o.lot;
    const probability_level alpha = alpha_of(o), beta = beta_of(o);
    const risk_point producer = settle(N, o.aql_typed), consumer = settle(N, o.ltpd_typed);
    const std::int32_t ratio = o.ratio.value_or(1);
    risk_points_lines(out, o, producer, consumer);
    // Different percentages can settle on the same D in a small lot. One and the same Pa would
    // then have to be at least 1 - alpha and at most beta, so the search is not started. The
    // points are printed before this, which shows the user how the clash arose.
    if (producer.D == consumer.D) {
        return fail(err, "with N = " + count_text(N) + " the AQL and the LTPD both mean D = " + count_text(consumer.D) +
                             ": no plan can tell them apart");
    }
    progress_line progress{err, o.terminal, program};
    const double_design found = design_double(N, producer.D, consumer.D, complement_level(alpha), beta, ratio,
                                              searched(progress, "ASN"));
    // The progress line is closed before anything else is written, so that neither an error nor
    // the table lands on it.
    end_progress(progress);
    if (!found.found) {
        return fail(err, "no double plan with n2 = " + count_text(ratio) + " n1 of the " + count_text(N) +
                             " items meets both points");
    }
    double_design_table(out, found);
    // The single plan is designed from the same D values and levels as the double one, so that the
    // two sample sizes answer the same demands.
    single_for_comparison(out, design_two_point(N, producer.D, consumer.D, complement_level(alpha), beta),
                          found.best.asn_at_aql);
    out << double_plan_line(found.best.plan);
    return curve_file_of(o, found.best.plan, err);
}

// The head of a least-inspection design: the lot, the process average and the
// protection asked; a problem when the average is already past it.
std::string least_inspection_head(const plan_options& o, std::ostream& out, const risk_point& average,
                                  protection& asked) {
    // Besides printing, this fills asked.D_ltpd when an LTPD is given, so it has to run before the
    // search that reads asked. An empty return means the search may go on.
    const std::int32_t N = *o.lot;
    out << "lot: N = " << count_text(N) << "\n";
    out << point_text("process average:", average) << "\n"
        << whole_items_remark("process average", o.average_typed, N, average);
    if (o.ltpd) {
        const risk_point consumer = settle(N, o.ltpd_typed);
        asked.D_ltpd = consumer.D;
        out << point_text("consumer's point: LTPD", consumer) << ", Pa at most " << measure_text(asked.beta.value)
            << "\n" << whole_items_remark("LTPD", o.ltpd_typed, N, consumer);
        if (average.D > consumer.D) return "the process average is at or above the LTPD: inspect every item";
        // At equal D a protecting plan accepts at most beta of the average lots, and the rest are
        // inspected in full. With N = 1000, n = 100 and beta = 0.1 the ATI is at least 100 + 0.9 x
        // 900 = 910, so a plan saves little.
        if (average.D == consumer.D) {
            return "the process average is at or above the LTPD (both D = " + count_text(average.D) +
                   "): a plan that protects accepts at most beta of such lots, so that nearly every lot is inspected "
                   "in full (an ATI of at least n + (1 - beta)(N - n)): inspect every item";
        }
        return "";
    }
    out << "protection: AOQL at most " << measure_text(*o.aoql) << "\n";
    // On the average's D, as for the LTPD: D / N against the limit as typed,
    // exactly (D at least AOQL N).
    const exact_count limit = times_level(*o.aoql_level, N);
    // The whole part is read from the exact decimal text, so no rounding of a double can move the
    // limit. Without a point in the text, find returns npos and the whole text is read.
    const std::int64_t whole_part = std::stoll(limit.text.substr(0, limit.text.find('.')));
    // A whole limit is reached at equality, a fractional one only by the next whole D. AOQL 0.015
    // with N = 1000 gives 15, so D = 15 fails; with N = 1100 it gives 16.5, so D = 16 passes and
    // 17 fails.
    if (limit.whole ? average.D >= whole_part : average.D > whole_part) {
        return "the process average is at or above the AOQL limit: inspect every item";
    }
    return "";
}

int double_least_inspection(const plan_options& o, std::ostream& out, std::ostream& err, const risk_point& average,
                            const protection& asked, const inspection_design& single) {
    // The single design is not used by this search; it is only handed on to the table for
    // comparison. Without --ratio the second sample is as large as the first.
    progress_line progress{err, o.terminal, program};
    const double_inspection found =
        least_double_inspection(*o.lot, average.D, asked, o.ratio.value_or(1), searched(progress, "ATI"));
    end_progress(progress);
    if (!found.found) return fail(err, "no double plan of the family gives the protection: inspect every item");
    double_inspection_table(out, found, single, "p\u0304");
    return curve_file_of(o, found.best, err);
}

}  // namespace

// The average is the symbol to put in the column heads, not a figure.
void double_inspection_table(std::ostream& out, const double_inspection& found, const inspection_design& single,
                             std::string_view average) {
    const std::string bar(average);
    out << "n1 a1 r1 n2 a2 ATI(" << bar << ") Pa(" << bar << ") ASN(" << bar << ")\n";
    for (std::size_t i = 0; i < std::min(found.by_ati.size(), rows_kept); ++i) {
        const auto& [plan, at] = found.by_ati[i];
        // The mark goes to the first row by position, so by_ati must begin with the plan in
        // found.best, which the closing line prints.
        out << double_columns(plan) << " " << items_text(at.ATI) << " " << measure_text(at.Pa) << " "
            << items_text(at.ASN) << (i == 0 ? " best" : "") << "\n";
    }
    if (single.outcome == inspection_outcome::found) {
        // The result of the find is used without a check: a found single design must hold a row
        // for its own c. The row is needed because the ATI is kept there and not in the plan.
        const inspection_row& row = *std::find_if(single.rows.begin(), single.rows.end(),
                                                  [&](const inspection_row& r) { return r.c == single.plan.c; });
        out << "single plan for comparison: n = " << count_text(single.plan.n) << ", c = " << count_text(single.plan.c)
            << ", ATI(" << bar << ") = " << items_text(row.ATI) << "\n";
    }
    out << double_plan_line(found.best);
}

namespace {

// "0.02960 (D = 148)" for the p10 of a plan, or "none".
std::string p10_text(const level_point& p10, std::int32_t N, bool with_D) {
    // An empty D means that no count reaches the wanted Pa, which differs from D = 0.
    if (!p10.D) return "none";
    return measure_text(corrected_fraction(N, *p10.D)) + (with_D ? " (D = " + count_text(*p10.D) + ")" : "");
}

void single_least_inspection(const plan_options& o, std::ostream& out, const inspection_design& single) {
    const std::int32_t N = *o.lot;
    out << "c n ATI(p\u0304) Pa(p\u0304) AOQL p10\n";
    for (const inspection_row& row : single.rows) {
        // The AOQL and p10 are not part of the search's rows, so they are worked out here for each
        // row from a plan rebuilt with its n and c.
        const sampling_plan plan{N, row.n, row.c};
        out << count_text(row.c) << " " << count_text(row.n) << " " << items_text(row.ATI) << " "
            << measure_text(row.at_average.accept) << " " << measure_text(average_outgoing_quality_limit(plan).AOQ) << " "
            << p10_text(largest_D_with_pa_at_least(plan, fraction_level(1, 10)), N, false)
            << (row.c == single.plan.c ? " best" + within_text(single.how) : std::string()) << "\n";
    }
    // The protection of the other kind.
    if (o.ltpd) {
        // The user asked for one kind of protection and the search held the plan to it; this tells
        // what the chosen plan gives by the other measure. With --ltpd that is the AOQL, with
        // --aoql the quality still accepted with a chance of at least 1/10.
        const aoql_point limit = average_outgoing_quality_limit(single.plan);
        out << "protection by the AOQL: AOQL = " << measure_text(limit.AOQ) << " at p = " << measure_text(limit.p)
            << " (D = " << count_text(limit.D) << ")" << within_text(limit.how) << "\n";
    } else {
        const level_point p10 = largest_D_with_pa_at_least(single.plan, fraction_level(1, 10));
        out << "protection at the LTPD: p10 = " << p10_text(p10, N, true) << within_text(p10.how) << "\n";
    }
    out << "plan: n = " << count_text(single.plan.n) << ", c = " << count_text(single.plan.c) << "\n";
}

// The plan of least ATI at the process average, single or double.
int design_least_inspection(const plan_options& o, std::ostream& out, std::ostream& err) {
    const std::int32_t N = *o.lot;
    const risk_point average = settle(N, o.average_typed);
    // The LTPD's D starts empty and is filled by least_inspection_head. The AOQL level is present
    // only with --aoql, so the search sees one kind of protection.
    protection asked{std::nullopt, beta_of(o), o.aoql_level};
    if (const std::string why = least_inspection_head(o, out, average, asked); !why.empty()) return fail(err, why);
    progress_line progress{err, o.terminal, program};
    const inspection_design single = least_inspection(N, average.D, asked, walked_c(progress));
    end_progress(progress);
    // The double design branches off before the single outcome is tested, so a double plan can
    // still be reported when no single plan gives the protection; the table then omits the
    // comparison.
    if (o.double_plan) return double_least_inspection(o, out, err, average, asked, single);
    if (single.outcome != inspection_outcome::found) {
        return fail(err, "not even a sample of " + count_text(N - 1) + " of the " + count_text(N) +
                             " items gives the protection: inspect every item");
    }
    single_least_inspection(o, out, single);
    return curve_file_of(o, single_stage(single.plan), err);
}

// Why a design found no plan, as its message says.
std::string no_plan_text(const plan_options& o, design_outcome outcome, const risk_point& consumer, bool two_points) {
    // Samples are counted up to N - 1, because a sample of N would be the inspection of every
    // item. The acceptance number is read only when there is one point, the case in which it was
    // given.
    const std::int32_t N = *o.lot;
    switch (outcome) {
        case design_outcome::same_items:
            return "with N = " + count_text(N) + " the AQL and the LTPD both mean D = " + count_text(consumer.D) +
                   (consumer.D == 1 ? " nonconforming item" : " nonconforming items") + ": no plan can tell them apart";
        case design_outcome::consumer_unreachable:
            return "not even a sample of " + count_text(N - 1) + " of the " + count_text(N) +
                   " items meets the consumer's point" +
                   (two_points ? std::string() : " with c = " + count_text(*o.accept)) + ": inspect every item";
        case design_outcome::both_unreachable:
            return "no sample of up to " + count_text(N - 1) + " of the " + count_text(N) +
                   " items meets both points: inspect every item";
        case design_outcome::found: break;
    }
    return "";
}

}  // namespace

// The table of the best sample for each c, and how narrowly the chosen plan
// meets its points.
void design_rows(const plan_options& o, std::ostream& out, const plan_design& found, bool two_points) {
    out << (two_points ? "c n Pa(AQL) Pa(LTPD)\n" : "c n Pa(LTPD)\n");
    for (const design_row& row : found.rows) {
        out << count_text(row.c) << " " << count_text(row.n) << " ";
        if (two_points) out << measure_text(row.aql.accept) << " ";
        out << measure_text(row.ltpd.accept);
        if (row.c == found.plan.c) out << (two_points ? " meets both" : " meets") << within_text(row.how);
        out << "\n";
    }
    // The last row is taken as the chosen plan's, so the rows must not be empty and must end with
    // it.
    const design_row& chosen = found.rows.back();
    // The margins from the small tails: alpha - P(reject) at the AQL, beta - Pa
    // at the LTPD; an exact tie is said as such.
    auto margin = [&](std::string_view point, const comparison& check, double by) {
        // A tie is tested first because the difference of two rounded doubles may come out
        // slightly off 0. Otherwise a margin is mentioned only when thin: alpha = 0.05 with
        // P(reject) = 0.049995 leaves 0.000005, below 0.00001, and is reported. A wider margin
        // prints nothing.
        if (exact_tie(check)) {
            out << "meets the " << point << " point exactly\n";
        } else if (by < thin_margin) {
            out << "meets the " << point << " point by only " << margin_text(by) << "\n";
        }
    };
    // With a given c no producer's point was asked for, so there is no margin at the AQL to
    // report.
    if (two_points) margin("AQL", chosen.aql_check, alpha_of(o).value - chosen.aql.reject);
    margin("LTPD", chosen.ltpd_check, beta_of(o).value - chosen.ltpd.accept);
}

namespace {

// The single plan of the smallest sample for the points.
int design_single_plan(const plan_options& o, std::ostream& out, std::ostream& err) {
    const std::int32_t N = *o.lot;
    const risk_point consumer = settle(N, o.ltpd_typed);
    std::optional<risk_point> producer;
    if (o.aql) producer = settle(N, o.aql_typed);
    risk_points_lines(out, o, producer, consumer);

    progress_line progress{err, o.terminal, program};
    // With an AQL the search looks for both n and c; without one, c is fixed by --accept and only
    // the sample is sought, with no progress shown.
    const plan_design found = producer ? design_two_point(N, producer->D, consumer.D, complement_level(alpha_of(o)),
                                                          beta_of(o), walked_c(progress))
                                       : design_one_point(N, consumer.D, *o.accept, beta_of(o));
    end_progress(progress);
    if (found.outcome != design_outcome::found) {
        return fail(err, no_plan_text(o, found.outcome, consumer, producer.has_value()));
    }
    design_rows(o, out, found, producer.has_value());
    // Doubled in 64 bits, since 2 n may pass the 32-bit range, and strictly more than half: in a
    // lot of 50, n = 25 gives no remark and n = 30 is reported as 60 %.
    if (2 * std::int64_t{found.plan.n} > N) {
        // A sample of most of the lot: the inspection saved may not pay for the plan.
        out << "the sample is " << count_text(std::llround(100.0 * found.plan.n / N))
            << " % of the lot: inspecting every item may cost less\n";
    }
    out << "plan: n = " << count_text(found.plan.n) << ", c = " << count_text(found.plan.c) << "\n";
    return curve_file_of(o, single_stage(found.plan), err);
}

}  // namespace

// The kinds of design are told apart in the same order as in design, so that each design function
// receives options its own check has passed. A new kind needs its branch at the same place in
// both.
std::string check_design(const plan_options& o) {
    if (o.variables) return check_variables_design(o);
    if (o.sigma) return "--sigma: has no effect without --variables";
    if (o.sequential) {
        auto with_sequential = [](bool given, std::string_view name) {
            return not_with(given, name, "--sequential");
        };
        // The options that a sequential plan cannot take are named first; its own rules in
        // check_sequential come last.
        return first_problem({with_sequential(o.double_plan, "--double"), with_sequential(o.min_ati, "--min-ati"),
                              with_sequential(o.accept.has_value(), "--accept"),
                              with_sequential(!o.output.empty(), "-o"),
                              with_sequential(o.average.has_value(), "--average"),
                              with_sequential(o.aoql.has_value(), "--aoql"),
                              with_sequential(o.ratio.has_value(), "--ratio"), check_sequential(o)});
    }
    // Sequential designs have returned by now, so these two options can only be strays.
    for (const auto& [given, name] : {std::pair{o.truncate.has_value(), "--truncate"}, {o.group.has_value(), "--group"}}) {
        if (given) return std::string(name) + ": has no effect without --sequential";
    }
    if (o.model != quality_model::lot) return check_rate_design(o);
    // Both checks run even when the lot is missing, because the list is built before the first
    // problem is picked. They must therefore not read the lot's value.
    return first_problem({needed(o.lot.has_value(), "--lot"),
                          o.min_ati ? check_least_inspection(o) : check_risk_design(o)});
}

// Expects options for which check_design returned an empty text, as the designs read the optional
// values without testing them. The order of the tests matters: --variables and --sequential are
// settled before the model, and --min-ati before --double, since a least-inspection design handles
// double plans itself.
int design(const plan_options& o, std::ostream& out, std::ostream& err) {
    if (o.variables) return design_variables_plan(o, out, err);
    if (o.sequential) return design_sequential_plan(o, out, err);
    if (o.model != quality_model::lot) return design_rates(o, out, err);
    if (o.min_ati) return design_least_inspection(o, out, err);
    if (o.double_plan) return design_double_plan(o, out, err);
    return design_single_plan(o, out, err);
}

}  // namespace tamrel::plan_tool
