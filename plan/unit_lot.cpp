// design, assess and curve for nonconformities in a lot of units (--model
// defects with --lot): M nonconformities spread at random over the N units,
// the count in the sample binomial(M, n / N), with the Poisson value that
// approaches it shown beside it at the risk points.
#include "math/accurate/binomial_poisson_tails.h"
#include "models/unit_lot.h"
#include "plan/commands.h"
#include "plan/curve_table.h"
#include "plan/explained.h"
#include "plan/report.h"
#include "results/number_text.h"
#include "results/output_file.h"

namespace tamrel::plan_tool {

namespace {

// Turns a typed rate into a count of nonconformities for N units: 0.01 with N = 2000 gives M = 20.
// It works from the text, not from an already parsed double, and dereferences the parsed level
// unchecked, so the text must be known to be a valid number before this is called.
settled_count settle_typed(const std::string& typed, std::int32_t N) {
    return settle_count(*decimal_level(percent_as_decimal(typed)), N);
}

std::string per_unit_text(double u) { return measure_text(u) + " per unit"; }

// "AQL u = 0.01000 per unit (M = 20)", and the line that says how a typed
// rate that is not a whole number of nonconformities was taken.
std::string count_point_text(std::string_view name, const settled_count& point) {
    return std::string(name) + " u = " + per_unit_text(point.u) + " (M = " + count_text(point.M) + ")";
}
// Empty for a whole count, and otherwise a full line with its own newline, so callers stream it
// unconditionally after ending their own line.
std::string whole_count_remark(std::string_view name, const std::string& typed, std::int32_t N, const settled_count& point) {
    if (point.whole) return "";
    return std::string(name) + " " + typed + " of " + count_text(N) + " units is " + point.text + " nonconformities: taken as M = " +
           count_text(point.M) + ", u = " + per_unit_text(point.u) + "\n";
}

// A whole plan given in the options wins over separate sizes. It must be single-stage, since the
// result of as_single is dereferenced unchecked; without it, lot, sample and accept must all be
// set.
unit_lot_plan plan_of_units(const plan_options& o) {
    if (o.plan) {
        const sampling_plan single = *as_single(*o.plan);
        return {single.N, single.n, single.c};
    }
    return {*o.lot, *o.sample, *o.accept};
}

// Judges one risk point. Both cases are tests on Pa: the producer's asks Pa at least 1 - alpha,
// the consumer's Pa at most beta. With alpha = 0.05 the level compared is 0.95, while the line
// printed still names alpha as typed. The typed rate is settled to a whole M first, so the verdict
// holds for that M and not for the unrounded rate.
void count_point_line(const plan_options& o, std::ostream& out, const unit_lot_plan& plan, bool producer) {
    const probability_level typed = producer ? alpha_of(o) : beta_of(o);
    const probability_level level = producer ? complement_level(typed) : typed;
    const std::string& rate = producer ? o.aql_typed : o.ltpd_typed;
    const settled_count point = settle_typed(rate, plan.N);
    const tail_pair tails = unit_lot_tails(plan, point.M);
    exactness how;
    const comparison made = compare_unit_lot_accept(plan, point.M, tails, level);
    how.note(made);
    const bool meets = producer ? meets_at_least(made) : meets_at_most(made);
    // The Poisson law at the same mean n M / N, beside the lot's own.
    const double poisson = poisson_tails(plan.n, static_cast<extended>(point.M) / plan.N, plan.c).accept;
    // The producer's risk is taken from tails.reject rather than as 1 - accept, which would lose
    // digits when Pa is close to 1.
    out << count_point_text(producer ? "producer's point: AQL" : "consumer's point: LTPD", point) << ", Pa = "
        << measure_text(tails.accept) << " (Poisson: " << measure_text(poisson) << "), "
        << (producer ? "producer's risk" : "consumer's risk") << " = "
        << measure_text(producer ? tails.reject : tails.accept) << ": " << (meets ? "meets" : "does not meet") << " "
        << (producer ? "alpha" : "beta") << " = " << measure_text(typed.value) << within_text(how) << "\n"
        << whole_count_remark(producer ? "AQL" : "LTPD", rate, plan.N, point);
    const std::string shown = "M = " + count_text(point.M) + " in " + count_text(plan.N) + " units";
    explained::say(out, o.explain, producer ? explained::rate_producer(shown, meets) : explained::rate_consumer(shown, meets));
}

// One row of the curve. Rows are built by position in count_curve, so the order of these fields
// matters: the four doubles could be swapped without a compile error.
struct count_row {
    std::int32_t M;
    double u, Pa, AOQ, ATI;
};

// The last M of the curve: that of --to, else the first past where Pa falls
// below the curves' end level.
std::int32_t count_curve_last(const plan_options& o, const unit_lot_plan& plan) {
    std::int32_t last = 0;
    if (o.to) {
        last = settle_count(*decimal_level(percent_as_decimal(o.to_typed)), plan.N).M;
    } else {
        const count_level end = largest_M_with_pa_at_least(plan, curve_end_level());
        // end.M is the last count still at or above the end level, so one more is the first below
        // it: 57 gives 58. Capping at one less than the largest count before adding keeps the sum
        // within what a lot may hold. If no count reaches the level, the curve ends at 1.
        last = end.M ? std::min(*end.M, largest_unit_lot_count - 1) + 1 : 1;
    }
    return last;
}
// The same end as a rate, for the message about --step. It must come from the same count that
// count_curve checks, or the message could disagree with the refusal.
double count_curve_end(const plan_options& o, const unit_lot_plan& plan) {
    return per_unit(plan.N, count_curve_last(o, plan));
}

// The rows; none when --step would give more than a curve holds.
std::vector<count_row> count_curve(const plan_options& o, const unit_lot_plan& plan) {
    const std::int32_t last = count_curve_last(o, plan);
    // An empty result is the only sign of a refused step; the caller asks step_problem again for
    // the words.
    if (!step_problem(o, per_unit(plan.N, last)).empty()) return {};
    const std::vector<std::int32_t> counts =
        row_counts(o, plan.N, largest_unit_lot_count, last, o.points.value_or(default_points));
    std::vector<count_row> rows;
    for (const std::int32_t M : counts) {
        const tail_pair tails = unit_lot_tails(plan, M);
        rows.push_back({M, per_unit(plan.N, M), tails.accept, unit_lot_aoq(plan, M, tails.accept), unit_lot_ati(plan, tails)});
    }
    return rows;
}

// Shared by the screen table and the file, so the two agree digit for digit. The column order has
// to match the headers written by the callers.
std::string count_row_text(const count_row& row, char separator) {
    const std::string s(1, separator);
    return measure_text(row.u) + s + count_text(row.M) + s + measure_text(row.Pa) + s + measure_text(row.AOQ) + s +
           items_text(row.ATI);
}

// Returns the command's exit status: 0 when no output file was asked for or the write succeeds,
// otherwise what fail returns after reporting the error.
int count_curve_file(const plan_options& o, const unit_lot_plan& plan, const std::vector<count_row>& rows,
                     std::ostream& err) {
    if (o.output.empty()) return 0;
    std::string text = curve_source_line(o, single_stage({plan.N, plan.n, plan.c})) + "u,M,Pa,AOQ,ATI\n";
    for (const count_row& row : rows) text += count_row_text(row, ',') + "\n";
    std::string error;
    if (results::write_output_file(o.output, text, error)) return 0;
    return fail(err, error);
}

}  // namespace

int design_unit_lot(const plan_options& o, std::ostream& out, std::ostream& err) {
    const std::int32_t N = *o.lot;
    out << model_line(quality_model::defects, true) << "lot: N = " << count_text(N) << "\n";
    const settled_count consumer = settle_typed(o.ltpd_typed, N);
    std::optional<settled_count> producer;
    if (o.aql) {
        producer = settle_typed(o.aql_typed, N);
        out << count_point_text("producer's point: AQL", *producer) << ", Pa at least "
            << measure_text(complement_level(alpha_of(o)).value) << "\n"
            << whole_count_remark("AQL", o.aql_typed, N, *producer);
    }
    out << count_point_text("consumer's point: LTPD", consumer) << ", Pa at most " << measure_text(beta_of(o).value)
        << "\n" << whole_count_remark("LTPD", o.ltpd_typed, N, consumer);
    // Two different typed rates can settle on the same M in a small lot. One M has one Pa, which
    // cannot be both at least 0.95 and at most 0.10, so the search is not started.
    if (producer && producer->M == consumer.M) {
        return fail(err, "with N = " + count_text(N) + " the AQL and the LTPD both mean M = " + count_text(consumer.M) +
                             ": no plan can tell them apart");
    }
    // Without an AQL the consumer's count fills both places, and the design then takes its
    // acceptance number from the options, which must hold one.
    const design_law law = unit_lot_law(N, producer ? producer->M : consumer.M, consumer.M);
    progress_line progress{err, o.terminal, program};
    const plan_design found = producer ? design_two_point(law, complement_level(alpha_of(o)), beta_of(o), walked_c(progress))
                                       : design_one_point(law, *o.accept, beta_of(o));
    // The progress line is closed before anything else goes to err, on success and failure alike.
    end_progress(progress);
    if (found.outcome != design_outcome::found) {
        return fail(err, found.outcome == design_outcome::consumer_unreachable
                             ? "not even a sample of " + count_text(N - 1) + " of the " + count_text(N) +
                                   " units meets the consumer's point: inspect every unit"
                             : "no sample of up to " + count_text(N - 1) + " of the " + count_text(N) +
                                   " units meets both points: inspect every unit");
    }
    design_rows(o, out, found, producer.has_value());
    out << "plan: n = " << count_text(found.plan.n) << ", c = " << count_text(found.plan.c) << "\n";
    // The file's curve ignores --to and runs to where the chosen plan's own Pa falls below the end
    // level. Only this copy is changed; the original options still go to the file writer.
    plan_options file = o;
    file.to.reset();
    const unit_lot_plan chosen{N, found.plan.n, found.plan.c};
    return count_curve_file(o, chosen, count_curve(file, chosen), err);
}

int assess_unit_lot(const plan_options& o, std::ostream& out) {
    const unit_lot_plan plan = plan_of_units(o);
    const explained::model_words words = explained::words_of(quality_model::defects);
    out << model_line(quality_model::defects, true) << "plan: N = " << count_text(plan.N) << ", n = " << count_text(plan.n) << ", c = "
        << count_text(plan.c) << "\n";
    explained::say(out, o.explain, explained::rate_plan_text(words, single_stage({plan.N, plan.n, plan.c}), true));
    if (o.aql) count_point_line(o, out, plan, true);
    if (o.ltpd) count_point_line(o, out, plan, false);
    // The levels are given as ratios, since 0.95 and 0.1 have no exact binary form. M moves in
    // whole steps, so Pa at the M found is at least the level and seldom equal to it.
    for (const auto& [name, level] :
         {std::pair{"u95", fraction_level(95, 100)}, {"u50", fraction_level(1, 2)}, {"u10", fraction_level(1, 10)}}) {
        const count_level found = largest_M_with_pa_at_least(plan, level);
        out << name << " = "
            << (found.M ? per_unit_text(per_unit(plan.N, *found.M)) + " (M = " + count_text(*found.M) + ")" : "none")
            << within_text(found.how) << "\n";
        explained::say(out, o.explain, explained::rate_level(words, name, found.M.has_value()));
    }
    const unit_lot_aoql limit = unit_lot_aoql_of(plan);
    out << "AOQL = " << per_unit_text(limit.AOQ) << " at u = " << per_unit_text(limit.u) << " (M = " << count_text(limit.M)
        << ")" << within_text(limit.how) << "\n";
    explained::say(out, o.explain, explained::rate_aoql(words));
    // ATI and Pa here belong to the M where the AOQ peaks, not to the AQL or LTPD.
    out << "ATI = " << items_text(limit.ATI) << " at the AOQL (Pa = " << measure_text(limit.Pa) << ")\n";
    explained::say(out, o.explain, explained::ati);
    out << "ASN = " << count_text(plan.n) << "\n";
    explained::say(out, o.explain, explained::single_asn);
    return 0;
}

int curve_unit_lot(const plan_options& o, std::ostream& out, std::ostream& err) {
    const unit_lot_plan plan = plan_of_units(o);
    const std::vector<count_row> rows = count_curve(o, plan);
    // Stops before any header is printed, so a refused step leaves out empty.
    if (rows.empty()) return fail(err, step_problem(o, count_curve_end(o, plan)));
    if (o.approximations) {
        // The Poisson law at the same mean n M / N beside the lot's binomial.
        out << model_line(quality_model::defects, true) << asked_header(o, ' ') << "u M Pa Pa(Poisson) AOQ ATI\n";
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const count_row& row = rows[i];
            // The cast comes before the division because both counts are integers: 20 / 2000 would
            // otherwise be 0, and the Poisson mean with it.
            const double poisson = poisson_tails(plan.n, static_cast<extended>(row.M) / plan.N, plan.c).accept;
            out << asked_column(o, i, ' ') << measure_text(row.u) << " " << count_text(row.M) << " " << measure_text(row.Pa) << " "
                << measure_text(poisson) << " " << measure_text(row.AOQ) << " " << items_text(row.ATI) << "\n";
        }
        // The Poisson column is for the screen only; the file keeps the same five columns as
        // without it.
        return count_curve_file(o, plan, rows, err);
    }
    out << model_line(quality_model::defects, true) << asked_header(o, ' ') << "u M Pa AOQ ATI\n";
    for (std::size_t i = 0; i < rows.size(); ++i) out << asked_column(o, i, ' ') << count_row_text(rows[i], ' ') << "\n";
    return count_curve_file(o, plan, rows, err);
}

}  // namespace tamrel::plan_tool
