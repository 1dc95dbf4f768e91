// design, assess and curve under the process and defects models: a single
// plan whose quality is a rate (the fraction nonconforming of a process, or
// nonconformities per unit), every decision at a typed rate exact.
#include <cmath>

#include "math/accurate/binomial_poisson_tails.h"
#include "models/rate_plans.h"
#include "plan/commands.h"
#include "plan/curve_table.h"
#include "plan/explained.h"
#include "plan/report.h"
#include "results/number_text.h"
#include "results/output_file.h"

namespace tamrel::plan_tool {

namespace {

// What each model calls its rate, and how it says a value of it.
std::string_view rate_name(const plan_options& o) { return o.model == quality_model::process ? "p" : "u"; }
// The unit is added only under the defects model, where a rate counts nonconformities and may
// exceed 1; a process's p is a plain fraction and is shown bare.
std::string rate_value_text(const plan_options& o, double rate) {
    return measure_text(rate) + (o.model == quality_model::defects ? " per unit" : "");
}


// The plan of assess and curve: --sample and --accept (with --lot or not), or
// a single plan's --plan, whose N is the lot.
rate_plan plan_of_rates(const plan_options& o) {
    // assess_rates and curve_rates send a --plan that is not single to the stage reports before
    // they call this, which is why as_single can be dereferenced unchecked. Without --plan, both
    // --sample and --accept must be set.
    if (o.plan) {
        const sampling_plan single = *as_single(*o.plan);
        return {o.model, single.N, single.n, single.c};
    }
    // An N of 0 stands for no lot. The texts, the ATI column and the ATI line all test plan.N !=
    // 0, so this 0 decides what the reports show.
    return {o.model, o.lot.value_or(0), *o.sample, *o.accept};
}

std::string plan_text(const rate_plan& plan) {
    return "plan: " + (plan.N != 0 ? "N = " + count_text(plan.N) + ", " : std::string()) + "n = " + count_text(plan.n) +
           ", c = " + count_text(plan.c) + "\n";
}

// A refusal that names the model: "NAME: why (--model process)".
std::string refused_with_model(const plan_options& o, bool given, std::string_view name, std::string_view why) {
    // An empty text means no refusal, like the other empty entries in the lists given to
    // first_problem.
    return given ? std::string(name) + ": " + std::string(why) + " (--model " +
                       (o.model == quality_model::process ? "process" : "defects") + ")"
                 : "";
}

// The risk point's line of assess: Pa, the risk from the small tail, the
// exact decision.
void rate_point_line(const plan_options& o, std::ostream& out, const rate_plan& plan, bool producer) {
    // alpha is a risk of rejection while the decision is made on Pa, so the producer's level is
    // turned round: with alpha = 0.05, Pa must be at least 0.95. beta is already a bound on Pa and
    // is used as typed. The line still prints the typed level, not the complement.
    const probability_level typed = producer ? alpha_of(o) : beta_of(o);
    const probability_level level = producer ? complement_level(typed) : typed;
    const exact_rate rate = typed_rate(producer ? o.aql_typed : o.ltpd_typed);
    const tail_pair tails = rate_tails(plan, rate.value);
    exactness how;
    // The comparison receives the rate as typed_rate gives it, beside the tails, and not the
    // double that is printed. What it could not settle is kept in how, and within_text adds that
    // margin to the end of the line.
    const comparison made = compare_rate_accept(plan, rate, tails, level);
    how.note(made);
    const bool meets = producer ? meets_at_least(made) : meets_at_most(made);
    // The producer's risk is printed from tails.reject and not as 1 - Pa. With a rejection
    // probability of 1e-20, Pa rounds to 1 in a double and the difference would come out as 0.
    out << (producer ? "producer's point: AQL " : "consumer's point: LTPD ") << rate_name(o) << " = "
        << rate_value_text(o, static_cast<double>(rate.value)) << ", Pa = " << measure_text(tails.accept) << ", "
        << (producer ? "producer's risk" : "consumer's risk") << " = "
        << measure_text(producer ? tails.reject : tails.accept) << ": " << (meets ? "meets" : "does not meet") << " "
        << (producer ? "alpha" : "beta") << " = " << measure_text(typed.value) << within_text(how) << "\n";
    const std::string point = std::string(rate_name(o)) + " = " + rate_value_text(o, static_cast<double>(rate.value));
    explained::say(out, o.explain, producer ? explained::rate_producer(point, meets) : explained::rate_consumer(point, meets));
}

// The curve's rows: rates evenly from 0 to --to, or to where Pa first falls
// below the curves' end level.
struct rate_row {
    // ATI is 0 when the plan has no lot. It is then a filler that must not be printed, so each
    // printer tests plan.N first.
    double rate, Pa, AOQ, ATI;
};
double rate_curve_end(const rate_plan& plan, const std::optional<double>& to) {
    // The search gives a rate where Pa still holds the end level, and nextafter moves one double
    // upward from it, so the last row falls just past that level. The 2e300 merely gives the
    // direction of the step. A typed --to replaces the search altogether.
    return to ? *to : std::nextafter(rate_with_pa_at_least(plan, curve_end_level().value), 2e300);
}
std::vector<rate_row> rate_curve(const rate_plan& plan, const std::vector<double>& rates) {
    std::vector<rate_row> rows;
    for (const double rate : rates) {
        const tail_pair tails = rate_tails(plan, rate);
        // One evaluation of the tails serves Pa, AOQ and ATI, so the figures of a row agree with
        // each other.
        rows.push_back({rate, tails.accept, rate_aoq(plan, rate, tails.accept), plan.N != 0 ? rate_ati(plan, tails) : 0});
    }
    return rows;
}

// The columns here and in rate_row_text must stay in the same order and under the same test of
// plan.N, or headings and figures drift apart. With a lot and a comma this gives "p,Pa,AOQ,ATI"
// for a process; without a lot, ATI is dropped. The screen uses a space as separator.
std::string rate_header(const plan_options& o, const rate_plan& plan, char separator) {
    const std::string s(1, separator);
    return std::string(rate_name(o)) + s + "Pa" + s + "AOQ" + (plan.N != 0 ? s + "ATI" : "");
}

std::string rate_row_text(const rate_plan& plan, const rate_row& row, char separator) {
    const std::string s(1, separator);
    return measure_text(row.rate) + s + measure_text(row.Pa) + s + measure_text(row.AOQ) +
           (plan.N != 0 ? s + items_text(row.ATI) : "");
}

// With -o, the curve as CSV under its header: 0 when written or not asked for.
int rate_curve_file(const plan_options& o, const rate_plan& plan, const std::vector<rate_row>& rows,
                    std::ostream& err) {
    if (o.output.empty()) return 0;
    // The whole text is put together before the file is written, with the line that tells the
    // curve's source above the header. A failed write becomes the command's exit status through
    // fail.
    std::string text = curve_source_line(o, single_stage({plan.N, plan.n, plan.c})) + rate_header(o, plan, ',') + "\n";
    for (const rate_row& row : rows) text += rate_row_text(plan, row, ',') + "\n";
    std::string error;
    if (results::write_output_file(o.output, text, error)) return 0;
    return fail(err, error);
}

}  // namespace

std::string check_rate_design(const plan_options& o) {
    // Without --min-ati-style inspection a lot is optional here, so --lot is demanded in this
    // branch alone.
    if (o.min_ati) {
        // The inspection of rejected lots needs their size.
        return first_problem({needed(o.lot.has_value(), "--lot"), check_least_inspection(o)});
    }
    return check_risk_design(o);
}

namespace {

// Nonconformities per unit with a lot: the lot's own binomial model.
bool in_unit_lot(const plan_options& o) {
    // The lot's size can come from --lot or from the N inside a single --plan; a --plan of several
    // stages does not count by itself. So the defects model with --lot 500 is true here, and with
    // just --sample and --accept it is false and stays Poisson. A process is false in every case.
    return o.model == quality_model::defects && (o.lot || (o.plan && as_single(*o.plan)));
}

}  // namespace

int design_rates(const plan_options& o, std::ostream& out, std::ostream& err) {
    // The order of these three tests matters: least inspection goes before a double plan, and both
    // go before the lot's own model. A defects design with both a lot and a double plan therefore
    // goes to design_rate_double. What is left is a single plan under the binomial or the Poisson
    // law.
    if (o.min_ati) return design_rate_least_inspection(o, out, err);
    if (o.double_plan) return design_rate_double(o, out, err);
    if (in_unit_lot(o)) return design_unit_lot(o, out, err);
    out << model_line(o.model, false);
    const std::int32_t N = o.lot.value_or(0);
    if (N != 0) out << "lot: N = " << count_text(N) << "\n";
    // The consumer's point is required, as its typed text is read without a test. The producer's
    // is optional, and its absence selects the one-point design below.
    const exact_rate consumer = typed_rate(o.ltpd_typed);
    std::optional<exact_rate> producer;
    if (o.aql) producer = typed_rate(o.aql_typed);
    if (producer) {
        out << "producer's point: AQL " << rate_name(o) << " = " << rate_value_text(o, static_cast<double>(producer->value))
            << ", Pa at least " << measure_text(complement_level(alpha_of(o)).value) << "\n";
    }
    out << "consumer's point: LTPD " << rate_name(o) << " = " << rate_value_text(o, static_cast<double>(consumer.value))
        << ", Pa at most " << measure_text(beta_of(o).value) << "\n";
    // The law takes two rates, so without an AQL the consumer's rate fills both places. No
    // producer's level is passed on in that case.
    const design_law law = rate_law(o.model, N, producer.value_or(consumer), consumer);
    progress_line progress{err, o.terminal, program};
    // With both points the search chooses n and c together and reports its progress. With the
    // consumer's point alone, c is fixed by --accept, which must then be present, and n is what
    // remains to be found.
    const plan_design found = producer ? design_two_point(law, complement_level(alpha_of(o)), beta_of(o), walked_c(progress))
                                       : design_one_point(law, *o.accept, beta_of(o));
    // Progress and failures share err, so the progress line is ended before any message can follow
    // it.
    end_progress(progress);
    // consumer_unreachable means that even the largest sample the law allows fails the consumer's
    // point. Other failures are reported as the two points not being met together. The lot is
    // mentioned only where there is one.
    if (found.outcome != design_outcome::found) {
        const std::string of_lot = N != 0 ? " of the " + count_text(N) + " items" : "";
        return fail(err, found.outcome == design_outcome::consumer_unreachable
                             ? "not even a sample of " + count_text(law.most_n) + of_lot + " meets the consumer's point"
                             : "no sample of up to " + count_text(law.most_n) + of_lot + " meets both points");
    }
    design_rows(o, out, found, producer.has_value());
    out << "plan: n = " << count_text(found.plan.n) << ", c = " << count_text(found.plan.c) << "\n";
    const rate_plan plan{o.model, N, found.plan.n, found.plan.c};
    // The curve of the chosen plan goes to the -o file and not to out. The empty end makes it run
    // to the end level of Pa, whatever the options hold.
    return rate_curve_file(o, plan, rate_curve(plan, row_rates(o, rate_curve_end(plan, {}), default_points)), err);
}

std::string check_rate_assess(const plan_options& o) {
    // A risk without its point would change nothing in the report, because assess_rates prints a
    // point's line only when --aql or --ltpd is given. Such a risk is refused here and not
    // silently ignored.
    return first_problem({check_plan_given(o, false),
                          o.alpha && !o.aql ? "--alpha: has no effect without --aql" : "",
                          o.beta && !o.ltpd ? "--beta: has no effect without --ltpd" : ""});
}

int assess_rates(const plan_options& o, std::ostream& out, std::ostream&) {
    // Plans of several stages and lots of units must leave before plan_of_rates, which can read
    // only a single plan and whose rate laws are not the lot's own model.
    if (o.plan && !as_single(*o.plan)) return assess_rate_stages(o, out);
    if (in_unit_lot(o)) return assess_unit_lot(o, out);
    const rate_plan plan = plan_of_rates(o);
    const explained::model_words words = explained::words_of(o.model);
    out << model_line(o.model, false);
    out << plan_text(plan);
    explained::say(out, o.explain, explained::rate_plan_text(words, single_stage({plan.N, plan.n, plan.c}), plan.N != 0));
    if (o.aql) rate_point_line(o, out, plan, true);
    if (o.ltpd) rate_point_line(o, out, plan, false);
    // Each name is both the label's ending and the level in percent: "95" gives p95 for a process,
    // or u95 per unit, the rate at which Pa is 0.95.
    for (const auto& [name, level] : {std::pair{"95", 0.95}, {"50", 0.5}, {"10", 0.1}}) {
        out << rate_name(o) << name << " = " << rate_value_text(o, rate_with_pa_at_least(plan, level)) << "\n";
        explained::say(out, o.explain, explained::rate_level(words, std::string(rate_name(o)) + name, true));
    }
    // One result holds the largest AOQ with the rate, Pa and ATI that belong to it, so the ATI
    // line below speaks of the same quality as the AOQL line.
    const rate_aoql limit = rate_aoql_of(plan);
    out << "AOQL = " << rate_value_text(o, limit.AOQ) << " at " << rate_name(o) << " = "
        << rate_value_text(o, limit.rate) << "\n";
    explained::say(out, o.explain, explained::rate_aoql(words));
    if (plan.N != 0) {
        out << "ATI = " << items_text(limit.ATI) << " at the AOQL (Pa = " << measure_text(limit.Pa) << ")\n";
        explained::say(out, o.explain, explained::ati);
    }
    // A single plan inspects its whole sample before deciding, so the average sample number is n
    // itself at every rate.
    out << "ASN = " << count_text(plan.n) << "\n";
    explained::say(out, o.explain, explained::single_asn);
    return 0;
}

std::string check_rate_curve(const plan_options& o) {
    // The Poisson column approximates the binomial laws; the Poisson model
    // itself has nothing beside it.
    const bool single = !o.plan || as_single(*o.plan);
    // With the defects model, --sample 50 --accept 1 --approx is refused, while adding --lot 500
    // makes it valid, as the law is then binomial. A process accepts --approx for single plans.
    return first_problem({refused_with_model(o, o.approximations && !single, "--approx",
                                             "the Poisson column is for single plans"),
                          refused_with_model(o, o.approximations && o.model == quality_model::defects && !in_unit_lot(o),
                                             "--approx", "the Poisson model is itself the approximation"),
                          check_plan_given(o, false)});
}

int curve_rates(const plan_options& o, std::ostream& out, std::ostream& err) {
    if (o.plan && !as_single(*o.plan)) return curve_rate_stages(o, out, err);
    if (in_unit_lot(o)) return curve_unit_lot(o, out, err);
    const rate_plan plan = plan_of_rates(o);
    out << model_line(o.model, false);
    const double end = rate_curve_end(plan, o.to);
    // The step is checked once the end is known and before any row is computed, because the end
    // may come from the plan and not from --to.
    if (const std::string why = step_problem(o, end); !why.empty()) return fail(err, why);
    const std::vector<rate_row> rows = rate_curve(plan, row_rates(o, end, o.points.value_or(default_points)));
    // The heading can say p outright: check_rate_curve refuses --approx for the Poisson model, and
    // lots of units have already left for curve_unit_lot.
    if (o.approximations) {
        // The Poisson law with the same mean n p beside the binomial.
        out << "p Pa Pa(Poisson) AOQ" << (plan.N != 0 ? " ATI" : "") << "\n";
        // For n = 50 and p = 0.02 the Poisson column uses a mean of 1 with the same c as the exact
        // column.
        for (const rate_row& row : rows) {
            out << measure_text(row.rate) << " " << measure_text(row.Pa) << " "
                << measure_text(poisson_tails(plan.n, row.rate, plan.c).accept) << " " << measure_text(row.AOQ);
            if (plan.N != 0) out << " " << items_text(row.ATI);
            out << "\n";
        }
        // The file gets the ordinary columns even with --approx; the Poisson figures appear on the
        // screen alone.
        return rate_curve_file(o, plan, rows, err);
    }
    out << rate_header(o, plan, ' ') << "\n";
    for (const rate_row& row : rows) out << rate_row_text(plan, row, ' ') << "\n";
    return rate_curve_file(o, plan, rows, err);
}

}  // namespace tamrel::plan_tool
