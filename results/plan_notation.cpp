/*
 * Checks sampling plans of one or more stages, reads them from typed text and writes them back as
 * notation or as labelled numbers. Text is split at commas, then at slashes; each number is
 * range-checked in 64 bits before it is narrowed. A staged plan then passes through the same
 * checker that callers can use on a plan built elsewhere, while the N,n,c form is checked on the
 * spot. Problems come back as text, and an empty string means success.
 */
#include "results/plan_notation.h"

#include <optional>
#include <vector>

#include "results/number_text.h"

namespace tamrel {

// Returns the first problem found, so the order matters: the stage count comes first because the
// later checks use the last stage, and the per-stage checks come before those that compare sums.
std::string plan_problem(const multiple_plan& plan) {
    const std::size_t k = plan.stages.size();
    if (k == 0) return "needs at least one stage";
    if (k > static_cast<std::size_t>(most_stages)) return "has more than 7 stages";
    if (plan.N < 2 || plan.N > 2'000'000'000) return "N must be from 2 to 2,000,000,000";
    if (plan.stages.back().accept == no_acceptance) return "the last stage needs an acceptance number";
    std::int64_t total = 0;
    for (std::size_t i = 0; i < k; ++i) {
        const plan_stage& s = plan.stages[i];
        const std::string at = "stage " + std::to_string(i + 1);
        if (s.n < 1) return at + ": the sample must have at least 1 item";
        // Summed in 64 bits, so seven 32-bit sample sizes cannot overflow it.
        total += s.n;
        if (s.accept < no_acceptance) return at + ": a negative acceptance number";
        if (s.accept >= s.reject) return at + ": the acceptance number must lie below the rejection number";
        // Since nothing below no_acceptance gets past the check above, this also refuses a stage
        // without acceptance after one that has a number.
        if (i > 0 && s.accept < plan.stages[i - 1].accept) return at + ": the acceptance number falls";
        if (i > 0 && s.reject < plan.stages[i - 1].reject) return at + ": the rejection number falls";
    }
    if (total > plan.N - 1) return "the samples add up to " + grouped_count_text(total) + ", N or more";
    // An acceptance number of at least the items sampled so far accepts every
    // lot that reaches the stage: for one stage the N,n,c form's rule c <= n - 1.
    if (k == 1 && plan.stages[0].accept > plan.stages[0].n - 1) return "c must be from 0 to n - 1";
    // The bound is on the running total, not the stage's own sample: with samples of 5 and 5, the
    // second acceptance number may be as high as 9.
    std::int64_t sampled = 0;
    for (std::size_t i = 0; i < k; ++i) {
        sampled += plan.stages[i].n;
        if (plan.stages[i].accept > sampled - 1) {
            return "stage " + std::to_string(i + 1) + ": the acceptance number must be below the " +
                   grouped_count_text(sampled) + " items sampled up to it";
        }
    }
    const plan_stage& last = plan.stages.back();
    // A gap would leave some counts undecided: with 3 and 5, a lot with 4 would be neither
    // accepted nor rejected.
    if (last.reject != last.accept + 1) {
        return "the last stage decides every lot: its rejection number must be its acceptance number + 1 = " +
               std::to_string(last.accept + 1);
    }
    // Where there is an acceptance number of 0 or more, the rejection number above it is already
    // at least 1, so this catches stages without acceptance, such as 5/#/0.
    for (std::size_t i = 0; i < k; ++i) {
        if (plan.stages[i].reject < 1) return "stage " + std::to_string(i + 1) + ": a rejection number of 0 rejects every lot";
    }
    return "";
}

namespace {

// On failure value keeps what it held.
bool whole(std::string_view text, std::int64_t& value) {
    const std::optional<std::int64_t> read = strict_whole_number(text);
    if (read) value = *read;
    return read.has_value();
}

// Gives at least one part, and keeps empty ones: "100,,2" yields three, the middle one then
// failing as a number. The parts are views into text, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char at) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t end = text.find(at);
        parts.push_back(text.substr(0, end));
        if (end == std::string_view::npos) return parts;
        text.remove_prefix(end + 1);
    }
}

}  // namespace

