// The standard's variables plans (MIL-STD-414, sigma unknown, the standard
// deviation method): Table A-2 gives the code letter of a lot and an
// inspection level (I ... V, IV by default), Tables B-1 and B-3 the sample n,
// the k of Form 1 and the M of Form 2 (in percent) for each AQL under normal
// and tightened inspection, B-2 and B-4 under reduced. Where a cell holds an
// arrow, both n and k (and M) come from the plan it leads to. The tables are
// compiled in from standard/ (standard_variables_tables.inc).
//
// Pure functions: no I/O, no state.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "models/standard_scheme.h"

namespace tamrel {

struct variables_lot_range {
    std::int32_t lot_min, lot_max;  // lot_max 0: and over
    const char* letters;            // levels I ... V
};

struct variables_cell {
    char letter;
    std::int32_t n;
    const char* aql;  // the AQL it is read under, in percent, as printed
    bool arrow;
    // The plan it holds or its arrow leads to, as printed.
    char to_letter;
    std::int32_t to_n;
    const char* k;
    const char* M;  // percent
};

inline constexpr std::string_view variables_level_names[5] = {"I", "II", "III", "IV", "V"};
std::optional<int> variables_level_index(std::string_view typed);

// The code letter of a lot of N items (N >= 3) at a level, and its range.
struct variables_letter {
    char letter;
    const variables_lot_range* range;
};
std::optional<variables_letter> variables_code_letter(std::int32_t N, int level);

// The cell of a letter under an AQL (typed in percent, compared by value:
// 1, 1.0 and 1.00 are one column), or nothing where the table has none (no
// tightened plan at AQL 0.04, say).
const variables_cell* variables_cell_for(char letter, std::string_view aql, inspection which);

// The AQL typed, in percent, where it is one of the tables' columns (0.04
// ... 10, and 15 under tightened inspection); else nothing.
std::optional<double> variables_aql_value(std::string_view aql);

// Every cell of a table, for the tests.
std::span<const variables_cell> variables_table(inspection which);
std::span<const variables_lot_range> variables_lot_ranges();

}  // namespace tamrel
