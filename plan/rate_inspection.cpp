// design --min-ati under the process and defects models: the single plan of
// least average total inspection at the process average that protects at
// the LTPD or by the AOQL, for lots of N items from a process (binomial) or
// of N units holding nonconformities (binomial M, n/N).
#include <cmath>

#include "models/least_inspection.h"
#include "models/rate_plans.h"
#include "models/stage_measures.h"
#include "models/unit_lot.h"
#include "plan/commands.h"
#include "plan/report.h"
#include "results/number_text.h"

namespace tamrel::plan_tool {

namespace {

bool counts(const plan_options& o) { return o.model == quality_model::defects; }

// A quality of the model: a process's p (typed, exactly), or M
// nonconformities in the lot.
struct quality {
    exact_rate rate;
    std::int32_t M;
};
quality quality_of(const plan_options& o, const std::string& typed) {
    const exact_rate rate = typed_rate(typed);
    return {rate, counts(o) ? settle_count(*decimal_level(percent_as_decimal(typed)), *o.lot).M : 0};
}

std::string quality_text(const plan_options& o, const quality& q) {
    if (!counts(o)) return "p = " + measure_text(static_cast<double>(q.rate.value));
    return "u = " + measure_text(per_unit(*o.lot, q.M)) + " per unit (M = " + count_text(q.M) + ")";
}

tail_pair tails_at(const plan_options& o, std::int32_t n, std::int32_t c, const quality& q) {
    if (counts(o)) return unit_lot_tails({*o.lot, n, c}, q.M);
    return rate_tails({quality_model::process, *o.lot, n, c}, q.rate.value);
}

comparison decide_at(const plan_options& o, std::int32_t n, std::int32_t c, const quality& q, const tail_pair& tails,
                     const probability_level& level) {
    if (counts(o)) return compare_unit_lot_accept({*o.lot, n, c}, q.M, tails, level);
    return compare_rate_accept({quality_model::process, *o.lot, n, c}, q.rate, tails, level);
}

// The AOQL of (n, c) against the limit: for nonconformities in the lot
// exactly (at the AOQL's M, AOQ <= L exactly when Pa <= L N^2 / (M (N - n)));
// for a process from the peak's accurate value, within its bound.
comparison aoql_against(const plan_options& o, std::int32_t n, std::int32_t c, const probability_level& limit) {
    const std::int64_t N = *o.lot;
    if (counts(o)) {
        const unit_lot_aoql peak = unit_lot_aoql_of({*o.lot, n, c});
        const probability_level level = scaled_level(limit, N * N, std::int64_t{peak.M} * (N - n));
        const comparison made = compare_unit_lot_accept({*o.lot, n, c}, peak.M, unit_lot_tails({*o.lot, n, c}, peak.M), level);
        if (!peak.how.settled) return {made.outcome, false, std::max(made.within, peak.how.within)};
        return made;
    }
    const rate_aoql peak = rate_aoql_of({quality_model::process, *o.lot, n, c});
    return compare_by_bound(peak.AOQ, peak.AOQ * 1e-14, limit);
}

// "0.01458 (u = 0.02300 per unit)" and the like: the row's AOQL and p10.
std::string aoql_text(const plan_options& o, const sampling_plan& plan) {
    if (counts(o)) return measure_text(unit_lot_aoql_of({plan.N, plan.n, plan.c}).AOQ);
    return measure_text(rate_aoql_of({quality_model::process, plan.N, plan.n, plan.c}).AOQ);
}
std::string p10_text(const plan_options& o, const sampling_plan& plan) {
    if (counts(o)) {
        const count_level p10 = largest_M_with_pa_at_least({plan.N, plan.n, plan.c}, fraction_level(1, 10));
        return p10.M ? measure_text(per_unit(plan.N, *p10.M)) : "none";
    }
    return measure_text(rate_with_pa_at_least({quality_model::process, plan.N, plan.n, plan.c}, 0.1));
}

// A quality of the stage measures: a process's p, or M in the lot.
stage_quality stage_of(const plan_options& o, const quality& q) {
    return counts(o) ? quality_of_count(*o.lot, q.M) : stage_quality{static_cast<double>(q.rate.value), 0};
}

// The double plan of least ATI at the process average among design_double's
// family, the protection decided on the accurate values (the LTPD's Pa
// against beta within its bound, the AOQL located by a scan).
int double_least_inspection(const plan_options& o, std::ostream& out, std::ostream& err, const quality& average,
                            const std::optional<quality>& consumer, const inspection_design& single,
                            const std::string& bar) {
    double_inspection_law law{
        [&](const multiple_plan& plan) {
            if (consumer) {
                const multiple_oc at = oc_at(o.model, plan, stage_of(o, *consumer));
                return meets_at_most(compare_by_bound(at.Pa, at.Pa_error, beta_of(o)));
            }
            return largest_of(o.model, plan, [](const multiple_oc& oc) { return oc.AOQ; }).oc.AOQ <= o.aoql_level->value;
        },
        [&](const multiple_plan& plan) { return oc_at(o.model, plan, stage_of(o, average)); }, *o.lot};
    if (consumer) {
        law.at_ltpd = [&](const multiple_plan& plan) { return oc_at(o.model, plan, stage_of(o, *consumer)); };
        law.beta = beta_of(o);
    }
    progress_line progress{err, o.terminal, program};
    const double_inspection found = least_double_inspection(law, o.ratio.value_or(1), searched(progress, "ATI"));
    end_progress(progress);
    if (!found.found) return fail(err, "no double plan of the family gives the protection: inspect every item");
    double_inspection_table(out, found, single, bar);
    return write_rate_plan_curve(o, found.best, err);
}

}  // namespace

int design_rate_least_inspection(const plan_options& o, std::ostream& out, std::ostream& err) {
    const std::int32_t N = *o.lot;
    out << model_line(o.model, true)
        << "lot: N = " << count_text(N) << "\n";
    const quality average = quality_of(o, o.average_typed);
    out << "process average: " << quality_text(o, average) << "\n";
    std::optional<quality> consumer;
    if (o.ltpd) {
        consumer = quality_of(o, o.ltpd_typed);
        out << "consumer's point: LTPD " << quality_text(o, *consumer) << ", Pa at most " << measure_text(beta_of(o).value)
            << "\n";
        const bool past = counts(o) ? average.M >= consumer->M : *o.average >= *o.ltpd;
        if (past) return fail(err, "the process average is at or above the LTPD: inspect every item");
    } else {
        out << "protection: AOQL at most " << measure_text(*o.aoql) << "\n";
        if (*o.average >= *o.aoql) return fail(err, "the process average is at or above the AOQL limit: inspect every item");
    }
    const inspection_law law{
        [&](std::int32_t n, std::int32_t c) {
            return consumer ? decide_at(o, n, c, *consumer, tails_at(o, n, c, *consumer), beta_of(o))
                            : aoql_against(o, n, c, *o.aoql_level);
        },
        [&](std::int32_t n, std::int32_t c) { return tails_at(o, n, c, average); },
        [&](const inspection_row& a, const inspection_row& b) { return compare_ati_by_bound(N, a, b); }, N,
        !counts(o)};
    progress_line progress{err, o.terminal, program};
    const inspection_design single = least_inspection(law, walked_c(progress));
    end_progress(progress);
    if (o.double_plan) return double_least_inspection(o, out, err, average, consumer, single, counts(o) ? "\u016b" : "p\u0304");
    if (single.outcome != inspection_outcome::found) {
        return fail(err, "not even a sample of " + count_text(N - 1) + " of the " + count_text(N) +
                             " items gives the protection: inspect every item");
    }
    const std::string bar = counts(o) ? "\u016b" : "p\u0304";
    out << "c n ATI(" << bar << ") Pa(" << bar << ") AOQL " << (counts(o) ? "u10" : "p10") << "\n";
    for (const inspection_row& row : single.rows) {
        const sampling_plan plan{N, row.n, row.c};
        out << count_text(row.c) << " " << count_text(row.n) << " " << items_text(row.ATI) << " "
            << measure_text(row.at_average.accept) << " " << aoql_text(o, plan) << " " << p10_text(o, plan)
            << (row.c == single.plan.c ? " best" + within_text(single.how) : std::string()) << "\n";
    }
    out << "plan: n = " << count_text(single.plan.n) << ", c = " << count_text(single.plan.c) << "\n";
    return write_rate_plan_curve(o, single_stage({N, single.plan.n, single.plan.c}), err);
}

}  // namespace tamrel::plan_tool
