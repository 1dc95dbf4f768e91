// The Tamrel result file: one home for its format, written by the dialogue and
// by tamrel-plan, read by tamrel-plot and the tests.
//
// The file is text. Each record begins with its line break(s) and none ends with
// one, so the file starts with two empty lines and its last line has no line
// break after it. Per plan: the N, n and c records (four comma-separated fields
// each: the label, the value with its leading blank, two empty fields), an empty
// line, the column header, and one row per point: p, Pa, D, N, the fractions in
// the dialogue's five-decimal form.
//
//   (empty)
//   (empty)
//   Population Size, N = 500,,
//   Sample Size, n = 100,,
//   Acceptance Number, c = 0,,
//   (empty)
//   Fraction Nonconforming,Probability of Acceptance,Nonconforms,Population Size
//   0.05000,0.00323,25,500
//   0.10000,0.00001,50,500
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tamrel::results {

inline constexpr std::string_view population_label = "Population Size, N = ";
inline constexpr std::string_view sample_label = "Sample Size, n = ";
inline constexpr std::string_view acceptance_label = "Acceptance Number, c = ";
inline constexpr std::string_view column_header =
    "Fraction Nonconforming,Probability of Acceptance,Nonconforms,Population Size";

// The records, each with its leading line break(s).
std::string population_record(std::int64_t N);
std::string sample_record(std::int64_t n);
std::string acceptance_record(std::int64_t c);  // followed by the column header
std::string point_record(double p, double Pa, std::int64_t D, std::int64_t N);

// The header of the rows that tamrel-plan writes for the curve of a plan of
// several stages (which a result file cannot hold): p, D, Pa, ASN, AOQ, ATI.
inline constexpr std::string_view stage_curve_header = "p,D,Pa,ASN,AOQ,ATI";

// The first line of every curve tamrel-plan writes as CSV (every curve but a
// single plan's in a lot, which is a result file): the options of tamrel-plot
// that draw the same plan ("# tamrel-plot --plan 2000,66/1/3,66/3"), or,
// for a curve that tamrel-plot does not draw, why not.
inline constexpr std::string_view curve_source_prefix = "# tamrel-plot ";
inline constexpr std::string_view curve_not_drawn_prefix = "# not drawn by tamrel-plot: ";

struct oc_point {
    double p;   // the corrected fraction nonconforming, as written
    double Pa;  // probability of acceptance, as written
    std::int64_t D;
};

struct plan_curve {
    std::int64_t N, n, c;
    std::vector<oc_point> points;  // in file order
};

// A whole file: every plan with its points, in order.
std::string result_file_text(const std::vector<plan_curve>& plans);

struct result_file {
    std::vector<plan_curve> plans;
    std::string error;  // empty when the file was read; else "NAME:LINE: what"
};

// Reads what the dialogue and tamrel-plan write, and what an editor or a
// spreadsheet makes of it: CR LF line ends, a lone CR ending the last line, a
// UTF-8 byte-order mark and a line break after the last record are accepted.
// Lot sizes beyond the dialogue's 2,000,000,000 and a p that is not D / N to
// five decimals are refused. name is used in error messages only.
result_file read_result_file(std::string_view text, const std::string& name);

// The same, a line at a time, for a file too large to hold: each line without
// its line feed, then finish_result_file. The plans after the first
// plans_kept are read and checked but not kept; the caller may thin the
// points of the last plan kept between lines.
struct result_reader {
    std::string name;
    std::size_t plans_kept = SIZE_MAX;
    std::vector<plan_curve> plans;  // read so far (none once there is an error)
    std::string error;              // as in result_file
    std::size_t plans_read = 0;     // kept or not
    std::size_t lines = 0;

    enum class step { first_empty, second_empty, population, sample, acceptance, empty_before_header, header, points };
    step expected = step::first_empty;
    plan_curve current{};  // the plan being read, without its points
    bool last_line_empty = false;
};
void read_result_line(result_reader& reader, std::string_view line);
void finish_result_file(result_reader& reader);

}  // namespace tamrel::results
