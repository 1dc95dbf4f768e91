// What assess --explain says under each figure: one plain sentence each,
// for the lot and in the words of the process and defects models.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "models/multiple_plan.h"
#include "models/rate_plans.h"
#include "plan/report.h"

namespace tamrel::plan_tool::explained {

std::string plan(const multiple_plan& plan);
std::string producer(const risk_point& point, std::int32_t N, bool meets);
std::string consumer(const risk_point& point, std::int32_t N, bool meets);
std::string level(std::string_view name, bool found);

inline constexpr std::string_view aoql =
    "If every rejected lot is inspected in full and its nonconforming items replaced, the outgoing quality is on "
    "average never worse than the AOQL, whatever the incoming quality.";
inline constexpr std::string_view ati =
    "The items inspected per lot on average, the sample and the whole of every rejected lot, at the incoming "
    "quality where the AOQL is reached.";
inline constexpr std::string_view single_asn = "Every lot has all of its one sample inspected before it is decided.";
inline constexpr std::string_view multiple_asn =
    "The items sampled per lot on average before it is decided: a lot clearly good or clearly bad is decided "
    "at an early stage.";


// The words of a model beyond the lot's: what is sampled, what is counted,
// and what a quality is.
struct model_words {
    std::string_view sampled;  // "items", "units"
    std::string_view counted;  // "nonconforming items", "nonconformities"
    std::string_view quality;  // "fraction nonconforming", "nonconformities per unit"
    std::string_view one;      // "nonconforming item", "nonconformity"
};
model_words words_of(quality_model model);

// The plan (a single one, or of several stages), from lots of N (0: a
// process's lots, whatever their size).
std::string rate_plan_text(const model_words& words, const multiple_plan& plan, bool lot);
// A risk point, its quality as the report shows it ("p = 0.01000").
std::string rate_producer(std::string_view point, bool meets);
std::string rate_consumer(std::string_view point, bool meets);
// p95, p50, p10 (or u95, ...), found or not.
// What --explain adds under a line: the sentence, indented.
inline void say(std::ostream& out, bool explain, std::string_view sentence) {
    if (explain) out << "  " << sentence << "\n";
}

std::string rate_level(const model_words& words, std::string_view name, bool found);
// The AOQL where rejected lots are sorted of what the model counts.
std::string rate_aoql(const model_words& words);

}  // namespace tamrel::plan_tool::explained