// plan is assigned only on success; after a problem it still holds the caller's old value.
std::string read_plan_text(std::string_view text, multiple_plan& plan) {
    const std::vector<std::string_view> parts = split(text, ',');
    const std::string shape = "needs N,n,c or N,n1/a1/r1,n2/a2/r2,...";
    if (parts.size() < 2) return shape;
    std::int64_t N = 0;
    if (!whole(parts[0], N)) return shape;
    if (N < 2 || N > 2'000'000'000) return "N must be from 2 to 2,000,000,000";
    multiple_plan read{static_cast<std::int32_t>(N), {}};
    if (text.find('/') == std::string_view::npos && parts.size() != 3) return shape;
    // Two stages also make three parts, as in "2000,66/1/3,66/3", so the slash in the middle part
    // tells the forms apart.
    if (parts.size() == 3 && parts[1].find('/') == std::string_view::npos) {
        // The single plan N,n,c.
        std::int64_t n = 0, c = 0;
        if (!whole(parts[1], n) || !whole(parts[2], c)) return shape;
        if (n < 1 || n > N - 1) return "n must be from 1 to N - 1";
        if (c < 0 || c > n - 1) return "c must be from 0 to n - 1";
        plan = single_stage({read.N, static_cast<std::int32_t>(n), static_cast<std::int32_t>(c)});
        return "";
    }
    if (parts.size() - 1 > static_cast<std::size_t>(most_stages)) return "has more than 7 stages";
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const std::vector<std::string_view> numbers = split(parts[i], '/');
        const bool last = i + 1 == parts.size();
        const std::string at = "stage " + std::to_string(i);
        if (numbers.size() != 3 && !(last && numbers.size() == 2)) {
            return at + ": needs n/a/r (the last stage n/a or n/a/r)";
        }
        // Each count is checked against the lot as read, in 64 bits, before
        // it is kept in 32: no typed number can wrap into a plausible one.
        std::int64_t n = 0, a = no_acceptance, r = 0;
        if (!whole(numbers[0], n)) return at + ": the sample size is not a whole number";
        if (n < 1) return at + ": the sample must have at least 1 item";
        if (numbers[1] != "#" && !whole(numbers[1], a)) return at + ": the acceptance number is not a whole number or #";
        if (numbers[1] != "#" && a < 0) return at + ": a negative acceptance number";
        if (numbers.size() == 3 && !whole(numbers[2], r)) return at + ": the rejection number is not a whole number";
        if (numbers.size() == 3 && r < 0) return at + ": a negative rejection number";
        // With N at most 2,000,000,000, even a rejection number of N + 1 fits in 32 bits. The sum
        // of the samples is left to plan_problem.
        if (n > N || a > N || r > N + 1) return at + ": a count beyond the lot";
        // "66/3" is kept as 66/3/4. A last stage of "66/#" also gets a value here, but
        // plan_problem refuses it for lacking an acceptance number.
        if (numbers.size() == 2) r = a + 1;
        read.stages.push_back({static_cast<std::int32_t>(n), static_cast<std::int32_t>(a), static_cast<std::int32_t>(r)});
    }
    if (const std::string problem = plan_problem(read); !problem.empty()) return problem;
    plan = std::move(read);
    return "";
}

std::string plan_text(const multiple_plan& plan) {
    if (const auto single = as_single(plan)) {
        return count_text(plan.N) + "," + count_text(single->n) + "," + count_text(single->c);
    }
    std::string text = count_text(plan.N);
    // Appended piece by piece: "," + text makes GCC 12 warn, wrongly, of an
    // overlapping copy (-Wrestrict).
    for (std::size_t i = 0; i < plan.stages.size(); ++i) {
        const plan_stage& s = plan.stages[i];
        text.append(",").append(count_text(s.n)).append("/");
        text.append(s.accept == no_acceptance ? std::string("#") : count_text(s.accept));
        // The last rejection number is left out because in a valid plan it is the acceptance
        // number + 1, which read_plan_text restores.
        if (i + 1 < plan.stages.size()) text.append("/").append(count_text(s.reject));
    }
    return text;
}

std::string plan_numbers_text(const multiple_plan& plan, bool grouped) {
    // Only the plan's values are grouped; the stage numbers in the labels do not pass through
    // here.
    auto number = [&](std::int64_t value) { return grouped ? grouped_count_text(value) : count_text(value); };
    std::string text = "N = " + number(plan.N);
    if (const auto single = as_single(plan)) return text + ", n = " + number(single->n) + ", c = " + number(single->c);
    for (std::size_t i = 0; i < plan.stages.size(); ++i) {
        const plan_stage& s = plan.stages[i];
        const std::string k = std::to_string(i + 1);
        text += ", n" + k + " = " + number(s.n) + ", a" + k + " = " +
                (s.accept == no_acceptance ? std::string("#") : number(s.accept));
        if (i + 1 < plan.stages.size()) text += ", r" + k + " = " + number(s.reject);
    }
    return text;
}

}  // namespace tamrel
